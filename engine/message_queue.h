#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "engine/job_stat.h"

namespace qb {

class readfile;

// The engine's messages, one struct per kind; only posting exists, never sending. A job's
// coordinator, its workers and the job list's thread each drain their own queue.
namespace msg {
// The receiving thread's loop ends.
struct Quit {};

// To the job list's thread, from a running job named by its id.
struct JobStatusLine {  // what the Status column says: the words are the behaviour
    JobId job;
    std::string text;
};
struct JobLocalFile {   // the local file the server's name gave the job
    JobId job;
    std::string path;
};
struct JobFigures {     // what the run learnt of the job's figures; the ones unset stay as they are
    JobId job{};
    std::optional<int64_t> total{};       // bytes; -1 for a body without a length
    std::optional<int64_t> downloaded{};  // bytes in the file
    std::optional<bool> resume{};         // whether the download can go on where it stops
};
struct JobEnded {       // the job's run is over; its coordinator has nothing left to do
    JobId job;
    bool finished = false;
};
struct Command {     // a menu command for the front end to run, as if the user chose it
    uint32_t id = 0;
};

// To a job's coordinator.
struct JobStart {};
struct ProbeDone {
    readfile* worker = nullptr;
    int result = 0;  // a ProbeResult
};
struct WorkerDone {
    readfile* worker = nullptr;
    bool stopped = false;
};
struct JobFailed {};
struct JobDone {};
struct ConnUp {};    // a connection of the job started to carry content
struct ConnDown {};

// To a worker: fetch the piece it holds (or probe).
struct WorkerRun {};
}  // namespace msg

using Message = std::variant<msg::Quit, msg::JobStatusLine, msg::JobLocalFile, msg::JobFigures, msg::JobEnded, msg::Command, msg::JobStart, msg::ProbeDone,
                             msg::WorkerDone, msg::JobFailed, msg::JobDone, msg::ConnUp, msg::ConnDown, msg::WorkerRun>;

// For std::visit over a Message: one lambda per kind that matters, `[](const auto&) {}` for the rest.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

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
