/*
 * Passes messages between threads through a deque that one mutex guards. Post appends and wakes
 * one waiter, Get blocks up to its timeout, and TryGet returns at once.
 */
#include "engine/message_queue.h"

namespace qb {

void MessageQueue::Post(Message m) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(m));
        // Copied under the lock but called after its release, so a hook may use this queue without
        // deadlock.
        wake = wake_;
    }
    cv_.notify_one();
    if (wake) wake();
}

bool MessageQueue::Get(Message& m, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also catches messages posted before the wait.
    if (!cv_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return false;
    m = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

bool MessageQueue::TryGet(Message& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    m = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void MessageQueue::SetWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(hook);
}

size_t MessageQueue::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

}  // namespace qb
