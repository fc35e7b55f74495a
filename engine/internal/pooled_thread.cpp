#include "engine/internal/pooled_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace qb {

namespace {

// How many threads wait for a task at most; a thread that ends its task beyond that ends too. A
// waiting thread waits until the process ends: one that ended by itself could end while the
// process exits, after the libraries it used have freed what their thread clean-up reads.
constexpr size_t kMostIdle = 32;

// One thread's slot: the task handed to it while it waits. Lives on the thread's own stack.
struct Slot {
    std::condition_variable cv;
    std::function<void()> task;
    size_t stackBytes = 0;
    bool lowPriority = false;
};

// The waiting threads, newest last. Never destroyed: a thread may still wait on it while the
// process exits.
struct Pool {
    std::mutex mutex;
    std::vector<Slot*> idle;
};

Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

size_t DefaultStackBytes() {
    static const size_t bytes = [] {
        pthread_attr_t attr;
        size_t size = 0;
        if (pthread_attr_init(&attr) == 0) {
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
        }
        return size;
    }();
    return bytes;
}

struct FirstTask {
    std::function<void()> task;
    size_t stackBytes;
    bool lowPriority;
};

void* ThreadEntry(void* arg) {
    Slot slot;
    {
        std::unique_ptr<FirstTask> start(static_cast<FirstTask*>(arg));
        slot.stackBytes = start->stackBytes;
        slot.lowPriority = start->lowPriority;
        slot.task = std::move(start->task);
    }
    // A thread's priority can be lowered but not raised again: low ones serve only low tasks.
    if (slot.lowPriority) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    Pool& pool = ThePool();
    for (;;) {
        // A task lets nothing escape (the callers catch what theirs may throw); it is destroyed
        // before the thread offers itself again, so that nothing of it outlives its end.
        std::function<void()> task = std::move(slot.task);
        slot.task = nullptr;
        task();
        task = nullptr;
        std::unique_lock<std::mutex> lock(pool.mutex);
        if (pool.idle.size() >= kMostIdle) return nullptr;
        pool.idle.push_back(&slot);
        // A task is handed over under the pool's lock, so the slot's task is only read here.
        slot.cv.wait(lock, [&] { return static_cast<bool>(slot.task); });
    }
}

bool Launch(std::function<void()> task, size_t stackBytes, bool lowPriority) {
    const size_t wanted = stackBytes ? stackBytes : DefaultStackBytes();
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        // The newest waiting thread whose stack is large enough.
        for (auto it = pool.idle.rbegin(); it != pool.idle.rend(); ++it) {
            if ((*it)->stackBytes < wanted || (*it)->lowPriority != lowPriority) continue;
            Slot* slot = *it;
            pool.idle.erase(std::next(it).base());
            slot->task = std::move(task);
            slot->cv.notify_one();
            return true;
        }
    }
    auto start = std::make_unique<FirstTask>(FirstTask{std::move(task), wanted, lowPriority});
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackBytes) pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &ThreadEntry, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    start.release();  // the thread owns it now
    return true;
}

}  // namespace

bool PooledThread::Start(std::function<void()> task, size_t stackBytes, bool lowPriority) {
    Join();
    auto done = std::make_shared<Done>();
    const bool started = Launch(
        [done, task = std::move(task)]() mutable {
            task();
            task = nullptr;
            {
                std::lock_guard<std::mutex> lock(done->mutex);
                done->done = true;
            }
            done->cv.notify_all();
        },
        stackBytes, lowPriority);
    if (started) done_ = std::move(done);
    return started;
}

void PooledThread::Join() {
    if (!done_) return;
    std::unique_lock<std::mutex> lock(done_->mutex);
    done_->cv.wait(lock, [&] { return done_->done; });
    lock.unlock();
    done_.reset();
}

bool PooledThread::Detach(std::function<void()> task, size_t stackBytes) {
    return Launch(std::move(task), stackBytes, false);
}

size_t PooledThread::IdleCount() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.idle.size();
}

}  // namespace qb
