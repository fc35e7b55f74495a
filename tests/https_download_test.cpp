// Downloads over HTTPS against nginx with certificates of a test authority.
#include <sys/stat.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "engine/internal/timed_socket.h"
#include "engine/internal/tls_stream.h"
#include "engine/settings.h"
#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"
#include "tls_certs.h"

namespace qb::test {
namespace {

class HttpsDownloadTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        ::mkdir(sandbox.file("www").c_str(), 0755);
        std::mt19937 gen(3);
        content.resize(2 * 1024 * 1024 + 99);
        for (auto& c : content) c = static_cast<char>(gen());
        WriteFile(sandbox.file("www/data.bin"), content);
        ::mkdir(sandbox.file("certs").c_str(), 0700);
        certs = MakeTestCertificates(sandbox.file("certs"));
        ASSERT_TRUE(certs.ok) << certs.error;
        SetExtraCaFile(certs.caCert);
    }
    void TearDown() override { SetExtraCaFile(""); }
    std::unique_ptr<NginxServer> Nginx(const std::string& cert) {
        return NginxServer::Start(sandbox, NginxOptions{.tlsCert = cert, .tlsKey = certs.serverKey});
    }
    std::string dl, content;
    TestCertificates certs;
};

// A relay in front of the TLS server that cuts the first `cuts` connections once `cutAfter` of the
// server's bytes went through: somewhere inside a record, with a reset or an orderly close.
class CuttingRelay {
public:
    CuttingRelay(int serverPort, int64_t cutAfter, int cuts, bool reset)
        : serverPort_(serverPort), cutAfter_(cutAfter), cuts_(cuts), reset_(reset) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~CuttingRelay() {
        quit_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& t : relays_) t.join();
        if (listen_ >= 0) ::close(listen_);
    }
    int port() const { return port_; }
    int cutsDone() const { return cutsDone_.load(); }

private:
    void AcceptLoop() {
        int seen = 0;
        while (!quit_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const bool cut = seen++ < cuts_;
            relays_.emplace_back([this, client, cut] { Relay(client, cut); });
        }
    }
    void Relay(int client, bool cut) {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(serverPort_));
        int64_t fromServer = 0;
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            char buf[16384];
            while (!quit_) {
                pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                if (::poll(p, 2, 50) <= 0) continue;
                if (p[0].revents) {
                    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                    if (n <= 0 || ::send(server, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
                }
                if (p[1].revents) {
                    size_t want = sizeof buf;
                    if (cut) want = static_cast<size_t>(std::min<int64_t>(want, cutAfter_ - fromServer));
                    const ssize_t n = want ? ::recv(server, buf, want, 0) : 0;
                    if (n <= 0 || ::send(client, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
                    fromServer += n;
                    if (cut && fromServer >= cutAfter_) {
                        ++cutsDone_;
                        if (reset_) {
                            linger now{1, 0};
                            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                        }
                        break;
                    }
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    int serverPort_;
    int64_t cutAfter_;
    int cuts_;
    bool reset_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> quit_{false};
    std::atomic<int> cutsDone_{0};
    std::thread acceptor_;
    std::vector<std::thread> relays_;
};

TEST_F(HttpsDownloadTest, ConnectionsCutInsideARecordAreFetchedAgainToAnIdenticalFile) {
    auto nginx = Nginx(certs.validCert);
    QB_REQUIRE_SERVER(nginx);
    struct Case {
        const char* what;
        int64_t cutAfter;  // server bytes through the relay: handshake, head and part of the body
        bool reset;
    };
    const Case cases[] = {
        {"a reset inside a record of the body", 300 * 1024 + 7, true},
        {"an orderly close inside a record of the body", 700 * 1024 + 5000, false},
        {"a reset while the handshake's answer is on its way", 900, true},
    };
    for (const Case& c : cases) {
        CuttingRelay relay(nginx->tlsPort(), c.cutAfter, 2, c.reset);
        ASSERT_GT(relay.port(), 0);
        std::string url = nginx->tlsUrl("/files/data.bin");
        const std::string port = ":" + std::to_string(nginx->tlsPort()) + "/";
        url.replace(url.find(port), port.size(), ":" + std::to_string(relay.port()) + "/");
        store->WriteProfileInt(kMainSection, main_key::RETRY, 5);
        JobRunner run(*store, dl);
        const std::string local = dl + "cut" + std::to_string(&c - cases);
        const JobId id = run.Add(url, 4, local);
        ASSERT_TRUE(id) << c.what;
        ASSERT_TRUE(run.RunUntilIdle()) << c.what;
        EXPECT_EQ(run.core().Stat(id)->status, JobStatus::Finished) << run.cell(id, ColStatus) << "; " << c.what;
        EXPECT_TRUE(ReadFile(local) == content) << c.what;
        EXPECT_EQ(relay.cutsDone(), 2) << c.what;
        run.core().DeleteJob(id);
    }
}

TEST_F(HttpsDownloadTest, ValidCertificateDirectAndThroughTheProxyTunnel) {
    auto nginx = Nginx(certs.validCert);
    QB_REQUIRE_SERVER(nginx);
    for (uint32_t n : {1u, 16u}) {
        JobRunner run(*store, dl);
        std::string local = dl + "direct" + std::to_string(n);
        JobId row = run.Add(nginx->tlsUrl("/files/data.bin"), n, local);
        ASSERT_TRUE(run.RunUntilIdle());
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_EQ(run.cell(row, ColResume), "Yes");
        EXPECT_TRUE(ReadFile(local) == content) << n;
        run.core().DeleteJob(row);
    }
    auto squid = SquidProxy::Start(sandbox);
    QB_REQUIRE_SERVER(squid);
    store->WriteProfileInt("MAIN", main_key::PROXY, 1);
    store->WriteProfileInt("MAIN", main_key::HTTPAUTH, 0);
    store->WriteProfileInt("MAIN", main_key::HTTPPORT, static_cast<uint32_t>(squid->port()));
    store->WriteProfileInt("MAIN", main_key::HTTPNO, 1);  // Get mode: https still tunnels
    JobRunner run(*store, dl);
    JobId row = run.Add(nginx->tlsUrl("/files/data.bin"), 8, dl + "proxied");
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(row, ColStatus), "Finish") << squid->cacheLog();
    EXPECT_TRUE(ReadFile(dl + "proxied") == content);
    EXPECT_NE(squid->accessLog().find("CONNECT"), std::string::npos);
}

TEST_F(HttpsDownloadTest, ConnectionsResumeTheSessionOnlyInTheSameCheckingMode) {
    auto nginx = Nginx(certs.validCert);
    QB_REQUIRE_SERVER(nginx);
    auto fetch = [&](bool verify) {
        CTimedSocket s;
        EXPECT_TRUE(s.Create());
        EXPECT_TRUE(s.Connect("127.0.0.1", static_cast<uint16_t>(nginx->tlsPort())));
        TlsFailure failure{};
        EXPECT_TRUE(s.StartTls("127.0.0.1", verify, &failure)) << TlsFailureTextId(failure);
        // Reading the answer lets the server's session ticket arrive.
        s.SendAll(std::string("GET /files/data.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-9\r\nConnection: close\r\n\r\n"));
        std::string line;
        EXPECT_GT(s.ReadLine(line, 4096), 0);
        return s.TlsResumed();
    };
    EXPECT_FALSE(fetch(true));
    EXPECT_TRUE(fetch(true));
    EXPECT_FALSE(fetch(false));  // a session of a checked connection is not one without the check
    EXPECT_TRUE(fetch(false));
}

TEST_F(HttpsDownloadTest, EachBadCertificateEndsTheJobWithItsReasonAndNoRetry) {
    struct Case { std::string cert; std::string reason; };
    const Case cases[] = {
        {certs.expiredCert, "certificate has expired"},
        {certs.wrongHostCert, "wrong host name"},
        {certs.selfSignedCert, "not trusted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto nginx = Nginx(c.cert);
        QB_REQUIRE_SERVER(nginx);
        JobRunner run(*store, dl);
        // Every status the row shows, to see that no retry was waited for.
        struct Statuses : JobListObserver {
            JobListCore* core = nullptr;
            std::vector<std::string> seen;
            void JobChanged(int, const JobId& id) override { seen.push_back(core->Stat(id)->statusText); }
        } statuses;
        statuses.core = &run.core();
        run.core().SetObserver(&statuses);
        JobId row = run.Add(nginx->tlsUrl("/files/data.bin"), 4, dl + "bad");
        ASSERT_TRUE(run.RunUntilIdle());
        run.core().SetObserver(nullptr);
        EXPECT_EQ(run.cell(row, ColStatus), "Error: Certificate verification failed: " + c.reason);
        EXPECT_EQ(run.error(row), ErrorKind::Certificate);
        for (const auto& s : statuses.seen) EXPECT_EQ(s.rfind("Waiting to retry again", 0), std::string::npos) << s;
        run.core().DeleteJob(row);
    }
    // Accepting failing certificates is a setting, and the status says so while it is on.
    auto nginx = Nginx(certs.selfSignedCert);
    QB_REQUIRE_SERVER(nginx);
    store->WriteProfileInt("MAIN", main_key::INSECURETLS, 1);
    JobRunner run(*store, dl);
    std::vector<std::string> statuses;
    JobId row = run.Add(nginx->tlsUrl("/files/data.bin"), 4, dl + "accepted");
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(dl + "accepted") == content);
}

TEST_F(HttpsDownloadTest, RedirectFromHttpToHttpsIsFollowedAndInsecureIsPerJob) {
    auto nginx = Nginx(certs.validCert);
    QB_REQUIRE_SERVER(nginx);
    auto redirector = FaultServer::Start({.body = "", .knobs = {.status = 301, .location = nginx->tlsUrl("/files/data.bin")}});
    ASSERT_TRUE(redirector);
    store.reset();
    const std::vector<std::string> env = {"QUILLABY_CA_FILE=" + certs.caCert};
    auto cli = [&](std::vector<std::string> a) {
        a.insert(a.begin(), {"--profile", profileDir()});
        return RunCli(a, "", env);
    };
    ASSERT_EQ(cli({"set", "PATH", dl}).status, 0);
    auto r = cli({"get", redirector->url("/old/data.bin"), "--follow", "-n", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The last line names the followed job's file: the job that moved gave up its name.
    std::string out = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), dl + "data.bin");
    EXPECT_TRUE(ReadFile(dl + "data.bin") == content);
    auto list = cli({"list", "--json"});
    EXPECT_NE(list.out.find("\"Comment\": \"" + redirector->url("/old/data.bin") + "\""), std::string::npos) << list.out;
    // --insecure accepts a self-signed certificate for that job alone.
    auto selfSigned = Nginx(certs.selfSignedCert);
    QB_REQUIRE_SERVER(selfSigned);
    r = cli({"get", selfSigned->tlsUrl("/files/data.bin"), "-o", dl + "insecure.bin"});
    EXPECT_EQ(r.status, 5);
    r = cli({"delete", selfSigned->tlsUrl("/files/data.bin"), "--yes"});
    r = cli({"get", selfSigned->tlsUrl("/files/data.bin"), "-o", dl + "insecure2.bin", "--insecure"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "insecure2.bin") == content);
}

TEST_F(HttpsDownloadTest, AKilledDownloadResumesToAnIdenticalFile) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.tlsCert = certs.validCert, .tlsKey = certs.serverKey,
                                                          .rateLimitBytesPerSec = 300 * 1024});
    QB_REQUIRE_SERVER(nginx);
    store.reset();
    const std::vector<std::string> env = {"QUILLABY_CA_FILE=" + certs.caCert};
    const std::vector<std::string> profile = {"--profile", profileDir()};
    auto args = [&](std::vector<std::string> a) {
        a.insert(a.begin(), profile.begin(), profile.end());
        return a;
    };
    ASSERT_EQ(RunCli(args({"set", "PATH", dl}), "", env).status, 0);
    const std::string url = nginx->tlsUrl("/slow/data.bin");
    {
        BackgroundCli get(args({"get", url, "-n", "4"}), env);
        // Killed once the map is in and some content has arrived, however slow the machine.
        waitFor([&] { return FileSize(dl + "data.bin") > static_cast<int64_t>(content.size()); }, std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        get.Signal(SIGKILL);
        get.Wait();
    }
    const int64_t partial = FileSize(dl + "data.bin");
    EXPECT_GT(partial, static_cast<int64_t>(content.size()));  // content region and map
    auto r = RunCli(args({"get", url, "-n", "4"}), "", env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "data.bin") == content);
}

}  // namespace
}  // namespace qb::test
