#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace qb {

// The engine's messages. Numbers follow the old window-message catalogue so logs and tests can
// name them; only posting exists, never sending.
enum : uint32_t {
    WM_QUIT = 0x0012,
    WM_USER = 0x0400,
    WM_JOBTEXT = WM_USER + 12,
    WM_JOBENDED = WM_USER + 14,
    WM_JOBSTART = WM_USER + 17,
    WM_PROBEDONE = WM_USER + 18,
    WM_WORKERDONE = WM_USER + 19,
    WM_JOBFAILED = WM_USER + 20,
    WM_JOBDONE = WM_USER + 21,
    WM_CONNUP = WM_USER + 23,
    WM_CONNDOWN = WM_USER + 24,
    WM_WORKERRUN = WM_USER + 25,
    WM_ADDJOB = WM_USER + 27,
    WM_ADDJOBS = WM_USER + 28,
    // A command posted to the view (wParam = command id), as the old WM_COMMAND.
    WM_COMMAND = 0x0111,
};

struct Message {
    Message() = default;
    explicit Message(uint32_t i, void* w = nullptr, intptr_t l = 0) : id(i), wParam(w), lParam(l) {}
    uint32_t id = 0;
    void* wParam = nullptr;
    intptr_t lParam = 0;
    std::string text;  // WM_JOBTEXT's cell text; WM_ADDJOB's URL
    std::string text2; // WM_ADDJOB's comment
};

// A thread's queue of posted messages.
class MessageQueue {
public:
    void Post(Message m);
    // Waits for the next message; false when `timeout` passed with none.
    bool Get(Message& m, std::chrono::milliseconds timeout = std::chrono::hours(24 * 365));
    bool TryGet(Message& m);
    // Called after every Post, on the posting thread; lets an event loop wake up to drain the queue.
    void SetWakeHook(std::function<void()> hook);
    size_t Size();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Message> queue_;
    std::function<void()> wake_;
};

}  // namespace qb
