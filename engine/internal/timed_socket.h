#pragma once
#include "engine/internal/engine_only.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qb {

class TlsStream;
enum class TlsFailure;
struct SocketAddress;

// Why the last Connect failed.
enum class ConnectFailure { None, NoSocket, NoSuchName, LookupFailed, Refused, TimedOut, Aborted };

// A TCP connection for one worker thread: non-blocking, every wait limited by the process-wide
// time-outs (socket_totals.h) and ended at once by Abort(), line reads served from a read-ahead
// buffer that every other read drains first, and the byte totals counted while `counting` is
// set. After StartTls every read and send goes through TLS. Results: true/false, or a byte count
// with -1 for failure.
class CTimedSocket {
public:
    CTimedSocket();
    // Closes a socket still open.
    virtual ~CTimedSocket();
    CTimedSocket(const CTimedSocket&) = delete;
    CTimedSocket& operator=(const CTimedSocket&) = delete;

    // A TCP socket bound to any local address and port, non-blocking; an open one is closed first.
    bool Create();
    void Close();
    // Closes with a reset instead of the closing handshake, so the connection leaves no socket
    // waiting out TIME-WAIT; what is still unsent is dropped. For a connection whose exchange is
    // over: a job opens one per piece and per takeover, thousands a minute when connections are
    // slow, and every one left waiting holds a local port.
    void CloseAtOnce();
    bool IsOpen() const { return fd_ >= 0; }
    // The open connection of `from` (its TLS session and the bytes of its read-ahead) becomes
    // this object's, and `from` is left closed. Neither may be in use by another thread.
    void TakeConnection(CTimedSocket& from);

    // host is a dotted address, an IPv6 address (bare or in URL brackets) or a name, whose IPv6
    // and IPv4 addresses are raced (happy_eyeballs.h); the connection that wins replaces the
    // socket Create() made, of whichever family it is. The lookup of a name is one more wait:
    // limited by the connect time-out and ended by Abort(); so is the race. Needs Create() first.
    bool Connect(const std::string& host, uint16_t port);
    ConnectFailure LastConnectFailure() const { return connectFailure_; }
    // A socket of the family of `other`'s connection (IPv4 when it has none), as Create() makes:
    // the listening side of an FTP active-mode transfer must match its control connection.
    bool CreateLike(const CTimedSocket& other);
    bool Listen(int backlog);
    // Waits (ACCEPTOUT) for one connection and gives it to `target`, which must not be open.
    bool Accept(CTimedSocket& target);
    // Waits up to timeoutMs until `a` or `b` has something to read (on a listening socket: a
    // connection to accept), for a peer that may answer on either first. 0 for a, 1 for b, -1
    // when the time runs out, either is aborted or a wait fails.
    static int WaitReadable(CTimedSocket& a, CTimedSocket& b, uint32_t timeoutMs);
    // Acknowledges what arrives next at once instead of after the usual delay: a server that
    // sends a response's head and a short body in two writes holds the body back until the head
    // is acknowledged, which on a kept connection costs the delay on every short piece.
    void AckPromptly();
    bool LocalPort(uint16_t& port) const;
    // The local IPv4 address as "a,b,c,d", the form of the FTP PORT command; false over IPv6.
    bool LocalAddress(std::string& text) const;
    // The local and the peer's address (port included); false when there is none.
    bool LocalEndpoint(SocketAddress& out) const;
    bool PeerEndpoint(SocketAddress& out) const;
    // The peer's address as text: dotted, or IPv6 without brackets.
    bool PeerAddress(std::string& text) const;
    // The peer ended the stream in order (a receive gave 0) since the socket was connected.
    bool PeerClosed() const { return peerClosed_; }

    // TLS client session on the connected socket; the certificate is checked against hostName
    // unless `verify` is false. On failure the connection is closed (nothing may go out in the
    // clear) and *failure names the cause.
    bool StartTls(const std::string& hostName, bool verify, TlsFailure* failure);
    bool TlsActive() const { return tls_ != nullptr; }
    bool TlsResumed() const;

    // One line, "\n" included, into `out`; returns its length. -1 on failure; kLineTooLong for a
    // line longer than maxLen bytes (the bytes read so far are then dropped).
    static constexpr int64_t kLineTooLong = -3;
    int64_t ReadLine(std::string& out, size_t maxLen);
    // Exactly n bytes, or -1.
    int64_t ReadExactly(void* dest, size_t n);
    // Up to n bytes: fewer when a wait times out, a receive fails or the peer closes after some
    // bytes arrived; -1 when none arrived or the wait was aborted. A short result is not counted
    // in the totals.
    int64_t ReadSome(void* dest, size_t n);
    // What one wait and one receive deliver (buffered bytes first, without a wait): >0 bytes,
    // 0 when the peer closed, -1 on failure, time-out or abort.
    int64_t ReadAvailable(void* dest, size_t max);
    // The last ReadAvailable failed because nothing came within READOUT (not a reset or an abort).
    bool TimedOut() const { return timedOut_; }
    // For a plain connection: what one wait and one splice move from the socket into the pipe
    // whose write end is `pipeIn`, at most `max` bytes: >0 bytes, 0 when the peer closed, -1 on
    // failure, time-out or abort, kPipeFull when the pipe takes no more (its slots can fill
    // before its bytes do). Only while CanSplice().
    static constexpr int64_t kPipeFull = -2;
    int64_t SpliceAvailable(int pipeIn, size_t max);
    // No TLS and no bytes waiting in the read-ahead: the socket's next bytes are the stream's.
    bool CanSplice() const { return fd_ >= 0 && !tls_ && bufPos_ == bufEnd_; }
    // Bytes waiting in the read-ahead buffer.
    size_t Buffered() const { return bufEnd_ - bufPos_; }
    // True when received bytes wait in this object or its TLS session, so a read needs no new
    // data from the network.
    bool DataPending() const;
    // DataPending, or received bytes already wait at the socket itself (no wait).
    bool DataWaiting();
    // All n bytes, or -1.
    int64_t SendAll(const void* data, size_t n);
    int64_t SendAll(const std::string& text) { return SendAll(text.data(), text.size()); }

    // Ends any wait of this object at once and fails every later one until ClearAbort().
    // Callable from any thread.
    void Abort();
    void ClearAbort();
    bool Aborted() const { return abortFlag.load(std::memory_order_relaxed); }

    // Setting this from another thread also fails the waits, within one 100 ms slice.
    std::atomic<bool> abortFlag{false};
    // While set, delivered and sent bytes are added to the process-wide totals.
    bool counting = true;

private:
    enum class WaitResult { Ready, TimedOut, Aborted, Failed };
    WaitResult Wait(bool forWrite, uint32_t timeoutMs);
    WaitResult WaitForSocket(bool forWrite, uint32_t timeoutMs);
    // The wait itself: until `fd` shows `events`, the time-out passes or an abort.
    WaitResult WaitForFd(int fd, short events, uint32_t timeoutMs);
    bool Open(int family);
    // The addresses to race for `host`: the address itself, or the lookup's answer in order.
    bool AddressesOf(const std::string& host, std::vector<SocketAddress>& out);
    int64_t ReceiveTls(void* dest, size_t n, WaitResult& why);
    // One receive after a wait; >0, 0 (peer closed) or -1 with `why` telling what ended it.
    int64_t ReceiveOnce(void* dest, size_t n, WaitResult& why);
    size_t DrainBuffer(void* dest, size_t n);
    void CountReceived(uint64_t n) const;

    static constexpr size_t kBufferSize = 4096;
    int fd_ = -1;
    int wakeFd_ = -1;  // eventfd signalled by Abort()
    ConnectFailure connectFailure_ = ConnectFailure::None;
    bool peerClosed_ = false;
    bool timedOut_ = false;  // the last ReadAvailable waited past READOUT
    size_t bufPos_ = 0;
    size_t bufEnd_ = 0;
    char buffer_[kBufferSize];
    std::unique_ptr<TlsStream> tls_;
};

}  // namespace qb
