// Downloads over HTTPS against nginx with certificates of a test authority.
#include <sys/stat.h>

#include <signal.h>

#include <random>
#include <thread>

#include "engine/internal/timed_socket.h"
#include "engine/internal/tls_stream.h"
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

TEST_F(HttpsDownloadTest, ValidCertificateDirectAndThroughTheProxyTunnel) {
    auto nginx = Nginx(certs.validCert);
    QB_REQUIRE_SERVER(nginx);
    for (uint32_t n : {1u, 16u}) {
        JobRunner run(*store, dl);
        std::string local = dl + "direct" + std::to_string(n);
        int row = run.Add(nginx->tlsUrl("/files/data.bin"), n, local);
        ASSERT_TRUE(run.RunUntilIdle());
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_EQ(run.cell(row, ColResume), "Yes");
        EXPECT_TRUE(ReadFile(local) == content) << n;
        run.core().DeleteJob(row);
    }
    auto squid = SquidProxy::Start(sandbox);
    QB_REQUIRE_SERVER(squid);
    store->WriteProfileInt("MAIN", "PROXY", 1);
    store->WriteProfileInt("MAIN", "HTTPAUTH", 0);
    store->WriteProfileInt("MAIN", "HTTPPORT", static_cast<uint32_t>(squid->port()));
    store->WriteProfileInt("MAIN", "HTTPNO", 1);  // Get mode: https still tunnels
    JobRunner run(*store, dl);
    int row = run.Add(nginx->tlsUrl("/files/data.bin"), 8, dl + "proxied");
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
            void CellChanged(int r, int column) override {
                if (column == ColStatus) seen.push_back(core->row(r).cells[ColStatus]);
            }
        } statuses;
        statuses.core = &run.core();
        run.core().SetObserver(&statuses);
        int row = run.Add(nginx->tlsUrl("/files/data.bin"), 4, dl + "bad");
        ASSERT_TRUE(run.RunUntilIdle());
        run.core().SetObserver(nullptr);
        EXPECT_EQ(run.cell(row, ColStatus), "Error: Certificate verification failed: " + c.reason);
        for (const auto& s : statuses.seen) EXPECT_EQ(s.rfind("Waiting to retry again", 0), std::string::npos) << s;
        run.core().DeleteJob(row);
    }
    // Accepting failing certificates is a setting, and the status says so while it is on.
    auto nginx = Nginx(certs.selfSignedCert);
    QB_REQUIRE_SERVER(nginx);
    store->WriteProfileInt("MAIN", "INSECURETLS", 1);
    JobRunner run(*store, dl);
    std::vector<std::string> statuses;
    int row = run.Add(nginx->tlsUrl("/files/data.bin"), 4, dl + "accepted");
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
    EXPECT_EQ(r.status, 1);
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
