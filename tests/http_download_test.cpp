// Downloads over HTTP against a real nginx, a real squid and our fault-injecting server.
#include <sys/stat.h>

#include <sys/time.h>

#include <algorithm>
#include <random>
#include <thread>

#include "engine/internal/host_lookup.h"
#include "engine/internal/job.h"
#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

class HttpDownloadTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        ::mkdir(sandbox.file("www").c_str(), 0755);
        ::mkdir(sandbox.file("www/sub").c_str(), 0755);
        content = RandomBytes(3 * 1024 * 1024 + 517, 7);
        WriteFile(sandbox.file("www/data.bin"), content);
        WriteFile(sandbox.file("www/tiny.bin"), "x");
    }
    std::string dl;
    std::string content;
};

TEST_F(HttpDownloadTest, NginxFramingsGiveIdenticalFiles) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    struct Case { std::string path; uint32_t connections; std::string resume; std::string total; };
    const Case cases[] = {
        {"/files/data.bin", 1, "Yes", std::to_string(content.size())},
        {"/files/data.bin", 4, "Yes", std::to_string(content.size())},
        {"/files/data.bin", 16, "Yes", std::to_string(content.size())},
        {"/noranges/data.bin", 8, "No", std::to_string(content.size())},
        {"/chunked/data.bin", 8, "No", "Unknown"},
        {"/nolength/data.bin", 8, "No", "Unknown"},
        {"/files/tiny.bin", 4, "Yes", "1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " x" + std::to_string(c.connections));
        JobRunner run(*store, dl);
        std::string local = dl + "out" + std::to_string(n++);
        JobId row = run.Add(nginx->url(c.path), c.connections, local);
        ASSERT_FALSE(row.empty());
        ASSERT_TRUE(run.RunUntilIdle());
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_EQ(run.cell(row, ColResume), c.resume);
        EXPECT_EQ(run.cell(row, ColTotal), c.total);
        std::string want = c.path == "/files/tiny.bin" ? "x" : content;
        EXPECT_TRUE(ReadFile(local) == want) << "content differs, size " << FileSize(local);
        const std::string name = run.core().Stat(row)->url;
        EXPECT_EQ(store->GetProfileInt64(name, job_key::LENGTH, 0), static_cast<int64_t>(want.size()));
        run.core().DeleteJob(row);
    }
}

TEST_F(HttpDownloadTest, OriginalFileTimeAndAuthorization) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.authUser = "ann", .authPass = "pa:ss"});
    QB_REQUIRE_SERVER(nginx);
    struct timeval tv[2] = {{894285296, 0}, {894285296, 0}};  // 1998-05-04
    ::utimes(sandbox.file("www/data.bin").c_str(), tv);
    JobRunner run(*store, dl);
    store->WriteProfileInt("MAIN", main_key::FILETIME, 1);
    run.core().LoadSettings();
    const JobId row = run.Add(nginx->url("/files/data.bin"), 3);
    ASSERT_FALSE(row.empty());
    JobId denied = run.Add(nginx->url("/auth/data.bin"), 3, dl + "denied.bin");
    JobId allowed = run.core().AddJobFromUrl("http://ann:pa:ss@" + nginx->url("/auth/data.bin").substr(7), "");
    ASSERT_FALSE(allowed.empty());
    run.core().QueueJob(allowed);
    ASSERT_TRUE(run.RunUntilIdle());
    struct stat st{};
    ASSERT_EQ(::stat((dl + "data.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 894285296);
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_EQ(run.error(denied), ErrorKind::ServerRefused) << run.cell(denied, ColStatus);
    EXPECT_EQ(run.cell(allowed, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(run.cell(allowed, ColLocalFile)) == content);
}

TEST_F(HttpDownloadTest, RedirectIsOfferedAndNotRetried) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    std::string pendingUrl;
    JobRunner run(*store, dl, /*answerYes=*/true);
    uint32_t command = 0;
    run.core().SetCommandHandler([&](uint32_t id) {
        command = id;
        std::string comment;
        run.core().TakePendingUrl(pendingUrl, comment);
    });
    JobId abs = run.Add(nginx->url("/moved/data.bin"), 2, dl + "a");
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(abs, ColStatus), "Error: URL has moved to   " + nginx->url("/files/data.bin"));
    EXPECT_EQ(run.error(abs), ErrorKind::ServerRefused);
    EXPECT_EQ(command, static_cast<uint32_t>(ID_NEWJOB));
    EXPECT_EQ(pendingUrl, nginx->url("/files/data.bin"));
    EXPECT_EQ(run.prompt().asked, 1);
    JobId rel = run.Add(nginx->url("/relmoved/data.bin"), 2, dl + "b");
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(pendingUrl, nginx->url("/relmoved/data.bin"));
    EXPECT_EQ(run.error(rel), ErrorKind::ServerRefused) << run.cell(rel, ColStatus);
}

TEST_F(HttpDownloadTest, ARedirectSomewhereNoDownloadGoesEndsTheJobWithoutAnOffer) {
    auto server = FaultServer::Start({.body = content, .knobs = {.status = 302}});
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::RETRY, 2);
    JobRunner run(*store, dl, /*answerYes=*/true);
    uint32_t command = 0;
    run.core().SetCommandHandler([&](uint32_t id) { command = id; });
    const std::string longTarget = "javascript:" + std::string(300, 'x');
    const struct {
        std::string location;
        std::string shown;
    } cases[] = {
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"http://", "http://"},
        {"http://exa mple.com/f.bin", "http://exa mple.com/f.bin"},
        {"http://host:99999/f.bin", "http://host:99999/f.bin"},
        {"//", "//"},
        {longTarget, longTarget.substr(0, 200) + "..."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        server->update([&](FaultKnobs& k) { k.location = c.location; });
        const int before = server->requestCount();
        const JobId id = run.Add(server->url("/f" + std::to_string(n) + ".bin"), 2, dl + "bogus" + std::to_string(n));
        ++n;
        ASSERT_TRUE(run.RunUntilIdle());
        EXPECT_EQ(run.cell(id, ColStatus), "Error: The server redirected to an address that is not an http, https or ftp URL: " + c.shown);
        EXPECT_EQ(run.error(id), ErrorKind::Protocol);
        // Asked once, kept in the list, nothing offered or asked.
        EXPECT_EQ(server->requestCount() - before, 1);
        EXPECT_TRUE(run.core().Stat(id));
    }
    EXPECT_EQ(command, 0u);
    EXPECT_EQ(run.prompt().asked, 0);
    EXPECT_EQ(run.core().JobCount(), n);
    // A Location that leads to a download is offered as before, ftp included.
    server->update([&](FaultKnobs& k) { k.location = "ftp://files.example/f.bin"; });
    const JobId ftp = run.Add(server->url("/to-ftp.bin"), 2, dl + "to-ftp");
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.error(ftp), ErrorKind::ServerRefused) << run.cell(ftp, ColStatus);
    EXPECT_EQ(run.prompt().asked, 1);
}

TEST_F(HttpDownloadTest, ThroughSquidInGetAndConnectMode) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    auto squid = SquidProxy::Start(sandbox, SquidOptions{.user = "proxyuser", .pass = "proxypass"});
    QB_REQUIRE_SERVER(squid);
    store->WriteProfileInt("MAIN", main_key::PROXY, 1);
    store->WriteProfileString("MAIN", main_key::HTTPADDRESS, "127.0.0.1");
    store->WriteProfileInt("MAIN", main_key::HTTPPORT, static_cast<uint32_t>(squid->port()));
    store->WriteProfileString("MAIN", main_key::HTTPUSER, "proxyuser");
    store->WriteProfileString("MAIN", main_key::HTTPPASS, "proxypass");
    for (uint32_t mode : {1u, 0u}) {
        SCOPED_TRACE(mode ? "Get mode" : "Connect mode");
        store->WriteProfileInt("MAIN", main_key::HTTPNO, mode);
        JobRunner run(*store, dl);
        std::string local = dl + "via" + std::to_string(mode);
        JobId row = run.Add(nginx->url("/files/data.bin"), 4, local);
        ASSERT_TRUE(run.RunUntilIdle());
        EXPECT_EQ(run.cell(row, ColStatus), "Finish") << squid->cacheLog();
        EXPECT_TRUE(ReadFile(local) == content);
        run.core().DeleteJob(row);
    }
    // Wrong proxy credentials: the proxy's refusal is the status.
    store->WriteProfileString("MAIN", main_key::HTTPPASS, "wrong");
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    JobRunner run(*store, dl);
    JobId row = run.Add(nginx->url("/files/data.bin"), 4, dl + "refused");
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(row, ColStatus).rfind("Error: HTTP/1.1 407", 0), 0u) << run.cell(row, ColStatus);
    // The tunnel was not given: the way to the server failed, not the server.
    EXPECT_EQ(run.error(row), ErrorKind::Network);
}

TEST_F(HttpDownloadTest, AnInvalidHeadAnsweringTheTunnelIsTheWaysFailure) {
    FaultServerOptions options;
    options.body = "x";
    options.knobs.statusLine = "HTTP/1.2 200 Connection established";
    auto proxy = FaultServer::Start(options);
    ASSERT_TRUE(proxy);
    store->WriteProfileInt("MAIN", main_key::PROXY, 1);
    store->WriteProfileInt("MAIN", main_key::HTTPNO, 0);
    store->WriteProfileString("MAIN", main_key::HTTPADDRESS, "127.0.0.1");
    store->WriteProfileInt("MAIN", main_key::HTTPPORT, static_cast<uint32_t>(proxy->port()));
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    JobRunner run(*store, dl);
    const JobId row = run.Add("http://files.example/data.bin", 2, dl + "tunnel");
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(row, ColStatus),
              "Error: The server's response header is invalid: its version HTTP/1.2 is neither HTTP/1.0 nor HTTP/1.1");
    EXPECT_EQ(run.error(row), ErrorKind::Network);
    ASSERT_EQ(proxy->requestCount(), 1);
    EXPECT_EQ(proxy->lastRequest().rfind("CONNECT files.example:80 HTTP/1.0\r\n", 0), 0u) << proxy->lastRequest();
    EXPECT_FALSE(FileExists(dl + "tunnel"));
}

TEST_F(HttpDownloadTest, RequestTextsAreExact) {
    auto server = FaultServer::Start({.body = std::string(2049, 'r')});
    ASSERT_TRUE(server);
    store->WriteProfileString("MAIN", main_key::AGENT, "TestAgent/1");
    store->WriteProfileInt("MAIN", main_key::THREADSIZE, 2);  // pieces of two blocks: 0-1 and 2
    store->WriteProfileInt("MAIN", main_key::HTTPPART, 0);    // and no splitting between them
    store->WriteProfileInt("MAIN", main_key::ADAPTIVE, 0);    // the classic request, a connection per piece
    JobRunner run(*store, dl);
    JobId row = run.Add(server->url("/dir/f.bin"), 2);
    ASSERT_TRUE(run.RunUntilIdle());
    ASSERT_EQ(run.cell(row, ColStatus), "Finish");
    auto reqs = server->requests();
    ASSERT_EQ(reqs.size(), 3u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server->port()) + "\r\n";
    EXPECT_EQ(reqs[0], "GET /dir/f.bin HTTP/1.1\r\nConnect: Close\r\n" + host + "Accept: */*\r\nUser-Agent: TestAgent/1\r\n\r\n");
    std::sort(reqs.begin() + 1, reqs.end());
    EXPECT_EQ(reqs[1], "GET /dir/f.bin HTTP/1.1\r\nConnect: Close\r\nRange: bytes=0-2047\r\n" + host + "Accept: */*\r\nUser-Agent: TestAgent/1\r\n\r\n");
    EXPECT_EQ(reqs[2], "GET /dir/f.bin HTTP/1.1\r\nConnect: Close\r\nRange: bytes=2048-2048\r\n" + host + "Accept: */*\r\nUser-Agent: TestAgent/1\r\n\r\n");
}

TEST_F(HttpDownloadTest, AJobsOwnRequestDataGoesOnTheProbeEveryPieceAndEveryRetry) {
    // Exact texts first: the lines sit after Host, the job's user agent replaces AGENT.
    {
        auto server = FaultServer::Start({.body = std::string(2049, 'r')});
        ASSERT_TRUE(server);
        store->WriteProfileString("MAIN", main_key::AGENT, "TestAgent/1");
        store->WriteProfileInt("MAIN", main_key::THREADSIZE, 2);
        store->WriteProfileInt("MAIN", main_key::HTTPPART, 0);
        store->WriteProfileInt("MAIN", main_key::ADAPTIVE, 0);
        JobRunner run(*store, dl);
        JobRequest request{.cookie = "a=b; c=d", .referer = "http://page.example/p", .userAgent = "Browser/2",
                           .headers = {"X-Token: t1", "Accept-Language: de"}};
        JobId row = run.Add(server->url("/f.bin"), 2, "", request);
        ASSERT_TRUE(run.RunUntilIdle());
        ASSERT_EQ(run.cell(row, ColStatus), "Finish");
        auto reqs = server->requests();
        ASSERT_EQ(reqs.size(), 3u);
        const std::string tail = "Host: 127.0.0.1:" + std::to_string(server->port()) +
                                 "\r\nReferer: http://page.example/p\r\nCookie: a=b; c=d\r\nX-Token: t1\r\n"
                                 "Accept-Language: de\r\nAccept: */*\r\nUser-Agent: Browser/2\r\n\r\n";
        EXPECT_EQ(reqs[0], "GET /f.bin HTTP/1.1\r\nConnect: Close\r\n" + tail);
        std::sort(reqs.begin() + 1, reqs.end());
        EXPECT_EQ(reqs[1], "GET /f.bin HTTP/1.1\r\nConnect: Close\r\nRange: bytes=0-2047\r\n" + tail);
        EXPECT_EQ(reqs[2], "GET /f.bin HTTP/1.1\r\nConnect: Close\r\nRange: bytes=2048-2048\r\n" + tail);
        store->DeleteSection("MAIN");
    }
    // Connections cut again and again: every retried request still carries the session.
    {
        auto server = FaultServer::Start({.body = content, .knobs = {.closeAfterBytes = 300000, .faultResponses = 6}});
        ASSERT_TRUE(server);
        JobRunner run(*store, dl);
        JobId row = run.Add(server->url("/r.bin"), 4, dl + "retried.bin", JobRequest{.cookie = "s=1", .referer = "http://p/"});
        ASSERT_TRUE(run.RunUntilIdle());
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_TRUE(ReadFile(dl + "retried.bin") == content);
        const auto reqs = server->requests();
        EXPECT_GT(reqs.size(), 5u);
        for (const auto& r : reqs) EXPECT_NE(r.find("\r\nReferer: http://p/\r\nCookie: s=1\r\n"), std::string::npos) << r;
    }
    // A real server that answers 403 without the page's cookie and referer.
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    JobRunner run(*store, dl);
    const JobRequest session{.cookie = "other=1; qbsession=c00k1e-5e55i0n", .referer = nginx->url("/page/index.html")};
    JobId with = run.Add(nginx->url("/session/data.bin"), 4, dl + "with.bin", session);
    JobId without = run.Add(nginx->url("/session/data.bin?no-referer"), 4, dl + "without.bin", JobRequest{.cookie = session.cookie});
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(with, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(dl + "with.bin") == content);
    EXPECT_EQ(run.error(without), ErrorKind::ServerRefused) << run.cell(without, ColStatus);
}

TEST_F(HttpDownloadTest, ARedirectToAnotherOriginDropsTheCookiesAndAuthorizationButKeepsTheReferer) {
    auto away = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(away);
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.awayPort = away->port()});
    QB_REQUIRE_SERVER(nginx);
    JobRunner run(*store, dl, /*answerYes=*/true);
    // The offer, and what the job made from it would send (as the CLI and the dialog make it).
    JobListCore::PendingJob offer;
    std::string url;
    JobRequest carried;
    run.core().SetCommandHandler([&](uint32_t) {
        if (!run.core().TakePendingJob(offer) || !offer.origin) return;
        url = offer.url;
        if (auto record = run.core().PrepareFollowedJob(offer.url, *offer.origin)) carried = RequestOfRecord(*record);
    });
    const JobRequest session{.cookie = "qbsession=c00k1e-5e55i0n", .referer = "http://page.example/",
                             .headers = {"Authorization: Bearer tok", "X-Kept: 1"}};
    // Same origin: everything comes along.
    JobId same = run.Add(nginx->url("/moved/data.bin"), 2, dl + "a", session);
    ASSERT_TRUE(run.RunUntilIdle());
    ASSERT_EQ(url, nginx->url("/files/data.bin")) << run.cell(same, ColStatus);
    EXPECT_EQ(carried.cookie, session.cookie);
    EXPECT_EQ(carried.headers, session.headers);
    // Another port: no cookie, no Authorization; the referer and the other headers stay.
    run.Add(nginx->url("/away/data.bin"), 2, dl + "b", session);
    ASSERT_TRUE(run.RunUntilIdle());
    ASSERT_EQ(url, away->url("/files/data.bin"));
    EXPECT_EQ(carried.cookie, "");
    EXPECT_EQ(carried.referer, session.referer);
    EXPECT_EQ(carried.headers, std::vector<std::string>{"X-Kept: 1"});
    // The new job made from it sends none to the other server.
    JobId moved = run.Add(url, 2, dl + "moved.bin", carried);
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(moved, ColStatus), "Finish");
    const std::string log = away->accessLog();
    EXPECT_NE(log.find("/files/data.bin"), std::string::npos) << log;
    EXPECT_EQ(log.find("qbsession"), std::string::npos) << log;
    EXPECT_EQ(log.find("Bearer"), std::string::npos) << log;
    EXPECT_NE(log.find("referer=\"http://page.example/\""), std::string::npos) << log;
}

TEST_F(HttpDownloadTest, BrokenConnectionsAreRetriedFromTheirCurrentBlock) {
    auto server = FaultServer::Start({.body = content, .knobs = {.closeAfterBytes = 300000, .faultResponses = 6}});
    ASSERT_TRUE(server);
    JobRunner run(*store, dl);
    JobId row = run.Add(server->url(), 4);
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(run.cell(row, ColLocalFile)) == content);
    EXPECT_GT(server->requestCount(), 5);
}

TEST_F(HttpDownloadTest, AServerIgnoringRangeIsReadWholeOverOneConnection) {
    // Ranges offered, then every ranged request answered 200 with the whole body.
    auto server = FaultServer::Start({.body = content, .knobs = {.ignoreRange = true}});
    ASSERT_TRUE(server);
    for (int split : {0, 1}) {
        SCOPED_TRACE(split);
        store->WriteProfileInt("MAIN", main_key::HTTPPART, split);
        server->ClearRecords();
        JobRunner run(*store, dl);
        const std::string local = dl + "whole" + std::to_string(split);
        JobId row = run.Add(server->url(), 4, local);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(20)));
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_TRUE(ReadFile(local) == content);
        // The probe and the first request of each connection: nobody asks again and again.
        EXPECT_LE(server->requestCount(), 5);
        // One whole body at most per request (the probe's included), not one per attempt.
        EXPECT_LE(server->bodyBytesSent(), 5 * static_cast<int64_t>(content.size()));
        run.core().DeleteJob(row);
    }
}

// A resolver that never answers until the test is over (10 s at most).
std::atomic<bool> g_resolverReleased{false};
std::atomic<int> g_resolverInside{0};

LookupOutcome SilentResolver(const std::string&, std::vector<SocketAddress>&) {
    ++g_resolverInside;
    waitFor([] { return g_resolverReleased.load(); }, std::chrono::seconds(10));
    --g_resolverInside;
    return LookupOutcome::Failed;
}

TEST_F(HttpDownloadTest, StopEndsAJobWhoseServerNameIsStillBeingLookedUp) {
    g_resolverReleased = false;
    SetBlockingLookupForTest(SilentResolver);
    struct Restore {
        ~Restore() {
            g_resolverReleased = true;
            SetBlockingLookupForTest(nullptr);
            waitFor([] { return g_resolverInside.load() == 0; }, std::chrono::seconds(10));
        }
    } restore;
    JobRunner run(*store, dl);
    JobId row = run.Add("http://files.example/data.bin", 4);
    ASSERT_TRUE(waitFor([&] {
        run.RunFor(std::chrono::milliseconds(100));
        return g_resolverInside.load() > 0;
    }, std::chrono::seconds(10)));
    run.core().StopJob(row);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(5)));
    EXPECT_EQ(run.error(row), ErrorKind::Stopped);
    EXPECT_GT(g_resolverInside.load(), 0) << "the stop waited for the resolver";
}

TEST_F(HttpDownloadTest, StopEndsStalledConnectionsAtOnceAndTheJobResumes) {
    auto server = FaultServer::Start({.body = content, .knobs = {.stallAfterBytes = 100000}});
    ASSERT_TRUE(server);
    {
        JobRunner run(*store, dl);
        JobId row = run.Add(server->url(), 4);
        run.RunFor(std::chrono::milliseconds(1500));
        ASSERT_TRUE(run.core().HasJob(row));
        auto t0 = std::chrono::steady_clock::now();
        run.core().StopJob(row);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        EXPECT_EQ(run.error(row), ErrorKind::Stopped);
    }
    server->update([](FaultKnobs& k) { k.stallAfterBytes = -1; });
    JobRunner run(*store, dl);
    ASSERT_EQ(run.core().JobCount(), 1);
    EXPECT_EQ(run.cellAt(0, ColStatus), "Ready");
    EXPECT_NE(run.cellAt(0, ColDownload), "0");
    run.core().QueueJob(run.core().StatAt(0).id);
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cellAt(0, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(run.cellAt(0, ColLocalFile)) == content);
}

// A resumed job whose file has another size now starts over from block 0 on it: none of the
// first run's blocks stays in the file, and the record learns the new length.
TEST_F(HttpDownloadTest, AResumeWhoseFileChangedSizeStartsOverOnTheNewFile) {
    auto server = FaultServer::Start({.body = content, .knobs = {.stallAfterBytes = 200000}});
    ASSERT_TRUE(server);
    {
        JobRunner run(*store, dl);
        run.Add(server->url(), 2);
        run.RunFor(std::chrono::milliseconds(1200));
        run.core().StopJob(run.core().StatAt(0).id);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
    }
    const std::string local = dl + "file.bin";
    ASSERT_GT(FileSize(local), static_cast<int64_t>(content.size()));  // a partial file with its trailer
    const int64_t newLength = static_cast<int64_t>(content.size()) + 10;
    server->ClearRecords();
    server->update([&](FaultKnobs& k) {
        k.stallAfterBytes = -1;
        k.secondVersionFrom = 1;
        k.secondLength = newLength;
    });
    JobRunner run(*store, dl);
    run.core().QueueJob(run.core().StatAt(0).id);
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cellAt(0, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(local) == FaultServer::SecondVersionOf(content, newLength)) << "size " << FileSize(local);
    EXPECT_EQ(run.cellAt(0, ColTotal), std::to_string(newLength));
}

// The first connection, measured, stops sending and keeps its connection open: a helper takes its
// tail and a second copy fetches the block it holds, long before the read time-out would end it.
// The same with a pause of 2 s, after which the first connection sends again: the blocks it then
// brings are taken already, and the file is still the server's.
TEST_F(HttpDownloadTest, AMeasuredConnectionThatStopsSendingIsHelped) {
    for (int pauseMs : {0, 2000}) {
        SCOPED_TRACE(pauseMs);
        auto server = FaultServer::Start(
            {.body = content, .knobs = {.stallAfterBytes = 400 * 1024 + 100, .pauseMs = pauseMs, .faultResponses = 1}});
        ASSERT_TRUE(server);
        store->WriteProfileInt("MAIN", main_key::READOUT, 120000);
        JobRunner run(*store, dl);
        const std::string local = dl + "paused" + std::to_string(pauseMs);
        JobId row = run.Add(server->url(), 4, local);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(60)));
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_TRUE(ReadFile(local) == content);
        run.core().DeleteJob(row);
    }
}

TEST_F(HttpDownloadTest, AFinishedConnectionTakesOverTheTailOfATrickledOne) {
    auto server = FaultServer::Start({.body = content, .knobs = {.trickleBytesPerSec = 40000, .trickleEveryNth = 4}});
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::HTTPPARTSIZE, 64);
    JobRunner run(*store, dl);
    JobId row = run.Add(server->url(), 4);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(run.cell(row, ColLocalFile)) == content);
    // Alone, the trickled quarter would take about 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    // More than the three connections of 1 MiB each that the run opened: a tail was taken over.
    EXPECT_GT(server->requestCount(), 3);
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

class SmallFileQueueTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
    }
    std::string dl;
};

// One tick and then only the jobs' own ends: every job of the queue starts and finishes, each
// small file costs the probe's one request (two at most whatever the scheduling), and the
// classic requests of ADAPTIVE off stay a probe and pieces.
TEST_F(SmallFileQueueTest, EachEndStartsTheNextAndASmallFileIsOneRequest) {
    const std::string body = RandomBytes(64 * 1024 + 100, 11);
    constexpr int kFiles = 12;
    store->WriteProfileInt("MAIN", main_key::TOTALREAD, 2);
    for (int adaptive : {1, 0}) {
        SCOPED_TRACE(adaptive);
        store->WriteProfileInt("MAIN", main_key::ADAPTIVE, adaptive);
        auto server = FaultServer::Start({.body = body});
        ASSERT_TRUE(server);
        JobRunner run(*store, dl);
        std::vector<JobId> rows;
        for (int i = 0; i < kFiles; ++i)
            rows.push_back(run.Add(server->url("/q" + std::to_string(i) + ".bin"), 4, dl + std::to_string(adaptive) + "q" + std::to_string(i)));
        run.core().OnSchedulerTick();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (run.core().AnyJob() && std::chrono::steady_clock::now() < end) {
            run.core().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(run.core().AnyJob()) << "the queue did not go on from the jobs' ends";
        for (int i = 0; i < kFiles; ++i) {
            EXPECT_EQ(run.cell(rows[static_cast<size_t>(i)], ColStatus), "Finish");
            EXPECT_TRUE(ReadFile(dl + std::to_string(adaptive) + "q" + std::to_string(i)) == body);
        }
        if (adaptive) EXPECT_LE(server->requestCount(), 2 * kFiles);
        else EXPECT_GT(server->requestCount(), 2 * kFiles);
        const auto reqs = server->requests();
        ASSERT_FALSE(reqs.empty());
        EXPECT_EQ(reqs[0].find("Range: bytes=0-\r\n") != std::string::npos, adaptive == 1) << reqs[0];
    }
}

// The served file replaced (a new one written beside it and renamed over) while a trickled
// download of it runs over several connections: nginx answers the pieces' If-Range with the whole
// new file, and the job starts over on it and ends with exactly the new file.
TEST_F(HttpDownloadTest, AFileReplacedOnNginxMidDownloadEndsAsTheNewFile) {
    const std::string before = RandomBytes(4 * 1024 * 1024 + 517, 21), after = RandomBytes(before.size(), 22);
    const std::string served = sandbox.file("www/replaced.bin");
    WriteFile(served, before);
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    JobRunner run(*store, dl);
    auto record = run.core().PrepareJobFromUrl(nginx->url("/files/replaced.bin"), "", dl + "replaced.bin");
    ASSERT_TRUE(record);
    record->MAXNUM = 4;
    record->LIMITRATE = 1024 * 1024;  // bytes a second: the file takes seconds, over four connections
    // Pieces of 256 KiB: the connections go on asking after the file is replaced, whatever the
    // schedule (an answer already under way is of the old file, which nginx keeps open for it).
    record->THREADSIZE = 256;
    const JobId id = run.core().AddJob(*record, true);
    ASSERT_TRUE(id);
    ASSERT_TRUE(waitFor([&] {
        run.RunFor(std::chrono::milliseconds(50));
        const file* job = HeldJob(run.core(), id);
        return job && job->downloaded.load() > 1024 * 1024 && job->connections.load() > 1;
    }, std::chrono::seconds(20))) << run.cell(id, ColStatus);
    // Another modification time: nginx's ETag and Last-Modified name the new file even when it is
    // written within the same second.
    const std::string next = served + ".new";
    WriteFile(next, after);
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimes(next.c_str(), times), 0);
    ASSERT_EQ(::rename(next.c_str(), served.c_str()), 0);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(run.cell(id, ColStatus), "Finish") << nginx->errorLog();
    EXPECT_TRUE(ReadFile(dl + "replaced.bin") == after) << "size " << FileSize(dl + "replaced.bin");
}

}  // namespace
}  // namespace qb::test
