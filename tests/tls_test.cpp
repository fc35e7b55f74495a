/*
 * Checks the client's TLS socket against an OpenSSL server on a loopback port. The fixture makes
 * certificates once for the suite, and the tests start servers whose own thread takes connections
 * one after another. The client connects, starts TLS and, where the session is accepted, runs a
 * scripted exchange in which the server holds back most of the body until asked. The server name
 * and request that the server saw go back to the test under a mutex. Time-outs and the trusted CA
 * file are set outside any one socket, so the fixture resets them after each test.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/internal/socket_totals.h"
#include "engine/internal/timed_socket.h"
#include "engine/internal/tls_stream.h"
#include "fixture.h"
#include "resources/string_table.h"
#include "tls_certs.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Server and client each compute the same 204800 bytes, so nothing has to be shared between them.
// Only bits 5 to 12 of the product survive, so the pattern repeats every 8192 bytes: byte 1 is
// 7919 >> 5 = 247. A block of 5000 bytes lost or repeated therefore shows in the comparison.
std::string Body() {
    std::string b(200 * 1024, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7919) >> 5);
    return b;
}

// A TLS server on 127.0.0.1 serving one connection at a time: after the handshake it reads a
// request up to its blank line and answers with a status line, two headers and Body(). A silent
// server accepts connections and never answers, not even the handshake.
class TlsTestServer {
public:
    TlsTestServer(const std::string& cert, const std::string& key, int maxVersion = 0, bool silent = false)
        : silent_(silent) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
            ADD_FAILURE() << "the test server cannot load " << cert;
        // A maxVersion of 0 leaves the library's own limit in place.
        if (maxVersion) SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        SSL_CTX_set_tlsext_servername_callback(ctx_, &TlsTestServer::OnServerName);
        SSL_CTX_set_tlsext_servername_arg(ctx_, this);

        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the kernel picks a free one; getsockname then reads it back into
        // the same structure for port().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listenFd_, 8) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
        port_ = ntohs(a.sin_port);
        // Started last, because Run uses the context and the listening socket as soon as it
        // begins. The socket already listens, so a client may connect before the thread reaches
        // accept.
        thread_ = std::thread([this] { Run(); });
    }
    ~TlsTestServer() {
        // The thread still uses the socket and the context until it ends, so the join must come
        // before both are released. An idle thread sees the flag within about 20 ms; one inside
        // Serve finishes that connection first.
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
        SSL_CTX_free(ctx_);
    }
    uint16_t port() const { return port_; }
    int handshakes() const { return handshakes_.load(); }
    std::string serverName() {
        std::lock_guard<std::mutex> lock(mutex_);
        return serverName_;
    }
    std::string request() {
        std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }

private:
    // Runs on the server's thread during the handshake, with the pointer the constructor
    // registered. A client that sends no name is recorded as an empty string, and the handshake
    // goes on whatever the name is.
    static int OnServerName(SSL* ssl, int*, void* arg) {
        auto* self = static_cast<TlsTestServer*>(arg);
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->serverName_ = name ? name : "";
        return SSL_TLSEXT_ERR_OK;
    }

    // Waits in steps of 20 ms so that stop_ is noticed without anything having to wake the thread.
    // A hang-up also counts as readable; the accept or recv that follows then reports it.
    bool WaitReadable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    void Run() {
        // A client that hangs up makes our writes raise SIGPIPE; it stays pending on this thread.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        // The mask covers this thread alone, so it hides no SIGPIPE that the client's own sends
        // might raise on the test's threads.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        while (WaitReadable(listenFd_)) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            if (silent_) {
                char c;
                // Drops what the client sends and keeps the connection open until the client
                // closes it or the server stops. Closing early would give the client an end of
                // stream instead of the silence the test needs.
                while (WaitReadable(fd) && ::recv(fd, &c, 1, 0) > 0) {
                }
            } else {
                Serve(fd);
            }
            ::close(fd);
        }
    }

    void Serve(int fd) {
        // Serve does not look at stop_, so these limits of 5 seconds on a blocked receive or send
        // keep a stalled client from holding up the destructor's join for good.
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            ++handshakes_;
            std::string req;
            char buf[1024];
            while (req.find("\r\n\r\n") == std::string::npos) {
                const int r = SSL_read(ssl, buf, sizeof(buf));
                if (r <= 0) break;
                req.append(buf, static_cast<size_t>(r));
            }
            {
                // Stored before the answer is written, so a test that has read the answer finds
                // the full request here.
                std::lock_guard<std::mutex> lock(mutex_);
                request_ = req;
            }
            // The head and the first 5000 bytes of the body travel in one record, larger than the
            // client's line buffer; the rest follows only when the client asks for it, so the
            // client must find the record's tail inside the session, not on the socket.
            const std::string body = Body();
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nX-Mixed: yes\r\n\r\n" + body.substr(0, 5000);
            // The head is 17 + 24 + 14 + 2 = 57 bytes, so this write is 5057 bytes and fits the
            // 16384 that one TLS record may carry.
            if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) == static_cast<int>(head.size())) {
                std::string next;
                while (next.find("\n") == std::string::npos) {
                    // One byte at a time, so that nothing after the line end is taken from the
                    // session.
                    const int r = SSL_read(ssl, buf, 1);
                    if (r <= 0) break;
                    next.append(buf, 1);
                }
                size_t done = 5000;
                // Only the exact line releases the rest: 199800 bytes in 39 writes of 5000 and a
                // last one of 4800. Any other line, or a failed read, goes straight to the
                // shutdown.
                while (next == "next\r\n" && done < body.size()) {
                    const int w = SSL_write(ssl, body.data() + done,
                                            static_cast<int>(std::min<size_t>(body.size() - done, 5000)));
                    if (w <= 0) break;
                    done += static_cast<size_t>(w);
                }
            }
            // Sends the closing alert, which the client's last read must see as a clean end. It
            // belongs inside the branch for a finished handshake, since there is no session to
            // close otherwise.
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        // OpenSSL keeps its error queue per thread, and a refused handshake leaves entries in it.
        // They are dropped before this thread serves the next connection.
        ERR_clear_error();
    }

    SSL_CTX* ctx_ = nullptr;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    bool silent_;
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakes_{0};
    // Guards serverName_ and request_, which the server's thread writes and the test's thread
    // reads.
    std::mutex mutex_;
    std::string serverName_;
    std::string request_;
    std::thread thread_;
};

class TlsTest : public ::testing::Test {
protected:
    // Runs openssl once for the suite, not for each test. A failure is only recorded in the result
    // here; SetUp reports it for each test. The certificate paths point into the sandbox, so it
    // has to last as long as they are used.
    static void SetUpTestSuite() {
        sandbox_ = new test::Sandbox;
        certs_ = new test::TestCertificates(test::MakeTestCertificates(sandbox_->path()));
    }
    static void TearDownTestSuite() {
        delete certs_;
        delete sandbox_;
        certs_ = nullptr;
        sandbox_ = nullptr;
    }
    void SetUp() override {
        // A read that waits on the socket for bytes the session already holds would stall.
        SetSocketTimeouts(60000, 5000, 60000, 60000);
        // Both macros return from SetUp, and GoogleTest then leaves out the test's body. A machine
        // that cannot make the certificates skips the tests, while CI counts the same problem as a
        // failure.
        if (!certs_->ok) {
            if (test::RunningInCi()) GTEST_FAIL() << certs_->error;
            GTEST_SKIP() << certs_->error;
        }
        SetExtraCaFile(certs_->caCert);
    }
    // Tests change these settings themselves: one swaps the CA file for each case, another lowers
    // the second time-out to 300 ms. Without the reset, later tests in the same process would
    // inherit that.
    void TearDown() override {
        SetExtraCaFile("");
        SetSocketTimeouts(60000, 60000, 60000, 60000);
    }
    const test::TestCertificates& certs() const { return *certs_; }

    // Sends a request and reads the answer with line, exact, some and available reads mixed.
    static void ExchangeRequest(CTimedSocket& s) {
        // A failed ASSERT leaves only this function; the caller still goes on to its own checks.
        const std::string request = "GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n";
        ASSERT_EQ(s.SendAll(request), static_cast<int64_t>(request.size()));
        std::string line;
        // The count includes the line end: 15 characters and CR LF make 17.
        ASSERT_EQ(s.ReadLine(line, 1024), 17);
        EXPECT_EQ(line, "HTTP/1.1 200 OK\r\n");
        ASSERT_GT(s.ReadLine(line, 1024), 0);
        EXPECT_EQ(line, "Content-Length: " + std::to_string(Body().size()) + "\r\n");
        ASSERT_GT(s.ReadLine(line, 1024), 0);
        EXPECT_EQ(line, "X-Mixed: yes\r\n");
        ASSERT_EQ(s.ReadLine(line, 1024), 2);
        std::string got(Body().size(), '\0');
        // Takes the rest of the first record before "next" is sent. Until then the server has
        // written nothing more, so these bytes can only come from what the session has already
        // decrypted.
        ASSERT_EQ(s.ReadExactly(got.data(), 5000), 5000);
        ASSERT_EQ(s.SendAll("next\r\n", 6), 6);
        // Stops inside a record of 5000 and leaves 2000 bytes behind. The read of 40000 after it
        // must use those, then seven whole records and 3000 bytes of another, and still return the
        // full count.
        ASSERT_EQ(s.ReadExactly(got.data() + 5000, 3000), 3000);
        ASSERT_EQ(s.ReadSome(got.data() + 8000, 40000), 40000);
        size_t have = 48000;
        for (;;) {
            const int64_t r = s.ReadAvailable(got.data() + have, got.size() - have);
            ASSERT_GE(r, 0);
            if (r == 0) break;
            have += static_cast<size_t>(r);
            // With the buffer full, a further read would have no room and prove nothing, so a
            // separate byte is used to ask for the end.
            if (have == got.size()) {
                char extra;
                EXPECT_EQ(s.ReadAvailable(&extra, 1), 0) << "the closing alert reads as the end";
                break;
            }
        }
        EXPECT_EQ(have, got.size());
        EXPECT_TRUE(got == Body());
    }

    static test::Sandbox* sandbox_;
    static test::TestCertificates* certs_;
};

test::Sandbox* TlsTest::sandbox_ = nullptr;
test::TestCertificates* TlsTest::certs_ = nullptr;

TEST_F(TlsTest, VerifiedSessionCarriesMixedLineAndBlockReads) {
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        for (const char* host : {"127.0.0.1", "localhost"}) {
            SCOPED_TRACE(std::string(version == TLS1_2_VERSION ? "TLS 1.2 " : "TLS 1.3 ") + host);
            // The version is the highest the server will speak, so the first round is held to TLS
            // 1.2. The certificate names both hosts, so both must pass verification.
            TlsTestServer server(certs().validCert, certs().serverKey, version);
            CTimedSocket s;
            ASSERT_TRUE(s.Create());
            ASSERT_TRUE(s.Connect(host, server.port()));
            TlsFailure failure{};
            ASSERT_TRUE(s.StartTls(host, true, &failure)) << LoadString(TlsFailureTextId(failure));
            EXPECT_TRUE(s.TlsActive());
            // The totals are not kept per socket, so the test compares differences, starting after
            // the handshake.
            const uint64_t sent0 = TotalSent(), received0 = TotalReceived();
            ExchangeRequest(s);
            // The totals count what the session carries, not the records on the wire.
            const std::string request = "GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n";
            // The request is 36 bytes and "next" with its line end 6, so 42 in all. The receiving
            // side is 17 + 24 + 14 + 2 + 204800 = 204857.
            EXPECT_EQ(TotalSent() - sent0, request.size() + 6);
            EXPECT_EQ(TotalReceived() - received0,
                      17 + ("Content-Length: " + std::to_string(Body().size()) + "\r\n").size() + 14 + 2 +
                          Body().size());
            EXPECT_EQ(server.request(), request);
            // A name goes out as the server name; an address does not.
            EXPECT_EQ(server.serverName(), std::string(host) == "localhost" ? "localhost" : "");
            // The server has gone: sends fail, and raise no SIGPIPE.
            const std::string chunk(64 * 1024, 'x');
            int64_t r = 0;
            // The first sends may still succeed, because the kernel accepts data before it learns
            // that the peer has closed. Up to 200 rounds with a pause of 5 ms give the failure at
            // least a second to arrive.
            for (int i = 0; i < 200 && r >= 0; ++i) {
                r = s.SendAll(chunk);
                std::this_thread::sleep_for(5ms);
            }
            EXPECT_EQ(r, -1);
            s.Close();
        }
    }
}

TEST_F(TlsTest, FailureReasonsAndAcceptingWithoutVerification) {
    struct Case {
        const char* what;
        std::string cert;
        const char* host;
        bool trustTestCa;
        TlsFailure failure;
        const char* reason;
    };
    // Each case has one thing wrong and the rest right, so the reason reported is unambiguous. The
    // expired certificate has the right names and a trusted CA, for instance, and the unknown CA
    // signed a certificate whose names and dates are good.
    const Case cases[] = {
        {"expired", certs().expiredCert, "127.0.0.1", true, TlsFailure::Expired, "certificate has expired"},
        {"self-signed", certs().selfSignedCert, "localhost", true, TlsFailure::NotTrusted, "not trusted"},
        {"unknown CA", certs().validCert, "127.0.0.1", false, TlsFailure::NotTrusted, "not trusted"},
        {"wrong address", certs().wrongHostCert, "127.0.0.1", true, TlsFailure::WrongHost, "wrong host name"},
        {"wrong name", certs().validCert, "other.example", true, TlsFailure::WrongHost, "wrong host name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetExtraCaFile(c.trustTestCa ? certs().caCert : "");
        TlsTestServer server(c.cert, certs().serverKey);
        {
            CTimedSocket s;
            ASSERT_TRUE(s.Create());
            // The connection goes to the loopback address in each case; c.host is only the name to
            // verify. That way "other.example" needs no lookup.
            ASSERT_TRUE(s.Connect("127.0.0.1", server.port()));
            TlsFailure failure{};
            EXPECT_FALSE(s.StartTls(c.host, true, &failure));
            EXPECT_EQ(failure, c.failure);
            EXPECT_TRUE(IsCertificateFailure(failure));
            EXPECT_EQ(LoadString(TlsFailureTextId(failure)), c.reason);
            EXPECT_FALSE(s.TlsActive());
            // A refused session closes the connection: nothing can go out in the clear.
            EXPECT_FALSE(s.IsOpen());
            EXPECT_EQ(s.SendAll("GET / HTTP/1.1\r\n\r\n", 18), -1);
        }
        {
            CTimedSocket s;
            ASSERT_TRUE(s.Create());
            ASSERT_TRUE(s.Connect("127.0.0.1", server.port()));
            TlsFailure failure{};
            // The same server, certificate and host as above, with verification off. Success here
            // shows that the refusal came from the check and not from the connection.
            ASSERT_TRUE(s.StartTls(c.host, false, &failure)) << LoadString(TlsFailureTextId(failure));
            ExchangeRequest(s);
        }
    }
}

TEST_F(TlsTest, AbortAndTimeOutEndAHandshakeThatGetsNoAnswer) {
    TlsTestServer server(certs().validCert, certs().serverKey, 0, /*silent=*/true);
    {
        CTimedSocket s;
        ASSERT_TRUE(s.Create());
        ASSERT_TRUE(s.Connect("127.0.0.1", server.port()));
        std::atomic<bool> started{false};
        // Starts as true so that only a StartTls that returned false can satisfy the check. Like
        // ended, it is a plain variable, read only after the join.
        bool result = true;
        Clock::time_point ended;
        std::thread t([&] {
            started = true;
            TlsFailure failure{};
            result = s.StartTls("127.0.0.1", true, &failure);
            ended = Clock::now();
        });
        ASSERT_TRUE(test::waitFor([&] { return started.load(); }, 5s));
        // The flag is set just before StartTls is called, so this pause gives the handshake time
        // to be waiting when Abort comes.
        std::this_thread::sleep_for(200ms);
        const auto aborted = Clock::now();
        s.Abort();
        t.join();
        EXPECT_FALSE(result);
        // SetUp allows 5000 ms for this wait, of which only about 200 have passed, so an end
        // within a second must come from Abort and not from the time-out.
        EXPECT_LT(ended - aborted, 1s);
    }
    {
        // The second value limits the wait for the handshake's answer; 300 ms keeps the test
        // short.
        SetSocketTimeouts(60000, 300, 60000, 60000);
        CTimedSocket s;
        ASSERT_TRUE(s.Create());
        ASSERT_TRUE(s.Connect("127.0.0.1", server.port()));
        TlsFailure failure{};
        EXPECT_FALSE(s.StartTls("127.0.0.1", true, &failure));
        EXPECT_EQ(failure, TlsFailure::TimedOut);
        // A slow server is no refused certificate: the job may try again.
        EXPECT_FALSE(IsCertificateFailure(failure));
        EXPECT_EQ(LoadString(TlsFailureTextId(failure)), "TLS handshake timed out");
    }
}

}  // namespace
}  // namespace qb
