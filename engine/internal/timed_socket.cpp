/*
 * Gives blocking-style calls over a non-blocking TCP socket, plain or TLS. An operation waits in
 * poll until the descriptor is ready, the limit for that kind of wait passes, or Abort() raises
 * abortFlag and the wake event. Byte reads serve buffer_ first, which ReadLine fills ahead, and
 * then go through ReceiveOnce to the socket or the TLS session. A socket must be created before
 * Connect or Listen, and StartTls needs an open one. Close empties the object for reuse but leaves
 * an abort standing until ClearAbort.
 */
#include "engine/internal/timed_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/internal/happy_eyeballs.h"
#include "engine/internal/host_lookup.h"
#include "engine/internal/socket_totals.h"
#include "engine/internal/tls_stream.h"

namespace qb {
namespace {

// The longest a wait sleeps before it looks at the abort flag again; Abort() also wakes it.
constexpr int kSliceMs = 100;

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// With `peer` the far end's address, otherwise the local one. Succeeds only for IPv4 and IPv6, so
// a caller may cast the storage by its family without further checks.
bool SocketName(int fd, bool peer, SocketAddress& out) {
    if (fd < 0) return false;
    out = SocketAddress{};
    socklen_t len = sizeof(out.storage);
    const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&out.storage), &len)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&out.storage), &len);
    if (r != 0 || (out.family() != AF_INET && out.family() != AF_INET6)) return false;
    out.length = len;
    return true;
}

int SocketFamily(int fd) {
    SocketAddress a;
    return SocketName(fd, false, a) ? a.family() : AF_INET;
}

}  // namespace

CTimedSocket::CTimedSocket() {
    // Non-blocking, so draining an event that nobody set returns at once instead of hanging. If it
    // cannot be made, wakeFd_ is -1 and waits notice an abort by their slices alone.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CTimedSocket::~CTimedSocket() {
    Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool CTimedSocket::Create() { return Open(AF_INET); }

// Takes the family from the other socket's local address; when that one has no socket, the new one
// is IPv4.
bool CTimedSocket::CreateLike(const CTimedSocket& other) {
    return Open(other.fd_ >= 0 ? SocketFamily(other.fd_) : AF_INET);
}

bool CTimedSocket::Open(int family) {
    Close();
    fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_storage any{};
    socklen_t len = 0;
    if (family == AF_INET6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(any);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        len = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(any);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        len = sizeof a;
    }
    // The port is chosen when the socket connects (or listens), not here: a port reserved at bind
    // time cannot be shared with connections to other servers, and thousands of pieces' closed
    // connections waiting out their time would then run the ports out.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    // The result of the option above is not looked at: where the system lacks it, the bind still
    // works and merely picks the port here.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&any), len) != 0) {
        Close();
        return false;
    }
    return true;
}

void CTimedSocket::CloseAtOnce() {
    if (fd_ >= 0) {
        // Linger switched on with zero seconds makes close() reset the connection: unsent bytes
        // are dropped and the port does not sit in TIME_WAIT.
        linger now{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    Close();
}

void CTimedSocket::Close() {
    // The TLS session was begun on fd_, so it has to end while that descriptor is still open.
    // Calling Close again is harmless, since both parts are checked first.
    if (tls_) {
        tls_->Shutdown();
        tls_.reset();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    bufPos_ = bufEnd_ = 0;
    peerClosed_ = false;
}

// Moves the descriptor, the TLS session and the bytes read ahead: with bufPos_ 100 and bufEnd_ 250
// in `from`, 150 bytes land at the start of this buffer. The abort flag and wake event are not
// moved, so from here on a stop has to be sent to this object. `from` must be another object,
// because Close runs first.
void CTimedSocket::TakeConnection(CTimedSocket& from) {
    Close();
    fd_ = from.fd_;
    from.fd_ = -1;
    tls_ = std::move(from.tls_);
    bufEnd_ = from.bufEnd_ - from.bufPos_;
    bufPos_ = 0;
    std::memcpy(buffer_, from.buffer_ + from.bufPos_, bufEnd_);
    from.bufPos_ = from.bufEnd_ = 0;
}

void CTimedSocket::Abort() {
    // The flag goes up before the event is written. In the other order a woken wait could find the
    // flag still down, drain the event as a stale one and go back to sleep.
    abortFlag.store(true, std::memory_order_relaxed);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof(one));
    }
}

void CTimedSocket::ClearAbort() {
    if (wakeFd_ >= 0) {
        // One read is enough after several Abort() calls: an eventfd adds its writes into one
        // count, and reading resets it to zero.
        uint64_t value;
        [[maybe_unused]] ssize_t r = ::read(wakeFd_, &value, sizeof(value));
    }
    abortFlag.store(false, std::memory_order_relaxed);
}

// The order of the checks decides what is reported: a stop shows as Aborted even with a limit of 0
// or no socket. Pending TLS bytes are looked at after that, so they cannot hide a stop.
CTimedSocket::WaitResult CTimedSocket::Wait(bool forWrite, uint32_t timeoutMs) {
    if (Aborted()) return WaitResult::Aborted;
    if (timeoutMs == 0) return WaitResult::TimedOut;
    if (fd_ < 0) return WaitResult::Failed;
    // Bytes already inside the TLS session never show on the socket.
    if (!forWrite && tls_ && tls_->HasPending()) return WaitResult::Ready;
    return WaitForSocket(forWrite, timeoutMs);
}

CTimedSocket::WaitResult CTimedSocket::WaitForSocket(bool forWrite, uint32_t timeoutMs) {
    return WaitForFd(fd_, forWrite ? POLLOUT : POLLIN, timeoutMs);
}

// Takes any descriptor, so the name lookup is waited for under the same stop and limit as the
// socket.
CTimedSocket::WaitResult CTimedSocket::WaitForFd(int fd, short events, uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    if (Aborted()) return WaitResult::Aborted;
    if (timeoutMs == 0) return WaitResult::TimedOut;
    if (fd < 0) return WaitResult::Failed;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Aborted()) return WaitResult::Aborted;
        // Whole milliseconds only: with less than one left this is 0 and the wait ends, rather
        // than turning in polls of zero length.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return WaitResult::TimedOut;
        pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
        // The deadline is fixed, so slices and interruptions use it up and do not extend it: a
        // limit of 250 ms is slept in polls of about 100, 100 and 50.
        const int r = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (r == 0) continue;
        if (wakeFd_ >= 0 && (fds[1].revents & POLLIN)) {
            if (Aborted()) return WaitResult::Aborted;
            // A wake-up left over from an abort that was cleared meanwhile: drop it, or every
            // poll would return at once.
            uint64_t value;
            [[maybe_unused]] ssize_t drained = ::read(wakeFd_, &value, sizeof(value));
        }
        if (fds[0].revents & POLLNVAL) return WaitResult::Failed;
        // Errors and hang-ups count as ready: the receive or send that follows reports them.
        if (fds[0].revents) return WaitResult::Ready;
    }
}

bool CTimedSocket::Connect(const std::string& host, uint16_t port) {
    connectFailure_ = ConnectFailure::None;
    if (fd_ < 0) {
        connectFailure_ = ConnectFailure::NoSocket;
        return false;
    }
    std::vector<SocketAddress> order;
    if (!AddressesOf(host, order)) return false;
    RaceFailure why = RaceFailure::None;
    // The full connect limit is handed over again, whatever the lookup used of its own: at 60000
    // ms, up to a minute for the name and then another limit of a minute for the race.
    const int fd = RaceConnect(order, port, g_connectTimeout.load(std::memory_order_relaxed), wakeFd_, abortFlag, why);
    if (fd < 0) {
        connectFailure_ = why == RaceFailure::Aborted    ? ConnectFailure::Aborted
                          : why == RaceFailure::TimedOut ? ConnectFailure::TimedOut
                                                         : ConnectFailure::Refused;
        return false;
    }
    // The socket Create() made stands for the connection until one exists; the winner, of
    // whichever family, takes its place.
    Close();
    fd_ = fd;
    return true;
}

// An address needs no resolver. A name is looked up on a thread of its own, waited for like any
// other wait (CONNECTOUT, ended by Abort()), so a slow resolver cannot hold up a stop.
bool CTimedSocket::AddressesOf(const std::string& host, std::vector<SocketAddress>& out) {
    if (std::optional<SocketAddress> literal = ParseIpAddress(host)) {
        out.push_back(*literal);
        return true;
    }
    // Set ahead as the answer for the exits that name no better reason; the clearer cases
    // overwrite it, and success resets it to None.
    connectFailure_ = ConnectFailure::LookupFailed;
    if (host.empty()) {
        connectFailure_ = ConnectFailure::NoSuchName;
        return false;
    }
    std::unique_ptr<HostLookup> lookup = HostLookup::Start(host);
    if (!lookup) return false;
    const WaitResult w = WaitForFd(lookup->ReadyFd(), POLLIN, g_connectTimeout.load(std::memory_order_relaxed));
    if (w != WaitResult::Ready) {
        connectFailure_ = w == WaitResult::Aborted ? ConnectFailure::Aborted
                          : w == WaitResult::TimedOut ? ConnectFailure::TimedOut
                                                      : ConnectFailure::LookupFailed;
        return false;
    }
    const std::optional<LookupOutcome> outcome = lookup->Outcome();
    // An empty optional is unequal to Found, so a lookup that signals without an outcome fails
    // here too.
    if (outcome != LookupOutcome::Found) {
        if (outcome == LookupOutcome::NoSuchName) connectFailure_ = ConnectFailure::NoSuchName;
        return false;
    }
    out = HappyEyeballsOrder(lookup->Addresses());
    connectFailure_ = ConnectFailure::None;
    return !out.empty();
}

bool CTimedSocket::Listen(int backlog) {
    return fd_ >= 0 && ::listen(fd_, backlog) == 0;
}

bool CTimedSocket::Accept(CTimedSocket& target) {
    const uint32_t timeout = g_acceptTimeout.load(std::memory_order_relaxed);
    // A target that still has a socket is refused, not closed, so the caller cannot lose a live
    // connection by passing it.
    if (fd_ < 0 || target.fd_ >= 0 || timeout == 0) return false;
    for (;;) {
        if (Wait(false, timeout) != WaitResult::Ready) return false;
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            // The target has no socket by now, but Close still resets what an earlier connection
            // left, such as peerClosed_ after TakeConnection.
            target.Close();
            target.fd_ = fd;
            return true;
        }
        // The peer may have given up between the wait and the accept.
        if (!WouldBlock(errno) && errno != ECONNABORTED && errno != EINTR) return false;
    }
}

// Gives 0 when `a` can be read, 1 for `b`, and -1 for an abort, a timeout or a failure alike. `a`
// is looked at first, so it wins when both are ready. With a timeout of 0, buffered bytes are
// still reported, but the sockets are not polled.
int CTimedSocket::WaitReadable(CTimedSocket& a, CTimedSocket& b, uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    if (a.fd_ < 0 || b.fd_ < 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (a.Aborted() || b.Aborted()) return -1;
        // Bytes read ahead earlier never show on the socket again.
        if (a.DataPending() || (a.tls_ && a.tls_->HasPending())) return 0;
        if (b.DataPending() || (b.tls_ && b.tls_->HasPending())) return 1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return -1;
        // poll skips negative descriptors, so a wake event that could not be made needs no case of
        // its own.
        pollfd fds[4] = {{a.fd_, POLLIN, 0}, {b.fd_, POLLIN, 0}, {a.wakeFd_, POLLIN, 0}, {b.wakeFd_, POLLIN, 0}};
        const int r = ::poll(fds, 4, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        for (int i = 2; i < 4; ++i) {
            if (fds[i].revents & POLLIN) {
                // As in WaitForSocket: a wake-up left from a cleared abort is dropped.
                uint64_t value;
                [[maybe_unused]] ssize_t drained = ::read(fds[i].fd, &value, sizeof(value));
            }
        }
        if ((fds[0].revents | fds[1].revents) & POLLNVAL) return -1;
        // Errors and hang-ups count as ready: the read that follows reports them.
        if (fds[0].revents) return 0;
        if (fds[1].revents) return 1;
    }
}

void CTimedSocket::AckPromptly() {
    int one = 1;
    // Linux does not keep this option set for good: the connection can fall back to delayed
    // acknowledgements, so the call is repeated whenever prompt ones are wanted.
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

// The port can still be 0 before the socket connects or listens, because Open leaves the choice
// until then.
bool CTimedSocket::LocalPort(uint16_t& port) const {
    SocketAddress a;
    if (!SocketName(fd_, false, a)) return false;
    port = a.family() == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(a.storage).sin6_port)
                                  : ntohs(reinterpret_cast<const sockaddr_in&>(a.storage).sin_port);
    return true;
}

// The four bytes joined by commas, as FTP's PORT command takes them. s_addr is in network order,
// so its bytes in memory are already in reading order on any machine. An IPv6 socket gives false.
bool CTimedSocket::LocalAddress(std::string& text) const {
    SocketAddress a;
    if (!SocketName(fd_, false, a) || a.family() != AF_INET) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in&>(a.storage).sin_addr.s_addr);
    text = std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," +
           std::to_string(b[3]);
    return true;
}

bool CTimedSocket::LocalEndpoint(SocketAddress& out) const { return SocketName(fd_, false, out); }

bool CTimedSocket::PeerEndpoint(SocketAddress& out) const { return SocketName(fd_, true, out); }

bool CTimedSocket::PeerAddress(std::string& text) const {
    SocketAddress a;
    if (!SocketName(fd_, true, a)) return false;
    text = a.Text();
    return !text.empty();
}

// Refused at the first check, the object stays as it was. Any later failure closes the connection,
// since a half-done handshake leaves nothing that plain traffic could go on with.
bool CTimedSocket::StartTls(const std::string& hostName, bool verify, TlsFailure* failure) {
    if (fd_ < 0 || tls_) {
        // No connection to start it on, or one already started: no certificate was seen.
        if (failure) *failure = TlsFailure::HandshakeFailed;
        return false;
    }
    std::unique_ptr<TlsStream> tls = TlsStream::Begin(fd_, hostName, verify, failure);
    if (!tls) {
        Close();
        return false;
    }
    tls_ = std::move(tls);  // Wait() looks at the session while the handshake runs
    // Each wait gets its full limit again, so a handshake of several rounds may last longer than
    // one limit in all.
    for (;;) {
        const int64_t r = tls_->Handshake();
        if (r == 1) return true;
        if (r == -1) {
            if (failure) *failure = tls_->Failure();
            Close();
            return false;
        }
        const bool forWrite = r == kTlsWantWrite;
        const uint32_t timeout = (forWrite ? g_writeTimeout : g_readTimeout).load(std::memory_order_relaxed);
        const WaitResult w = Wait(forWrite, timeout);
        if (w != WaitResult::Ready) {
            // An abort and a failed wait both come out as HandshakeFailed; only a timeout is told
            // apart.
            if (failure) *failure = w == WaitResult::TimedOut ? TlsFailure::TimedOut : TlsFailure::HandshakeFailed;
            Close();
            return false;
        }
    }
}

// Hands over bytes read ahead without touching the socket, and returns 0 when there are none.
// Counting is left to the caller.
size_t CTimedSocket::DrainBuffer(void* dest, size_t n) {
    const size_t k = std::min(n, bufEnd_ - bufPos_);
    if (k) {
        std::memcpy(dest, buffer_ + bufPos_, k);
        bufPos_ += k;
    }
    return k;
}

// Bytes are counted as they are handed to the caller, not as they arrive, so read-ahead is not
// counted twice: a ReadLine that receives 300 bytes and returns a line of 40 adds 40, and later
// reads add the rest as they drain it.
void CTimedSocket::CountReceived(uint64_t n) const {
    if (counting) g_totalReceived.fetch_add(n, std::memory_order_relaxed);
}

// One receive that got somewhere: the bytes read, 0 when the peer closed, or -1 with `why` telling
// an abort or timeout from a failure. `n` must be above 0, because recv answers 0 to an empty
// request and that would pass for a close.
int64_t CTimedSocket::ReceiveOnce(void* dest, size_t n, WaitResult& why) {
    if (tls_) return ReceiveTls(dest, n, why);
    bool forWrite = false;
    for (;;) {
        const uint32_t timeout = (forWrite ? g_writeTimeout : g_readTimeout).load(std::memory_order_relaxed);
        why = Wait(forWrite, timeout);
        if (why != WaitResult::Ready) return -1;
        const ssize_t r = ::recv(fd_, dest, n, 0);
        if (r == 0) peerClosed_ = true;
        if (r >= 0) return r;
        // poll can call a socket ready and recv still find nothing; that is no failure, and the
        // wait starts over with a fresh limit.
        if (WouldBlock(errno) || errno == EINTR) {
            forWrite = false;
            continue;
        }
        why = WaitResult::Failed;
        return -1;
    }
}

// The session is asked first and the socket waited for only when it wants more: with read-ahead,
// whole records can sit in the session's buffer while the socket itself shows nothing new.
int64_t CTimedSocket::ReceiveTls(void* dest, size_t n, WaitResult& why) {
    for (;;) {
        // A session with buffered records can serve read after read without a wait, so a stop has
        // to be looked for here as well.
        if (Aborted()) {
            why = WaitResult::Aborted;
            return -1;
        }
        const int64_t r = tls_->Read(dest, n);
        if (r == kTlsWantRead || r == kTlsWantWrite) {
            // A read may need to send first (a key update).
            const bool forWrite = r == kTlsWantWrite;
            // Not Wait(): that answers Ready while the session holds pending bytes, and with only
            // part of a record there this loop would spin without sleeping.
            why = WaitForSocket(forWrite, (forWrite ? g_writeTimeout : g_readTimeout).load(std::memory_order_relaxed));
            if (why != WaitResult::Ready) return -1;
            continue;
        }
        why = r < 0 ? WaitResult::Failed : WaitResult::Ready;
        if (r == 0) peerClosed_ = true;
        return r;
    }
}

// The line keeps its '\n', and the length returned includes it. Only newly received bytes are
// searched, since earlier ones without a line end are already in `out`.
int64_t CTimedSocket::ReadLine(std::string& out, size_t maxLen) {
    out.clear();
    for (;;) {
        const char* start = buffer_ + bufPos_;
        const size_t avail = bufEnd_ - bufPos_;
        const void* lf = std::memchr(start, '\n', avail);
        const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : avail;
        // Checked before the append, so `out` never grows past maxLen. With maxLen 10, 8 bytes
        // collected and 5 more to take, 2 are skipped and `out` keeps its 8. The connection then
        // stands in the middle of the line.
        if (out.size() + take > maxLen) {
            bufPos_ += std::min(avail, maxLen - out.size());
            return kLineTooLong;
        }
        out.append(start, take);
        bufPos_ += take;
        if (lf) {
            CountReceived(out.size());
            return static_cast<int64_t>(out.size());
        }
        WaitResult why;
        // Reached only when the buffered bytes are all in `out`, so receiving over the buffer's
        // start loses nothing. A close before the line end counts as a failure.
        const int64_t r = ReceiveOnce(buffer_, kBufferSize, why);
        if (r <= 0) return -1;
        bufPos_ = 0;
        bufEnd_ = static_cast<size_t>(r);
    }
}

// All or nothing: a close, timeout or failure before `n` bytes gives -1, and what had arrived is
// gone from the connection. For n of 0 it returns 0 without waiting.
int64_t CTimedSocket::ReadExactly(void* dest, size_t n) {
    auto* p = static_cast<char*>(dest);
    size_t got = DrainBuffer(p, n);
    while (got < n) {
        WaitResult why;
        const int64_t r = ReceiveOnce(p + got, n - got, why);
        if (r <= 0) return -1;
        got += static_cast<size_t>(r);
    }
    CountReceived(n);
    return static_cast<int64_t>(n);
}

int64_t CTimedSocket::ReadSome(void* dest, size_t n) {
    auto* p = static_cast<char*>(dest);
    size_t got = DrainBuffer(p, n);
    while (got < n) {
        WaitResult why;
        const int64_t r = ReceiveOnce(p + got, n - got, why);
        if (r <= 0) {
            // Where ReadExactly would fail, a short read is kept: asked for 1000 with 600 received
            // before the peer closes, this gives 600. An abort gives -1 whatever has arrived.
            if (why == WaitResult::Aborted || got == 0) return -1;
            return static_cast<int64_t>(got);
        }
        got += static_cast<size_t>(r);
    }
    CountReceived(n);
    return static_cast<int64_t>(n);
}

int64_t CTimedSocket::ReadAvailable(void* dest, size_t max) {
    // 0 is the answer for a closed peer, so a request for no bytes must not return it.
    if (max == 0) return -1;
    timedOut_ = false;
    size_t got = DrainBuffer(dest, max);
    // Bytes read ahead are returned at once, however few, rather than waiting for more to fill
    // `dest`. Otherwise the receive goes straight into `dest`, past buffer_.
    if (got == 0) {
        WaitResult why;
        const int64_t r = ReceiveOnce(dest, max, why);
        // Records which kind of -1 this was: a silent server, or an abort or failure.
        timedOut_ = r < 0 && why == WaitResult::TimedOut;
        if (r <= 0) return r;
        got = static_cast<size_t>(r);
    }
    CountReceived(got);
    return static_cast<int64_t>(got);
}

int64_t CTimedSocket::SpliceAvailable(int pipeIn, size_t max) {
    if (max == 0 || !CanSplice()) return -1;
    for (;;) {
        const WaitResult why = Wait(false, g_readTimeout.load(std::memory_order_relaxed));
        if (why != WaitResult::Ready) return -1;
        // Without SPLICE_F_NONBLOCK a full pipe would block the call, out of reach of the limit
        // and the abort flag; the wait above watches only the socket.
        const ssize_t r = ::splice(fd_, nullptr, pipeIn, nullptr, max, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (r > 0) {
            CountReceived(static_cast<uint64_t>(r));
            return r;
        }
        if (r == 0) {
            peerClosed_ = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (WouldBlock(errno)) {
            // The socket showed data, so the pipe is what refused.
            pollfd p{fd_, POLLIN, 0};
            // EAGAIN looks the same from either end, so a poll of zero length tells them apart.
            // Still readable means the caller has to empty the pipe first; waiting again would
            // return at once and spin. Not readable means a false alarm, and the wait starts over.
            if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) return kPipeFull;
            continue;
        }
        return -1;
    }
}

bool CTimedSocket::TlsResumed() const { return tls_ && tls_->Resumed(); }

bool CTimedSocket::DataPending() const { return bufPos_ < bufEnd_ || (tls_ && tls_->HasBuffered()); }

// Looks without sleeping. A close by the peer also shows as readable, so true does not promise
// bytes; and under TLS the bytes may be part of a record, for which a read still waits.
bool CTimedSocket::DataWaiting() {
    if (DataPending()) return true;
    if (fd_ < 0 || Aborted()) return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int64_t CTimedSocket::SendAll(const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    size_t sent = 0;
    bool forWrite = true;  // a TLS send may need to read first
    while (sent < n) {
        const uint32_t timeout = (forWrite ? g_writeTimeout : g_readTimeout).load(std::memory_order_relaxed);
        if (Wait(forWrite, timeout) != WaitResult::Ready) return -1;
        if (tls_) {
            const int64_t r = tls_->Write(p + sent, n - sent);
            if (r == kTlsWantRead || r == kTlsWantWrite) {
                // `sent` has not moved, so the next turn offers the session the same bytes once
                // the socket is ready in the direction it asked for.
                forWrite = r == kTlsWantWrite;
                continue;
            }
            if (r <= 0) return -1;
            sent += static_cast<size_t>(r);
            forWrite = true;
            continue;
        }
        // With MSG_NOSIGNAL a connection closed by the peer gives an error here instead of
        // SIGPIPE, which by default ends the process.
        const ssize_t r = ::send(fd_, p + sent, n - sent, MSG_NOSIGNAL);
        if (r < 0) {
            if (WouldBlock(errno) || errno == EINTR) continue;
            return -1;
        }
        // send may take only part: of 5000 bytes with 3000 taken, the next turn offers the other
        // 2000 after a wait with a fresh limit. The limit therefore bounds each stall, not the
        // time of the transfer.
        sent += static_cast<size_t>(r);
    }
    if (counting) g_totalSent.fetch_add(n, std::memory_order_relaxed);
    return static_cast<int64_t>(n);
}

}  // namespace qb
