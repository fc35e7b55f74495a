#pragma once
#include "engine/internal/engine_only.h"
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qb {

class CTimedSocket;

// Kept-alive connections between jobs: a worker whose last answer was read to its end leaves
// its connection here, and the next request to the same place (scheme, host, port, the way
// through a proxy, the login, whether the certificate is checked) takes it instead of paying a
// new handshake. A connection is held by the pool or by one worker, never by two at once; the
// pool is bounded, and an idle connection is closed after a few seconds.
class ConnectionPool {
public:
    static constexpr size_t kMaxIdle = 64;
    static constexpr size_t kMaxIdlePerPlace = 16;
    static constexpr std::chrono::milliseconds kIdleTime{4000};

    // The one pool of the process.
    static ConnectionPool& Shared();

    ConnectionPool() = default;
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // `from`'s open connection becomes the pool's (and `from` is left closed), unless it has
    // bytes waiting (an answer nobody asked for, or the server's close) or the pool is full.
    void Give(const std::string& place, CTimedSocket& from);
    // The most recently kept connection to `place`, moved into `into`; false when there is none.
    bool Take(const std::string& place, CTimedSocket& into);
    // Closes every kept connection.
    void Clear();
    size_t IdleCount() const;

private:
    struct Idle {
        std::string place;
        std::unique_ptr<CTimedSocket> socket;
        std::chrono::steady_clock::time_point since;
    };
    // Under lock_: closes what waited past kIdleTime, into `closing` (closed outside the lock).
    void DropExpired(std::deque<Idle>& closing);
    void Sweep();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Idle> idle_;  // oldest first
    std::thread sweeper_;    // runs while connections are kept
    bool sweeping_ = false;
    bool ending_ = false;
};

// The place a connection leads to, as the pool tells connections apart. Secrets are hashed
// into it, never kept as they are.
std::string ConnectionPlace(bool https, const std::string& host, unsigned port, bool verifyTls,
                            const std::string& proxy, const std::string& user, const std::string& password);

}  // namespace qb
