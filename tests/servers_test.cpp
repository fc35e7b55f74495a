// The servers the other tests talk to start and answer the way those tests rely on.
#include <chrono>
#include <random>
#include <thread>

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

using namespace std::chrono_literals;

std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
           "Connection: close\r\n\r\n";
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class ServersNginx : public ::testing::Test {
protected:
    void StartNginx(NginxOptions options = {}) {
        std::filesystem::create_directories(sandbox.file("www"));
        WriteFile(sandbox.file("www/a.bin"), content);
        nginx = NginxServer::Start(sandbox, std::move(options));
    }
    HttpReply Fetch(const std::string& path, const std::string& extra = "") {
        return ParseHttpReply(LoopbackExchange(nginx->port(), Get(path, extra)));
    }

    Sandbox sandbox;
    std::string content = RandomBytes(5000);
    std::unique_ptr<NginxServer> nginx;
};

TEST_F(ServersNginx, FramingsOfTheSameFile) {
    StartNginx();
    QB_REQUIRE_SERVER(nginx);

    HttpReply whole = Fetch("/files/a.bin");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
    EXPECT_TRUE(whole.has("Last-Modified"));
    EXPECT_EQ(whole.body, content);

    HttpReply piece = Fetch("/files/a.bin", "Range: bytes=4096-4999\r\n");
    EXPECT_EQ(piece.status, 206);
    EXPECT_EQ(piece.header("Content-Range"), "bytes 4096-4999/5000");
    EXPECT_EQ(piece.header("Content-Length"), "904");
    EXPECT_EQ(piece.body, content.substr(4096));

    HttpReply noRanges = Fetch("/noranges/a.bin", "Range: bytes=1024-2047\r\n");
    EXPECT_EQ(noRanges.status, 200);
    EXPECT_FALSE(noRanges.has("Accept-Ranges"));
    EXPECT_EQ(noRanges.body, content);

    HttpReply chunked = Fetch("/chunked/a.bin");
    EXPECT_EQ(chunked.status, 200);
    EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(chunked.has("Content-Length"));
    std::string decoded;
    EXPECT_TRUE(DecodeChunked(chunked.body, &decoded));
    EXPECT_EQ(decoded, content);

    // Asked for a persistent connection, still unframed: the end is the close.
    HttpReply unframed = ParseHttpReply(LoopbackExchange(
        nginx->port(), "GET /nolength/a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(unframed.status, 200);
    EXPECT_EQ(unframed.statusLine.substr(0, 8), "HTTP/1.1");
    EXPECT_FALSE(unframed.has("Content-Length"));
    EXPECT_FALSE(unframed.has("Transfer-Encoding"));
    EXPECT_EQ(unframed.body, content);
}

TEST_F(ServersNginx, AuthorizationAndRedirections) {
    StartNginx({.authUser = "alice", .authPass = "wonder land"});
    QB_REQUIRE_SERVER(nginx);

    EXPECT_EQ(Fetch("/auth/a.bin").status, 401);
    EXPECT_EQ(Fetch("/auth/a.bin", "Authorization: Basic " + Base64("alice:wrong") + "\r\n").status,
              401);
    HttpReply authorized =
        Fetch("/auth/a.bin", "Authorization: Basic " + Base64("alice:wonder land") + "\r\n");
    EXPECT_EQ(authorized.status, 200);
    EXPECT_EQ(authorized.body, content);

    HttpReply moved = Fetch("/moved/a.bin");
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("Location"), nginx->url("/files/a.bin"));
    HttpReply relative = Fetch("/relmoved/b.zip");
    EXPECT_EQ(relative.status, 301);
    EXPECT_EQ(relative.header("Location"), "b.zip");
}

TEST_F(ServersNginx, TlsAndSlowLocation) {
    const std::string cert = sandbox.file("cert.pem"), key = sandbox.file("key.pem");
    ASSERT_TRUE(WriteTestCertificate(cert, key));
    StartNginx({.tlsCert = cert, .tlsKey = key, .rateLimitBytesPerSec = 100000});
    QB_REQUIRE_SERVER(nginx);

    EXPECT_EQ(Fetch("/slow/a.bin").body, content);
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/curl", "-s", "--cacert", cert, "-r", "10-19",
                          nginx->tlsUrl("/files/a.bin")},
                         "", &out),
              0);
    EXPECT_EQ(out, content.substr(10, 10));
}

class ServersSquid : public ::testing::Test {
protected:
    void SetUp() override {
        content = RandomBytes(3000, 11);
        origin = FaultServer::Start({.body = content});
        ASSERT_TRUE(origin);
    }
    std::string GetMode(const std::string& extra) {
        return "GET http://127.0.0.1:" + std::to_string(origin->port()) +
               "/dir/a.bin HTTP/1.0\r\nProxy-Connection: Close\r\n" + extra +
               "Host: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: Quillaby\r\n\r\n";
    }
    // A CONNECT tunnel to the origin carrying a ranged HTTP/1.1 request.
    std::string Tunnel(const std::string& extra) {
        std::string port = std::to_string(origin->port());
        return "CONNECT 127.0.0.1:" + port + " HTTP/1.0\r\n" + extra +
               "\r\nGET /dir/a.bin HTTP/1.1\r\nConnection: close\r\nRange: bytes=1024-\r\n"
               "Host: 127.0.0.1\r\n\r\n";
    }
    HttpReply Through(const std::string& request) {
        return ParseHttpReply(LoopbackExchange(proxy->port(), request));
    }

    Sandbox sandbox;
    std::string content;
    std::unique_ptr<FaultServer> origin;
    std::unique_ptr<SquidProxy> proxy;
};

TEST_F(ServersSquid, GetModeAndConnectWithoutAuthorization) {
    proxy = SquidProxy::Start(sandbox);
    QB_REQUIRE_SERVER(proxy);

    HttpReply got = Through(GetMode(""));
    EXPECT_EQ(got.status, 200) << proxy->cacheLog();
    EXPECT_EQ(got.body, content);
    // The origin saw a request for the path, not the absolute URL.
    EXPECT_EQ(origin->lastRequest().rfind("GET /dir/a.bin HTTP/1.1\r\n", 0), 0u)
        << origin->lastRequest();

    HttpReply ranged = Through(GetMode("Range: bytes=2048-\r\n"));
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, content.substr(2048));

    HttpReply tunnel = Through(Tunnel(""));
    EXPECT_EQ(tunnel.status, 200);
    HttpReply inner = ParseHttpReply(tunnel.body);
    EXPECT_EQ(inner.status, 206);
    EXPECT_EQ(inner.body, content.substr(1024));
}

TEST_F(ServersSquid, ProxyAuthorization) {
    proxy = SquidProxy::Start(sandbox, {.user = "proxyuser", .pass = "proxy pass"});
    QB_REQUIRE_SERVER(proxy);
    const std::string good = "Proxy-Authorization: Basic " + Base64("proxyuser:proxy pass") + "\r\n";
    const std::string bad = "Proxy-Authorization: Basic " + Base64("proxyuser:nope") + "\r\n";

    EXPECT_EQ(Through(GetMode("")).status, 407);
    EXPECT_EQ(Through(GetMode(bad)).status, 407);
    HttpReply got = Through(GetMode(good));
    EXPECT_EQ(got.status, 200) << proxy->cacheLog();
    EXPECT_EQ(got.body, content);

    EXPECT_EQ(Through(Tunnel("")).status, 407);
    HttpReply tunnel = Through(Tunnel(good));
    EXPECT_EQ(tunnel.status, 200);
    EXPECT_EQ(ParseHttpReply(tunnel.body).body, content.substr(1024));
}

class ServersFault : public ::testing::Test {
protected:
    void SetUp() override {
        content = RandomBytes(10000, 3);
        std::string error;
        server = FaultServer::Start({.body = content}, &error);
        ASSERT_TRUE(server) << error;
    }
    HttpReply Fetch(const std::string& extra = "", std::chrono::milliseconds idle = 5s) {
        return ParseHttpReply(LoopbackExchange(server->port(), Get("/f", extra), idle));
    }

    std::string content;
    std::unique_ptr<FaultServer> server;
};

TEST_F(ServersFault, RangesAndRecordedRequests) {
    const std::string request =
        "GET /dir/a.zip HTTP/1.1\r\nConnect: Close\r\nRange: bytes=2048-2048\r\n"
        "Host: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: Quillaby\r\n\r\n";
    HttpReply one = ParseHttpReply(LoopbackExchange(server->port(), request, 300ms));
    EXPECT_EQ(one.status, 206);
    EXPECT_EQ(one.header("Content-Range"), "bytes 2048-2048/10000");
    EXPECT_EQ(one.header("Content-Length"), "1");
    EXPECT_EQ(one.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(one.body, content.substr(2048, 1));
    EXPECT_EQ(server->requests(), std::vector<std::string>{request});

    struct Case { std::string range; int status; std::string body; };
    for (const Case& c : {Case{"bytes=9000-", 206, content.substr(9000)},
                          Case{"bytes=-10", 206, content.substr(9990)},
                          Case{"bytes=9990-20000", 206, content.substr(9990)},
                          Case{"bytes=10000-", 416, ""},
                          Case{"items=1-2", 200, content}}) {
        HttpReply r = Fetch("Range: " + c.range + "\r\n");
        EXPECT_EQ(r.status, c.status) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(r.body, c.body) << c.range;
        }
    }

    // Two requests on one persistent connection.
    std::string twice =
        LoopbackExchange(server->port(), "GET /a HTTP/1.1\r\nHost: h\r\n\r\n" + Get("/b"), 2s);
    HttpReply first = ParseHttpReply(twice);
    ASSERT_GT(first.body.size(), content.size());
    EXPECT_EQ(first.body.substr(0, content.size()), content);
    HttpReply second = ParseHttpReply(first.body.substr(content.size()));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, content);
    EXPECT_EQ(server->requestCount(), 8);
    EXPECT_EQ(server->connectionCount(), 7);
    server->ClearRecords();
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(ServersFault, CutStalledAndMisframedBodies) {
    server->setKnobs({.closeAfterBytes = 1500});
    HttpReply cut = Fetch();
    EXPECT_EQ(cut.header("Content-Length"), "10000");
    EXPECT_EQ(cut.body, content.substr(0, 1500));

    server->setKnobs({.closeAfterBytes = 100, .faultResponses = 1});
    EXPECT_EQ(Fetch().body.size(), 100u);
    EXPECT_EQ(Fetch().body, content);  // only the first response is cut

    server->setKnobs({.ignoreRange = true});
    HttpReply ignored = Fetch("Range: bytes=5120-\r\n");
    EXPECT_EQ(ignored.status, 200);
    EXPECT_EQ(ignored.body, content);

    server->setKnobs({.wrongLength = 20000});
    HttpReply wrong = Fetch();
    EXPECT_EQ(wrong.header("Content-Length"), "20000");
    EXPECT_EQ(wrong.body, content);  // the true body, then the close
    EXPECT_EQ(Fetch("Range: bytes=0-9\r\n").header("Content-Range"), "bytes 0-9/20000");

    server->setKnobs({.chunked = true, .chunkSize = 999});
    HttpReply chunked = Fetch();
    EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(chunked.has("Content-Length"));
    std::string decoded;
    EXPECT_TRUE(DecodeChunked(chunked.body, &decoded));
    EXPECT_EQ(decoded, content);

    server->setKnobs({.noLength = true, .noAcceptRanges = true, .lastModified = "Tue, 01 Jun 1999 10:00:00 GMT"});
    HttpReply unframed = ParseHttpReply(
        LoopbackExchange(server->port(), "GET /f HTTP/1.1\r\nHost: h\r\n\r\n", 5s));
    EXPECT_FALSE(unframed.has("Content-Length"));
    EXPECT_FALSE(unframed.has("Transfer-Encoding"));
    EXPECT_FALSE(unframed.has("Accept-Ranges"));
    EXPECT_EQ(unframed.header("Last-Modified"), "Tue, 01 Jun 1999 10:00:00 GMT");
    EXPECT_EQ(unframed.body, content);
}

TEST_F(ServersFault, IfRangeAndTheFilesSecondVersion) {
    const std::string d1 = "Tue, 01 Dec 2026 10:00:00 GMT", d2 = "Wed, 02 Dec 2026 10:00:00 GMT";
    server->setKnobs({.lastModified = d1, .etag = "\"v1\"", .secondVersionFrom = 4, .secondLength = 12000,
                      .secondEtag = "\"v2\"", .secondLastModified = d2});
    const std::string second = FaultServer::SecondVersionOf(content, 12000);
    struct Case { std::string ifRange; int status; std::string body, etag; };
    for (const Case& c : {Case{"\"v1\"", 206, content.substr(0, 10), "\"v1\""},
                          Case{d1, 206, content.substr(0, 10), "\"v1\""},
                          Case{"W/\"v1\"", 200, content, "\"v1\""},  // a weak tag never matches
                          Case{"\"v1\"", 200, second, "\"v2\""},     // from request 4 on: replaced
                          Case{d1, 200, second, "\"v2\""},
                          Case{"\"v2\"", 206, second.substr(0, 10), "\"v2\""}}) {
        HttpReply r = Fetch("Range: bytes=0-9\r\nIf-Range: " + c.ifRange + "\r\n");
        EXPECT_EQ(r.status, c.status) << c.ifRange;
        EXPECT_EQ(r.body, c.body) << c.ifRange;
        EXPECT_EQ(r.header("ETag"), c.etag) << c.ifRange;
    }
    EXPECT_EQ(Fetch("Range: bytes=0-9\r\n").header("Content-Range"), "bytes 0-9/12000");
    EXPECT_EQ(Fetch().header("Last-Modified"), d2);
    EXPECT_NE(second.substr(0, content.size()), content);

    server->ClearRecords();
    server->setKnobs({.numberedEtag = true});
    EXPECT_EQ(Fetch().header("ETag"), "\"n1\"");
    EXPECT_EQ(Fetch().header("ETag"), "\"n2\"");
}

TEST_F(ServersFault, StatusOverridesAndRequestLimit) {
    struct Case { FaultKnobs knobs; int status; std::string header, value; };
    for (const Case& c : {Case{{.status = 500}, 500, "", ""},
                          Case{{.status = 401}, 401, "WWW-Authenticate", "Basic realm=\"quillaby-test\""},
                          Case{{.status = 302, .location = "http://127.0.0.1:1/b.zip"}, 302,
                               "Location", "http://127.0.0.1:1/b.zip"},
                          Case{{.status = 301, .location = "b.zip"}, 301, "Location", "b.zip"}}) {
        server->setKnobs(c.knobs);
        HttpReply r = Fetch();
        EXPECT_EQ(r.status, c.status);
        if (!c.header.empty()) {
            EXPECT_EQ(r.header(c.header), c.value);
        }
    }
    server->ClearRecords();
    server->setKnobs({.maxRequests = 1});
    EXPECT_EQ(Fetch().status, 200);
    EXPECT_EQ(Fetch().status, 503);
}

TEST_F(ServersFault, StallHoldsTheConnectionUntilStop) {
    server->setKnobs({.stallAfterBytes = 2000});
    HttpReply stalled = Fetch("", 300ms);
    EXPECT_EQ(stalled.body, content.substr(0, 2000));

    // Silent: the request is read and never answered.
    server->setKnobs({.silent = true});
    EXPECT_EQ(LoopbackExchange(server->port(), Get("/f"), 200ms), "");
    EXPECT_EQ(server->requestCount(), 2);

    // Many stalled connections at once still end promptly with the server.
    server->setKnobs({.stallAfterBytes = 10});
    std::vector<int> clients;
    for (int i = 0; i < 1000; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << i;
        std::string request = Get("/f");
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        clients.push_back(fd);
    }
    EXPECT_TRUE(waitFor([&] { return server->requestCount() == 1002; }, 20s))
        << server->requestCount();
    EXPECT_GE(server->openConnections(), 1000);
    auto stopStart = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(SecondsSince(stopStart), 2.0);
    for (int fd : clients) ::close(fd);
}

TEST_F(ServersFault, TrickleEveryNthConnection) {
    server->setKnobs({.trickleBytesPerSec = 10000, .trickleEveryNth = 2});
    auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch().body, content);  // connection 1: about a second
    double trickled = SecondsSince(t1);
    auto t2 = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch().body, content);  // connection 2: at full speed
    double fast = SecondsSince(t2);
    EXPECT_GT(trickled, 0.7);
    EXPECT_LT(fast, trickled / 2);
}

TEST(ServersFaultProgram, ServesAFileAndPrintsItsPort) {
    Sandbox sandbox;
    const std::string body = RandomBytes(300000, 5);
    WriteFile(sandbox.file("big.bin"), body);
    SpawnOptions spawn;
    spawn.stdoutPath = sandbox.file("port.txt");
    auto child = ChildProcess::Spawn({QUILLABY_FAULT_SERVER_PATH, "--file", sandbox.file("big.bin"),
                                      "--trickle-every", "4", "--trickle-rate", "51200"},
                                     spawn);
    ASSERT_TRUE(child);
    ASSERT_TRUE(waitFor([&] { return ReadFile(spawn.stdoutPath).find('\n') != std::string::npos; },
                        10s));
    int port = std::stoi(ReadFile(spawn.stdoutPath));
    // Connection 1 is trickled; take only its first bytes.
    LoopbackExchange(port, "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 100ms, 10);
    HttpReply r = ParseHttpReply(LoopbackExchange(port, Get("/x", "Range: bytes=100000-\r\n")));
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body, body.substr(100000));
    child->Terminate();
    EXPECT_TRUE(WIFEXITED(child->waitStatus()));
    EXPECT_EQ(WEXITSTATUS(child->waitStatus()), 0);
}

class ServersVsftpd : public ::testing::Test {
protected:
    // One FTP exchange on the control connection; returns everything the server said.
    std::string Control(const std::string& commands) {
        return LoopbackExchange(ftp->port(), commands, 1s);
    }
    Sandbox sandbox;
    std::unique_ptr<VsftpdServer> ftp;
};

TEST_F(ServersVsftpd, AnonymousAndUserLoginsPassiveAndActive) {
    ftp = VsftpdServer::Start(sandbox, {.user = "qbtestftp", .pass = "ftp secret"});
    QB_REQUIRE_SERVER(ftp);
    const std::string body = RandomBytes(5000, 9);
    WriteFile(ftp->root() + "/f.bin", body);

    std::string reply = Control("USER anonymous\r\nPASS me@\r\nREST 10\r\nTYPE I\r\nSIZE /f.bin\r\n"
                                "PASV\r\nQUIT\r\n");
    EXPECT_NE(reply.find("331 "), std::string::npos) << reply;
    EXPECT_NE(reply.find("230 "), std::string::npos) << reply;
    EXPECT_NE(reply.find("350 "), std::string::npos) << reply;
    EXPECT_NE(reply.find("213 5000"), std::string::npos) << reply;
    EXPECT_NE(reply.find("227 Entering Passive Mode (127,0,0,1,"), std::string::npos) << reply;

    std::string wrong = Control("USER qbtestftp\r\nPASS bad\r\nQUIT\r\n");
    EXPECT_NE(wrong.find("530 "), std::string::npos) << wrong;

    // Whole transfers in both data modes, and a restarted one, as the user.
    std::string out;
    const std::string url = "ftp://qbtestftp:ftp%20secret@127.0.0.1:" +
                            std::to_string(ftp->port()) + "/f.bin";
    ASSERT_EQ(RunProgram({"/usr/bin/curl", "-s", url}, "", &out), 0) << ftp->log();
    EXPECT_EQ(out, body);
    out.clear();
    ASSERT_EQ(RunProgram({"/usr/bin/curl", "-s", "-P", "127.0.0.1", "-C", "4096", url}, "", &out), 0)
        << ftp->log();
    EXPECT_EQ(out, body.substr(4096));
}

}  // namespace
}  // namespace qb::test
