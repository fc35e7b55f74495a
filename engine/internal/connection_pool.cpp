/*
 * Keeps idle connections in one deque, ordered by the time they were given, under keys built by
 * ConnectionPlace. Give appends at the back, Take searches from the back, and expiry removes from
 * the front, relying on that order. lock_ guards the deque and both flags; sockets to be dropped
 * move to a local deque and are closed after the lock is released, so closing does not hold up
 * other threads. A sweeper thread expires connections even when nobody calls the pool.
 */
#include "engine/internal/connection_pool.h"

#include <openssl/sha.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "engine/internal/timed_socket.h"

namespace qb {

namespace {
std::string Digest(const std::string& text) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), md);
    std::string hex;
    char two[3];
    for (unsigned char c : md) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

std::string ConnectionPlace(bool https, const std::string& host, unsigned port, bool verifyTls,
                            const std::string& proxy, const std::string& user, const std::string& password) {
    // Fields joined by a byte that none of them can hold (hosts and ports are parsed; the rest
    // is hashed).
    const char sep = '\x01';
    std::string place = https ? "https" : "http";
    place += sep + Lower(host) + sep + std::to_string(port) + sep + (verifyTls ? "v" : "-") + sep;
    // The separators are hashed too, so proxy "a" with user "bc" and proxy "ab" with user "c" give
    // different keys.
    place += Digest(proxy + sep + user + sep + password);
    return place;
}

ConnectionPool& ConnectionPool::Shared() {
    static ConnectionPool pool;
    return pool;
}

ConnectionPool::~ConnectionPool() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock so that Sweep cannot miss it between testing ending_ and starting to
        // wait. The join comes after the lock is released, because Sweep needs it to finish.
        ending_ = true;
    }
    wake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
    Clear();
}

void ConnectionPool::Give(const std::string& place, CTimedSocket& from) {
    if (!from.IsOpen()) return;
    // A kept connection has nothing to say until it is asked: bytes now are a stray answer or
    // the server closing it.
    if (from.DataWaiting()) {
        from.CloseAtOnce();
        return;
    }
    auto kept = std::make_unique<CTimedSocket>();
    kept->TakeConnection(from);
    std::deque<Idle> closing;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (ending_) {
            closing.push_back({place, std::move(kept), {}});
        } else {
            DropExpired(closing);
            const auto samePlace = std::count_if(idle_.begin(), idle_.end(), [&](const Idle& i) { return i.place == place; });
            if (static_cast<size_t>(samePlace) >= kMaxIdlePerPlace) {
                // The first match is the oldest of this place. With 16 kept for it, a 17th
                // replaces that one and the total stays the same.
                const auto oldest = std::find_if(idle_.begin(), idle_.end(), [&](const Idle& i) { return i.place == place; });
                closing.push_back(std::move(*oldest));
                idle_.erase(oldest);
            } else if (idle_.size() >= kMaxIdle) {
                closing.push_back(std::move(idle_.front()));
                idle_.pop_front();
            }
            idle_.push_back({place, std::move(kept), std::chrono::steady_clock::now()});
            if (!sweeping_) {
                // Sweep clears sweeping_ under lock_ and does not take the lock again, so joining
                // with it held cannot deadlock. Assigning over a thread that is still joinable
                // would terminate the process.
                if (sweeper_.joinable()) sweeper_.join();  // the last sweep has ended (sweeping_ false)
                sweeping_ = true;
                sweeper_ = std::thread([this] { Sweep(); });
            }
        }
    }
    wake_.notify_all();
    for (Idle& c : closing) c.socket->CloseAtOnce();
}

bool ConnectionPool::Take(const std::string& place, CTimedSocket& into) {
    std::deque<Idle> closing;
    std::unique_ptr<CTimedSocket> found;
    {
        std::lock_guard<std::mutex> hold(lock_);
        DropExpired(closing);
        for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
            if (it->place != place) continue;
            found = std::move(it->socket);
            // base() of a reverse iterator points one element further on, hence the advance before
            // erasing.
            idle_.erase(std::next(it).base());
            break;
        }
    }
    for (Idle& c : closing) c.socket->CloseAtOnce();
    if (!found) return false;
    // Closed by the server while it waited: of no use.
    if (found->DataWaiting()) {
        found->CloseAtOnce();
        // The dead connection has already left idle_, so the retry cannot meet it again.
        return Take(place, into);
    }
    into.TakeConnection(*found);
    return true;
}

void ConnectionPool::Clear() {
    std::deque<Idle> closing;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing.swap(idle_);
    }
    for (Idle& c : closing) c.socket->CloseAtOnce();
}

size_t ConnectionPool::IdleCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return idle_.size();
}

void ConnectionPool::DropExpired(std::deque<Idle>& closing) {
    const auto now = std::chrono::steady_clock::now();
    while (!idle_.empty() && now - idle_.front().since >= kIdleTime) {
        closing.push_back(std::move(idle_.front()));
        idle_.pop_front();
    }
}

void ConnectionPool::Sweep() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!ending_ && !idle_.empty()) {
        const auto due = idle_.front().since + kIdleTime;
        // Waking before the deadline costs nothing: DropExpired takes only entries at least 4000
        // ms old, and the loop then looks at the front afresh.
        wake_.wait_until(hold, due);
        std::deque<Idle> closing;
        DropExpired(closing);
        if (!closing.empty()) {
            hold.unlock();
            for (Idle& c : closing) c.socket->CloseAtOnce();
            hold.lock();
        }
    }
    sweeping_ = false;
}

}  // namespace qb
