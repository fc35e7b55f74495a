#pragma once
#include "engine/internal/engine_only.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The TLS layer under CTimedSocket: a client session over a connected non-blocking socket. It
// never waits itself; it says which way the socket must become ready and the socket's waits
// (time-outs, abort) do the waiting.

typedef struct ssl_st SSL;

namespace qb {

// Certificates of this file (PEM) are trusted besides the system's trust store, for every TLS
// session started after the call. An empty path trusts only the system store.
void SetExtraCaFile(const std::string& path);

// Why no TLS session came about. The certificate kinds say the server's certificate was refused,
// and will be again; the others are failures of the exchange.
enum class TlsFailure {
    HandshakeFailed,
    TimedOut,
    Expired,
    NotYetValid,
    NotTrusted,
    WrongHost,
    Rejected,
};

inline bool IsCertificateFailure(TlsFailure f) { return f != TlsFailure::HandshakeFailed && f != TlsFailure::TimedOut; }

// The string-table id of a failure's words (the certificate kinds follow "Error: Certificate
// verification failed: ").
uint32_t TlsFailureTextId(TlsFailure f);

// Ids of those words.
inline constexpr uint32_t kIdsTlsExpired = 60150;
inline constexpr uint32_t kIdsTlsNotTrusted = 60151;
inline constexpr uint32_t kIdsTlsWrongHost = 60152;
inline constexpr uint32_t kIdsTlsNotYetValid = 60153;
inline constexpr uint32_t kIdsTlsRejected = 60154;
inline constexpr uint32_t kIdsTlsHandshakeFailed = 60155;
inline constexpr uint32_t kIdsTlsTimedOut = 60156;

// Results of TlsStream's steps besides a byte count (>0), 0 (the peer closed) and -1 (failed).
inline constexpr int64_t kTlsWantRead = -2;
inline constexpr int64_t kTlsWantWrite = -3;

class TlsStream {
public:
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // A session for `fd` that will verify the certificate against hostName when `verify` is set.
    // nullptr when no session could be made; *failure then says why.
    static std::unique_ptr<TlsStream> Begin(int fd, const std::string& hostName, bool verify, TlsFailure* failure);

    // One step of the handshake: 1 done, kTlsWantRead / kTlsWantWrite, or -1 failed (then
    // Failure() names the cause).
    int64_t Handshake();
    TlsFailure Failure() const;

    int64_t Read(void* dest, size_t n);
    int64_t Write(const void* data, size_t n);
    // Decrypted bytes held inside the session: a read needs no wait for them.
    bool HasPending() const;
    // Received bytes held by the session, decrypted or not yet (read-ahead).
    bool HasBuffered() const;
    // The handshake resumed an earlier session instead of a full exchange.
    bool Resumed() const;
    // Sends the closing alert once, without waiting.
    void Shutdown();

private:
    TlsStream() = default;
    int64_t Classify(int ret);

    SSL* ssl_ = nullptr;
    bool failed_ = false;
    bool connected_ = false;
    long verifyResult_ = 0;
    std::string sessionKey_;  // which resumable sessions this one may use and make
};

}  // namespace qb
