// The engine's threads are kept for the next task: a task runs to its end before Join returns, a
// kept thread takes the next task only when its stack is large enough, and many tasks at once
// each get a thread of their own.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/internal/pooled_thread.h"

namespace qb::test {
namespace {

size_t OwnStackBytes() {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

bool WaitForIdle(size_t atLeast) {
    for (int i = 0; i < 500; ++i) {
        if (PooledThread::IdleCount() >= atLeast) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST(PooledThreadTest, JoinWaitsForTheTaskAndAKeptThreadTakesTheNextOne) {
    std::atomic<bool> ended{false};
    pthread_t first{};
    PooledThread t;
    ASSERT_TRUE(t.Start([&] {
        first = pthread_self();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = true;
    }, 512 * 1024));
    EXPECT_TRUE(t.Joinable());
    // Threads other tests of this process left waiting count too: ours is the one added.
    const size_t idleWhileRunning = PooledThread::IdleCount();
    t.Join();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(t.Joinable());

    // Once it waits, the same thread (the newest waiting) runs the next task that fits its stack.
    ASSERT_TRUE(WaitForIdle(idleWhileRunning + 1));
    pthread_t second{};
    size_t stack = 0;
    ASSERT_TRUE(t.Start([&] {
        second = pthread_self();
        stack = OwnStackBytes();
    }, 256 * 1024));
    t.Join();
    EXPECT_TRUE(pthread_equal(first, second));
    EXPECT_GE(stack, 512u * 1024);

    // A task that needs a larger stack than any kept thread has gets a new thread with it.
    ASSERT_TRUE(WaitForIdle(idleWhileRunning + 1));
    pthread_t third{};
    ASSERT_TRUE(t.Start([&] {
        third = pthread_self();
        stack = OwnStackBytes();
    }, 16 * 1024 * 1024));
    t.Join();
    EXPECT_FALSE(pthread_equal(first, third));
    EXPECT_GE(stack, 16u * 1024 * 1024);
}

int OwnPriority() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

TEST(PooledThreadTest, ALowPriorityThreadServesOnlyLowPriorityTasks) {
    const int normal = OwnPriority();
    PooledThread t;
    int low = 0;
    ASSERT_TRUE(t.Start([&] { low = OwnPriority(); }, 0, true));
    t.Join();
    EXPECT_EQ(19, low);
    ASSERT_TRUE(WaitForIdle(1));
    // The low thread waits now; a normal task still runs at the process's priority.
    for (int i = 0; i < 3; ++i) {
        int seen = -100;
        ASSERT_TRUE(t.Start([&] { seen = OwnPriority(); }));
        t.Join();
        EXPECT_EQ(normal, seen);
    }
}

TEST(PooledThreadTest, TasksThatRunTogetherEachHaveAThreadAndAllEnd) {
    constexpr int kTasks = 64;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    std::atomic<bool> release{false};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<PooledThread>> threads;
        release = false;
        inside = 0;
        for (int i = 0; i < kTasks; ++i) {
            threads.push_back(std::make_unique<PooledThread>());
            ASSERT_TRUE(threads.back()->Start([&] {
                const int now = ++inside;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
                while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++done;
            }));
        }
        // Every task waits for the others: they can only all be inside on threads of their own.
        for (int i = 0; i < 5000 && inside.load() < kTasks; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(kTasks, inside.load());
        release = true;
        for (auto& t : threads) t->Join();
    }
    EXPECT_EQ(3 * kTasks, done.load());
    EXPECT_EQ(kTasks, most.load());
    // No more threads wait than the pool keeps.
    EXPECT_LE(PooledThread::IdleCount(), 48u);
    // A detached task runs as well.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(PooledThread::Detach([&] { ran = true; }));
    for (int i = 0; i < 5000 && !ran.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace qb::test
