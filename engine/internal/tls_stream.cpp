#include "engine/internal/tls_stream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>


namespace qb {
namespace {

std::mutex g_ctxMutex;
SSL_CTX* g_ctx = nullptr;  // one reference held here; every session holds its own
std::string g_extraCaFile;

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a closed peer; this
// one sends with MSG_NOSIGNAL like the plain socket does.
int BioWrite(BIO* bio, const char* data, int n) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t r;
    do {
        r = ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
    return static_cast<int>(r);
}

int BioRead(BIO* bio, char* dest, int n) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t r;
    do {
        r = ::recv(fd, dest, static_cast<size_t>(n), 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    return static_cast<int>(r);
}

long BioCtrl(BIO*, int cmd, long, void*) {
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketBioMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qb socket");
        if (m) {
            BIO_meth_set_write(m, BioWrite);
            BIO_meth_set_read(m, BioRead);
            BIO_meth_set_ctrl(m, BioCtrl);
            BIO_meth_set_create(m, BioCreate);
        }
        return m;
    }();
    return method;
}

// The shared context, made on first use and again after the extra CA file changed. Returns a
// new reference.
// Sessions to resume, by server and verification mode: a job's many connections to one server then
// skip the full handshake after the first. A session made without checking the certificate is never
// offered to a connection that checks it.
std::mutex g_sessionMutex;
std::map<std::string, SSL_SESSION*> g_sessions;
int g_sessionKeyIndex = -1;

// Called by the session when the server hands out a session (a TLS 1.3 ticket arrives after the
// handshake); keeps it for the next connection to the same server.
int OnNewSession(SSL* ssl, SSL_SESSION* session) {
    auto* key = static_cast<const std::string*>(SSL_get_ex_data(ssl, g_sessionKeyIndex));
    if (!key) return 0;
    std::lock_guard<std::mutex> lock(g_sessionMutex);
    SSL_SESSION*& slot = g_sessions[*key];
    if (slot) SSL_SESSION_free(slot);
    slot = session;
    return 1;  // the reference is ours now
}

void ForgetSessions() {
    std::lock_guard<std::mutex> lock(g_sessionMutex);
    for (auto& [key, session] : g_sessions) SSL_SESSION_free(session);
    g_sessions.clear();
}

std::string SessionKey(int fd, const std::string& host, bool verify) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    unsigned port = 0;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
        port = ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(peer).sin6_port
                                                : reinterpret_cast<sockaddr_in&>(peer).sin_port);
    return host + "|" + std::to_string(port) + (verify ? "|verify" : "|any");
}

// The cached sessions and the shared context, given back at exit. Registered after the library's
// own clean-up (which its first context registers), so it runs before that.
void FreeAtExit() {
    ForgetSessions();
    std::lock_guard<std::mutex> lock(g_ctxMutex);
    if (g_ctx) {
        SSL_CTX_free(g_ctx);
        g_ctx = nullptr;
    }
}

SSL_CTX* AcquireContext() {
    std::lock_guard<std::mutex> lock(g_ctxMutex);
    if (!g_ctx) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) return nullptr;
        static const bool freedAtExit = std::atexit(FreeAtExit) == 0;
        (void)freedAtExit;
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(ctx);
        if (!g_extraCaFile.empty()) SSL_CTX_load_verify_locations(ctx, g_extraCaFile.c_str(), nullptr);
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // The library's own order puts AES-256 first. Offered first, AES-128-GCM (as browsers
        // offer it) is what a server that honours the client's order picks: the same protection
        // for a download, with four fewer rounds of AES on every byte. The rest stay offered.
        SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
        SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:DEFAULT");
        // A server that closes without the closing alert ends a body of unannounced length the
        // way a plain connection does.
        SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
        // Each receive reads what has arrived, up to a record and a little, instead of a header and
        // then a body. The read buffer stays at its default size, a record's: before every record
        // the session moves what follows it in the buffer to the front, which with a buffer of
        // several records copied each byte once or twice more.
        SSL_CTX_set_read_ahead(ctx, 1);
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(ctx, OnNewSession);
        if (g_sessionKeyIndex < 0) g_sessionKeyIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        ERR_clear_error();
        g_ctx = ctx;
    }
    SSL_CTX_up_ref(g_ctx);
    return g_ctx;
}

bool IsIpLiteral(const std::string& host) {
    in_addr a{};
    in6_addr a6{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

}  // namespace

void SetExtraCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_ctxMutex);
    g_extraCaFile = path;
    ForgetSessions();
    if (g_ctx) {
        SSL_CTX_free(g_ctx);
        g_ctx = nullptr;
    }
}

TlsStream::~TlsStream() {
    if (ssl_) SSL_free(ssl_);
}

std::unique_ptr<TlsStream> TlsStream::Begin(int fd, const std::string& hostName, bool verify, TlsFailure* failure) {
    auto fail = [&]() -> std::unique_ptr<TlsStream> {
        ERR_clear_error();
        if (failure) *failure = TlsFailure::HandshakeFailed;
        return nullptr;
    };
    BIO_METHOD* method = SocketBioMethod();
    SSL_CTX* ctx = AcquireContext();
    if (!method || !ctx) {
        if (ctx) SSL_CTX_free(ctx);
        return fail();
    }
    std::unique_ptr<TlsStream> s(new TlsStream);
    s->ssl_ = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session keeps its own reference
    if (!s->ssl_) return fail();

    BIO* bio = BIO_new(method);
    if (!bio) return fail();
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    SSL_set_bio(s->ssl_, bio, bio);

    if (hostName.empty()) return fail();
    const bool ipLiteral = IsIpLiteral(hostName);
    // Server names only: an address is never sent as a name.
    if (!ipLiteral && SSL_set_tlsext_host_name(s->ssl_, hostName.c_str()) != 1) return fail();
    if (verify) {
        X509_VERIFY_PARAM* param = SSL_get0_param(s->ssl_);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        const int ok = ipLiteral ? X509_VERIFY_PARAM_set1_ip_asc(param, hostName.c_str())
                                 : X509_VERIFY_PARAM_set1_host(param, hostName.c_str(), hostName.size());
        if (ok != 1) return fail();
        SSL_set_verify(s->ssl_, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_set_verify(s->ssl_, SSL_VERIFY_NONE, nullptr);
    }
    s->sessionKey_ = SessionKey(fd, hostName, verify);
    SSL_set_ex_data(s->ssl_, g_sessionKeyIndex, &s->sessionKey_);
    {
        std::lock_guard<std::mutex> lock(g_sessionMutex);
        auto it = g_sessions.find(s->sessionKey_);
        if (it != g_sessions.end()) SSL_set_session(s->ssl_, it->second);
    }
    SSL_set_connect_state(s->ssl_);
    return s;
}

int64_t TlsStream::Classify(int ret) {
    const int err = SSL_get_error(ssl_, ret);
    switch (err) {
    case SSL_ERROR_WANT_READ:
        return kTlsWantRead;
    case SSL_ERROR_WANT_WRITE:
        return kTlsWantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    default:
        // Errors of the session (and of the socket under it) are final; no closing alert may
        // follow a fatal one.
        failed_ = true;
        ERR_clear_error();
        return -1;
    }
}

int64_t TlsStream::Handshake() {
    if (failed_) return -1;
    ERR_clear_error();
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) {
        connected_ = true;
        return 1;
    }
    const int64_t c = Classify(r);
    if (c == kTlsWantRead || c == kTlsWantWrite) return c;
    failed_ = true;
    verifyResult_ = SSL_get_verify_result(ssl_);
    return -1;
}

TlsFailure TlsStream::Failure() const {
    switch (verifyResult_) {
    case X509_V_OK:
        return TlsFailure::HandshakeFailed;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return TlsFailure::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TlsFailure::NotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return TlsFailure::NotTrusted;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TlsFailure::WrongHost;
    default:
        return TlsFailure::Rejected;
    }
}

uint32_t TlsFailureTextId(TlsFailure f) {
    switch (f) {
    case TlsFailure::TimedOut: return kIdsTlsTimedOut;
    case TlsFailure::Expired: return kIdsTlsExpired;
    case TlsFailure::NotYetValid: return kIdsTlsNotYetValid;
    case TlsFailure::NotTrusted: return kIdsTlsNotTrusted;
    case TlsFailure::WrongHost: return kIdsTlsWrongHost;
    case TlsFailure::Rejected: return kIdsTlsRejected;
    case TlsFailure::HandshakeFailed: break;
    }
    return kIdsTlsHandshakeFailed;
}

int64_t TlsStream::Read(void* dest, size_t n) {
    if (failed_ || !connected_) return -1;
    ERR_clear_error();
    size_t got = 0;
    const int r = SSL_read_ex(ssl_, dest, n, &got);
    if (r == 1) return static_cast<int64_t>(got);
    return Classify(0);
}

int64_t TlsStream::Write(const void* data, size_t n) {
    if (failed_ || !connected_) return -1;
    ERR_clear_error();
    size_t sent = 0;
    const int r = SSL_write_ex(ssl_, data, n, &sent);
    if (r == 1) return static_cast<int64_t>(sent);
    const int64_t c = Classify(0);
    return c == 0 ? -1 : c;  // a closed session cannot take bytes
}

bool TlsStream::HasPending() const {
    return ssl_ && SSL_pending(ssl_) > 0;
}

bool TlsStream::Resumed() const { return ssl_ && SSL_session_reused(ssl_) == 1; }

bool TlsStream::HasBuffered() const { return ssl_ && SSL_has_pending(ssl_) == 1; }

void TlsStream::Shutdown() {
    if (!ssl_ || failed_ || !connected_) return;
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

}  // namespace qb
