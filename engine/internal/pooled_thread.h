#pragma once
#include "engine/internal/engine_only.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace qb {

// A task run on a thread of its own, like std::thread, but the thread is one kept from an earlier
// task when one waits idle: a queue of small files starts and ends three threads a file, and
// making a thread and giving back its stack (which flushes every processor's view of the process's
// memory) cost more than such a download. At most a few dozen threads wait at a time.
class PooledThread {
public:
    PooledThread() = default;
    PooledThread(const PooledThread&) = delete;
    PooledThread& operator=(const PooledThread&) = delete;
    // Waits for the task, as a joinable std::thread would have to be joined first.
    ~PooledThread() { Join(); }

    // Runs `task` on a thread with at least `stackBytes` of stack (0: the system's default size),
    // at the lowest priority when `lowPriority`. False, with nothing run, when no thread was idle
    // and none could be made.
    bool Start(std::function<void()> task, size_t stackBytes = 0, bool lowPriority = false);
    // Waits until the task has returned; the thread goes on to wait for another task.
    void Join();
    bool Joinable() const { return done_ != nullptr; }

    // Runs `task` with nobody waiting for its end (as a detached std::thread).
    static bool Detach(std::function<void()> task, size_t stackBytes = 0);
    // Threads that wait for a task now (for the tests).
    static size_t IdleCount();

private:
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    std::shared_ptr<Done> done_;
};

}  // namespace qb
