/*
 * Turns a lookup's addresses into a connection order and races non-blocking connects along it in
 * the calling thread. The race is one loop: each pass either starts the next address that is due
 * or sleeps in poll on the sockets already under way, then sorts those that answered into a winner
 * and failures. Sockets still connecting are owned by one list, which is emptied on every way out,
 * so the caller receives at most one descriptor and must close it.
 */
#include "engine/internal/happy_eyeballs.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qb {

// Splits the answer by family, dropping anything that is neither IPv4 nor IPv6, then deals the two
// lists out in turn. IPv6 A, B, C with IPv4 X gives A, X, B, C. An empty answer gives an empty
// order.
std::vector<SocketAddress> HappyEyeballsOrder(const std::vector<SocketAddress>& answer) {
    std::vector<SocketAddress> v6, v4;
    for (const SocketAddress& a : answer) {
        std::vector<SocketAddress>& family = a.family() == AF_INET6 ? v6 : v4;
        if (a.family() != AF_INET6 && a.family() != AF_INET) continue;
        if (std::find(family.begin(), family.end(), a) == family.end()) family.push_back(a);
    }
    std::vector<SocketAddress> order;
    order.reserve(v6.size() + v4.size());
    for (size_t i = 0; i < std::max(v6.size(), v4.size()); ++i) {
        if (i < v6.size()) order.push_back(v6[i]);
        if (i < v4.size()) order.push_back(v4[i]);
    }
    return order;
}

namespace {

// The longest a wait sleeps before it looks at the abort flag again.
constexpr int kSliceMs = 100;

// Whole milliseconds until `t`, rounded up so that a wait never wakes just before it.
long long MsUntil(std::chrono::steady_clock::time_point t) {
    // From 1 to 1000 microseconds left gives 1 ms, 1001 gives 2.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - std::chrono::steady_clock::now()).count();
    return us <= 0 ? 0 : (us + 999) / 1000;
}

}  // namespace

int RaceConnect(const std::vector<SocketAddress>& order, uint16_t port, uint32_t timeoutMs, int wakeFd,
                const std::atomic<bool>& abort, RaceFailure& why, uint32_t attemptDelayMs) {
    using Clock = std::chrono::steady_clock;
    why = RaceFailure::None;
    std::vector<int> running;
    auto closeAll = [&] {
        for (int fd : running) ::close(fd);
        running.clear();
    };
    auto fail = [&](RaceFailure reason) {
        closeAll();
        why = reason;
        return -1;
    };
    if (abort.load(std::memory_order_relaxed)) return fail(RaceFailure::Aborted);
    if (timeoutMs == 0) return fail(RaceFailure::TimedOut);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t next = 0;
    auto nextStart = Clock::now();
    for (;;) {
        if (abort.load(std::memory_order_relaxed)) return fail(RaceFailure::Aborted);
        if (Clock::now() >= deadline) return fail(RaceFailure::TimedOut);
        // The next attempt when it is due, and at once when nothing else is under way.
        if (next < order.size() && (running.empty() || Clock::now() >= nextStart)) {
            // The address is used up before its socket exists, so one whose socket cannot be
            // created is passed over, not tried again.
            const SocketAddress a = order[next++].WithPort(port);
            const int fd = ::socket(a.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd >= 0) {
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
                    closeAll();
                    return fd;
                }
                // An interrupted connect goes on by itself, as one in progress does.
                if (errno == EINPROGRESS || errno == EINTR) running.push_back(fd);
                else ::close(fd);
            }
            nextStart = Clock::now() + std::chrono::milliseconds(attemptDelayMs);
            continue;
        }
        // Only reached once the list is used up, since an untried address would have been started
        // above; an empty order ends here too.
        if (running.empty()) return fail(RaceFailure::Refused);

        // With 5000 ms left and the next start 250 ms away, the sleeps are about 100, 100 and 50
        // ms.
        long long waitMs = std::min<long long>(MsUntil(deadline), kSliceMs);
        if (next < order.size()) waitMs = std::min(waitMs, MsUntil(nextStart));
        std::vector<pollfd> fds;
        fds.reserve(running.size() + 1);
        // Entry i here belongs to running[i], and the wake descriptor goes last; the checks after
        // poll rely on both.
        for (int fd : running) fds.push_back({fd, POLLOUT, 0});
        if (wakeFd >= 0) fds.push_back({wakeFd, POLLIN, 0});
        const int r = ::poll(fds.data(), fds.size(), static_cast<int>(waitMs));
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail(RaceFailure::Refused);
        }
        if (r == 0) continue;
        if (wakeFd >= 0 && (fds.back().revents & POLLIN)) {
            if (abort.load(std::memory_order_relaxed)) return fail(RaceFailure::Aborted);
            // A wake-up left over from an abort that was cleared meanwhile.
            uint64_t value;
            // Reading resets the eventfd's counter; left unread, it would make every later poll
            // return at once.
            [[maybe_unused]] ssize_t drained = ::read(wakeFd, &value, sizeof value);
        }
        bool oneFailed = false;
        for (size_t i = 0; i < running.size(); ++i) {
            if (!fds[i].revents) continue;
            int err = 0;
            socklen_t len = sizeof err;
            // A refused connect also makes the socket writable, so SO_ERROR has to tell success
            // from failure.
            const bool ok = ::getsockopt(running[i], SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 &&
                            (fds[i].revents & POLLOUT) && !(fds[i].revents & (POLLERR | POLLNVAL));
            if (ok) {
                const int winner = running[i];
                // Taken off the list first, or closeAll would close the winner as well. If two
                // connect in the same poll, the one started earlier wins.
                running.erase(running.begin() + static_cast<long>(i));
                closeAll();
                return winner;
            }
            ::close(running[i]);
            // Marked, not erased, so that the later indexes still match fds until the loop is
            // over.
            running[i] = -1;
            oneFailed = true;
        }
        running.erase(std::remove(running.begin(), running.end(), -1), running.end());
        // A failed attempt hands over to the next address at once.
        if (oneFailed) nextStart = Clock::now();
    }
}

}  // namespace qb
