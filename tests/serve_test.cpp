// quillaby-cli serve against real clients: the npm client library over WebSocket, plain
// JSON-RPC over HTTP, Debian's aria2c for the shapes, and the web page in headless Chromium.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include <map>
#include <set>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "fixture.h"
#include "servers/headless_chromium.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using json = nlohmann::json;

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One POST to 127.0.0.1:port; status 0 when the server could not be reached.
HttpAnswer Post(int port, const std::string& target, const std::string& body,
                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    HttpAnswer a;
    try {
        asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(std::chrono::seconds(20));
        stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        req.set(http::field::content_type, "application/json");
        for (const auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        a.status = res.result_int();
        a.body = res.body();
    } catch (const std::exception&) {
    }
    return a;
}

// One GET of `target` from 127.0.0.1:port, with the answer's Content-Type.
HttpAnswer Get(int port, const std::string& target, std::string* type = nullptr) {
    HttpAnswer a;
    try {
        asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(std::chrono::seconds(20));
        stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        http::request<http::empty_body> req{http::verb::get, target, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        a.status = res.result_int();
        a.body = res.body();
        if (type) *type = std::string(res[http::field::content_type]);
    } catch (const std::exception&) {
    }
    return a;
}

// Whether a WebSocket to /jsonrpc opens when the page is `origin` (none when empty). With
// `message`, that is sent and the answer (or the reason the connection closed) put in `answer`.
// `host`: the Host header sent, 127.0.0.1:port when empty.
bool WebSocketOpens(int port, const std::string& origin, const std::string& message = "", std::string* answer = nullptr,
                    const std::string& host = "") {
    namespace websocket = beast::websocket;
    try {
        asio::io_context ioc;
        websocket::stream<beast::tcp_stream> ws(ioc);
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
        beast::get_lowest_layer(ws).connect(
            asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
            if (!origin.empty()) r.set(http::field::origin, origin);
        }));
        ws.handshake(host.empty() ? "127.0.0.1:" + std::to_string(port) : host, "/jsonrpc");
        if (!message.empty()) {
            ws.write(asio::buffer(message));
            beast::flat_buffer buffer;
            boost::system::error_code ec;
            ws.read(buffer, ec);
            *answer = ec ? "closed " + std::to_string(ws.reason().code) : beast::buffers_to_string(buffer.data());
            if (ec) return true;
        }
        ws.close(websocket::close_code::normal);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Starts `serve` on a free port with the profile's PATH at <sandbox>/dl and waits until it answers.
class ServeTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl");
        ASSERT_EQ(0, ::mkdir(dl.c_str(), 0755));
        ASSERT_EQ(0, RunCli({"--profile", profileDir(), "set", "PATH", dl}).status);
        WriteFile(sandbox.file("secret"), secret + "\n");
    }

    bool StartServe(std::vector<std::string> extra = {}) {
        port = FreeLoopbackPort();
        std::vector<std::string> args = {"--profile", profileDir(), "serve", "--listen", "127.0.0.1:" + std::to_string(port)};
        args.insert(args.end(), secretArgs.begin(), secretArgs.end());
        args.insert(args.end(), extra.begin(), extra.end());
        serve = std::make_unique<BackgroundCli>(args, std::vector<std::string>{}, sandbox.file("serve.err"));
        return waitFor([&] { return Post(port, "/jsonrpc", "{}").status != 0; }, std::chrono::seconds(20));
    }

    json Call(const std::string& method, json params = json::array()) {
        params.insert(params.begin(), "token:" + secret);
        json req = {{"jsonrpc", "2.0"}, {"id", "t"}, {"method", method}, {"params", params}};
        HttpAnswer a = Post(port, "/jsonrpc", req.dump());
        json r = json::parse(a.body, nullptr, false);
        return r.is_discarded() ? json{{"error", a.body}} : r;
    }

    std::string StatusOf(const std::string& gid) {
        json r = Call("aria2.tellStatus", {gid, {"status"}});
        return r.contains("result") ? r["result"].value("status", "") : r.dump();
    }

    // The peer's RPC server beside ours, with the same secret and a folder of its own; the
    // test's end stops it. Its port is `peerPort`.
    std::unique_ptr<ChildProcess> StartPeer(std::vector<std::string> extra = {}) {
        if (!ProgramExists("/usr/bin/aria2c")) return nullptr;
        peerPort = FreeLoopbackPort();
        const std::string peerDir = sandbox.file("peer");
        ::mkdir(peerDir.c_str(), 0755);
        std::vector<std::string> args = {"/usr/bin/aria2c", "--enable-rpc", "--rpc-listen-port=" + std::to_string(peerPort),
                                         "--rpc-secret=" + secret, "--dir=" + peerDir, "--no-conf", "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto peer = ChildProcess::Spawn(args);
        if (peer && !waitFor([&] { return Post(peerPort, "/jsonrpc", "{}").status != 0; }, std::chrono::seconds(20))) return nullptr;
        return peer;
    }

    std::string dl;
    std::string secret = "s3cret-token";
    // How serve is told its secret; a test may change it before StartServe.
    std::vector<std::string> secretArgs = {"--secret-file", sandbox.file("secret")};
    int port = 0;
    int peerPort = 0;
    std::unique_ptr<BackgroundCli> serve;
};

// The npm package, installed once per build tree into <build>/node (never into the sources).
std::string NodeModules() {
    const std::string dir = std::string(QUILLABY_BUILD_DIR) + "/node";
    if (!FileExists(dir + "/node_modules/aria2/package.json")) {
        ::mkdir(dir.c_str(), 0755);
        std::string out;
        RunProgram({"/bin/sh", "-c", "cd '" + dir + "' && npm install --no-audit --no-fund --silent aria2@4 >/dev/null 2>&1"},
                   "", &out, std::chrono::seconds(180));
    }
    return FileExists(dir + "/node_modules/aria2/package.json") ? dir + "/node_modules" : "";
}

TEST_F(ServeTest, NpmClientAddsOverWebSocketAndIsToldOfTheEnd) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string modules = NodeModules();
    if (modules.empty()) {
        if (RunningInCi()) FAIL() << "the npm package aria2 could not be installed";
        GTEST_SKIP() << "the npm package aria2 could not be installed";
    }
    const std::string one = RandomBytes(3 * 1024 * 1024 + 77, 1);
    WriteFile(nginx->root() + "/one.bin", one);
    for (int i = 0; i < 3; ++i) WriteFile(nginx->root() + "/m" + std::to_string(i) + ".bin", RandomBytes(200000 + i, 10 + i));
    ASSERT_TRUE(StartServe());
    const std::string script = R"JS(
const Aria2 = require("aria2");
const [port, secret, base] = process.argv.slice(2);
(async () => {
  const out = {};
  const client = new Aria2({ host: "127.0.0.1", port: Number(port), secure: false, secret, path: "/jsonrpc" });
  await client.open();
  const ended = new Map();
  const waitEnd = (gid) => new Promise((resolve) => {
    if (ended.has(gid)) return resolve(ended.get(gid));
    ended.set(gid, resolve);
  });
  const told = (name) => ([{ gid }]) => {
    const w = ended.get(gid);
    if (typeof w === "function") w(name); else ended.set(gid, name);
  };
  client.on("onDownloadComplete", told("complete"));
  client.on("onDownloadError", told("error"));
  const gid = await client.call("addUri", [base + "/files/one.bin"], { out: "one.bin" });
  out.gid = gid;
  out.end = await waitEnd(gid);
  const many = await client.multicall([0, 1, 2].map((i) => ["addUri", [base + "/files/m" + i + ".bin"]]));
  out.many = many.map((r) => r[0]);
  out.manyEnds = await Promise.all(out.many.map(waitEnd));
  const wrong = new Aria2({ host: "127.0.0.1", port: Number(port), secure: false, secret: "wrong", path: "/jsonrpc" });
  await wrong.open();
  try { await wrong.call("tellActive"); out.wrong = "accepted"; }
  catch (e) { out.wrong = { code: e.code, message: e.message }; }
  await wrong.close();
  await client.close();
  console.log(JSON.stringify(out));
})().catch((e) => { console.log(JSON.stringify({ failed: String(e) })); process.exit(1); });
)JS";
    WriteFile(sandbox.file("client.js"), script);
    std::string out;
    const int rc = RunProgram({"/usr/bin/env", "NODE_PATH=" + modules, "/usr/bin/node", sandbox.file("client.js"),
                               std::to_string(port), secret, nginx->url("")},
                              "", &out, std::chrono::seconds(120));
    ASSERT_EQ(0, rc) << out << ReadFile(sandbox.file("serve.err"));
    json r = json::parse(out);
    EXPECT_EQ("complete", r["end"]) << out;
    EXPECT_TRUE(one == ReadFile(dl + "/one.bin"));
    ASSERT_EQ(3u, r["many"].size()) << out;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("complete", r["manyEnds"][i]) << out;
        EXPECT_TRUE(RandomBytes(200000 + i, 10 + i) == ReadFile(dl + "/m" + std::to_string(i) + ".bin"));
    }
    EXPECT_EQ(1, r["wrong"]["code"]) << out;
    EXPECT_EQ("Unauthorized", r["wrong"]["message"]) << out;
}

TEST_F(ServeTest, PauseAndUnpauseOfARunningDownloadEndsIdentical) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 400 * 1024});
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(2 * 1024 * 1024 + 5, 3);
    WriteFile(nginx->root() + "/slow.bin", content);
    ASSERT_TRUE(StartServe());
    json added = Call("aria2.addUri", {{nginx->url("/slow/slow.bin")}, {{"split", "2"}}});
    ASSERT_TRUE(added.contains("result")) << added.dump();
    const std::string gid = added["result"];
    EXPECT_EQ(16u, gid.size());
    ASSERT_TRUE(waitFor([&] {
        json st = Call("aria2.tellStatus", {gid, {"status", "completedLength"}});
        return st["result"].value("status", "") == "active" && st["result"].value("completedLength", "0") != "0";
    }, std::chrono::seconds(30)));
    EXPECT_EQ(gid, Call("aria2.pause", {gid})["result"]);
    ASSERT_TRUE(waitFor([&] { return StatusOf(gid) == "paused"; }, std::chrono::seconds(30)));
    EXPECT_EQ(gid, Call("aria2.unpause", {gid})["result"]);
    ASSERT_TRUE(waitFor([&] { return StatusOf(gid) == "complete"; }, std::chrono::seconds(60))) << StatusOf(gid);
    EXPECT_TRUE(content == ReadFile(dl + "/slow.bin"));
    json st = Call("aria2.tellStatus", {gid});
    EXPECT_EQ(std::to_string(content.size()), st["result"]["completedLength"]);
    // The id survives a restart of the server.
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    ASSERT_TRUE(StartServe());
    EXPECT_EQ("complete", StatusOf(gid));
}

TEST_F(ServeTest, RemoveByIdTakesThatJobOnlyWhileAnotherRuns) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 400 * 1024});
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(1024 * 1024 + 7, 5);
    WriteFile(nginx->root() + "/a.bin", content);
    WriteFile(nginx->root() + "/b.bin", content);
    ASSERT_TRUE(StartServe());
    ASSERT_EQ("OK", Call("aria2.changeGlobalOption", {{{"max-concurrent-downloads", "1"}}})["result"]);
    const std::string a = Call("aria2.addUri", {{nginx->url("/slow/a.bin")}})["result"];
    const std::string b = Call("aria2.addUri", {{nginx->url("/slow/b.bin")}})["result"];
    ASSERT_NE(a, b);
    ASSERT_TRUE(waitFor([&] { return StatusOf(a) == "active"; }, std::chrono::seconds(30))) << StatusOf(a);
    EXPECT_EQ("waiting", StatusOf(b));
    // The waiting one goes by its id; the running one goes on under its own.
    EXPECT_EQ(b, Call("aria2.remove", {b})["result"]);
    ASSERT_TRUE(waitFor([&] { return StatusOf(b) == "removed"; }, std::chrono::seconds(30))) << StatusOf(b);
    EXPECT_NE("removed", StatusOf(a));
    ASSERT_TRUE(waitFor([&] { return StatusOf(a) == "complete"; }, std::chrono::seconds(60))) << StatusOf(a);
    EXPECT_TRUE(content == ReadFile(dl + "/a.bin"));
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    // The store kept the one that ran, and nothing of the other.
    const CliResult list = RunCli({"--profile", profileDir(), "list", "--json"});
    EXPECT_EQ(0, list.status);
    EXPECT_NE(list.out.find("/slow/a.bin"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("/slow/b.bin"), std::string::npos) << list.out;
}

TEST_F(ServeTest, AddUriSendsTheHeaderRefererAndAgentItIsGiven) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(300 * 1024 + 9, 4);
    WriteFile(nginx->root() + "/bound.bin", content);
    ASSERT_TRUE(StartServe());
    // /session/ answers 403 unless the page's cookie and a referer naming /page/ come along.
    json added = Call("aria2.addUri", {{nginx->url("/session/bound.bin")},
                                       {{"header", {"Cookie: " + NginxOptions{}.sessionCookie}},
                                        {"referer", nginx->url("/page/index.html")},
                                        {"user-agent", "rpc-test/1"}}});
    ASSERT_TRUE(added.contains("result")) << added.dump();
    const std::string gid = added["result"];
    ASSERT_TRUE(waitFor([&] { return StatusOf(gid) == "complete" || StatusOf(gid) == "error"; }, std::chrono::seconds(30)));
    EXPECT_EQ("complete", StatusOf(gid));
    EXPECT_TRUE(content == ReadFile(dl + "/bound.bin"));
    EXPECT_NE(nginx->accessLog().find("rpc-test/1"), std::string::npos);
    const json opt = Call("aria2.getOption", {gid});
    EXPECT_EQ(nginx->url("/page/index.html"), opt["result"].value("referer", "")) << opt.dump();
    EXPECT_EQ("rpc-test/1", opt["result"].value("user-agent", "")) << opt.dump();
    // A header line that would add a line of its own is refused before anything is made.
    json bad = Call("aria2.addUri", {{nginx->url("/files/bound.bin")}, {{"header", {"X-A: b\r\nX-B: c"}}}});
    EXPECT_TRUE(bad.contains("error")) << bad.dump();
    // A URL login beside an Authorization header: the header's line alone goes (nginx answers
    // 400 to two), so the URL's wrong password does not matter.
    const std::string login = "http://user:wrong@" + nginx->url("/auth/bound.bin").substr(7);
    json authed = Call("aria2.addUri", {{login}, {{"header", {"Authorization: Basic " + Base64("user:secret")}}, {"out", "authed.bin"}}});
    ASSERT_TRUE(authed.contains("result")) << authed.dump();
    const std::string authedGid = authed["result"];
    ASSERT_TRUE(waitFor([&] { return StatusOf(authedGid) == "complete" || StatusOf(authedGid) == "error"; }, std::chrono::seconds(30)));
    EXPECT_EQ("complete", StatusOf(authedGid)) << Call("aria2.tellStatus", {authedGid}).dump();
    EXPECT_TRUE(content == ReadFile(dl + "/authed.bin"));
}

TEST_F(ServeTest, AMovedUrlBecomesAJobWithTheMovedJobsOptions) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(200 * 1024 + 3, 6);
    WriteFile(nginx->root() + "/r.bin", content);
    ASSERT_TRUE(StartServe());
    json added = Call("aria2.addUri", {{nginx->url("/moved/r.bin")}, {{"split", "3"}, {"referer", "http://r.example/"}}});
    ASSERT_TRUE(added.contains("result")) << added.dump();
    std::string followed;
    ASSERT_TRUE(waitFor([&] {
        const json stopped = Call("aria2.tellStopped", {0, 10, {"gid", "status", "files"}});
        for (const auto& j : stopped["result"])
            if (j["status"] == "complete" && j["files"][0]["uris"][0]["uri"] == nginx->url("/files/r.bin")) followed = j["gid"];
        return !followed.empty();
    }, std::chrono::seconds(30)));
    EXPECT_NE(followed, added["result"]);
    const json opt = Call("aria2.getOption", {followed});
    EXPECT_EQ("3", opt["result"].value("split", "")) << opt.dump();
    EXPECT_EQ("http://r.example/", opt["result"].value("referer", "")) << opt.dump();
    EXPECT_TRUE(content == ReadFile(opt["result"].value("dir", "") + "/" + opt["result"].value("out", "")));
}

TEST_F(ServeTest, SixteenRedirectsAtOnceAllBecomeDownloads) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    constexpr int kJobs = 16;
    ASSERT_EQ(0, RunCli({"--profile", profileDir(), "set", "TOTALREAD", std::to_string(kJobs)}).status);
    ASSERT_TRUE(StartServe());
    json batch = json::array();
    for (int i = 0; i < kJobs; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bin";
        WriteFile(nginx->root() + "/" + name, RandomBytes(30000 + i, 60 + i));
        batch.push_back({{"jsonrpc", "2.0"}, {"id", i}, {"method", "aria2.addUri"},
                         {"params", {"token:" + secret, {nginx->url("/moved/" + name)}}}});
    }
    const HttpAnswer added = Post(port, "/jsonrpc", batch.dump());
    ASSERT_EQ(added.status, 200) << added.body;
    std::map<std::string, std::string> done;  // the followed URL's file, by the URL
    const bool all = waitFor([&] {
        const json stopped = Call("aria2.tellStopped", {0, 100, {"gid", "status", "files"}});
        for (const auto& j : stopped["result"])
            if (j["status"] == "complete") done[j["files"][0]["uris"][0]["uri"]] = j["files"][0]["path"];
        return done.size() == static_cast<size_t>(kJobs);
    }, std::chrono::seconds(60));
    EXPECT_TRUE(all) << done.size() << " of " << kJobs << " followed: " << Call("aria2.tellStopped", {0, 100, {"status", "errorMessage"}}).dump();
    for (int i = 0; i < kJobs; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bin";
        const auto it = done.find(nginx->url("/files/" + name));
        ASSERT_NE(it, done.end()) << name;
        EXPECT_TRUE(ReadFile(it->second) == ReadFile(nginx->root() + "/" + name)) << name << " at " << it->second;
    }
}

TEST_F(ServeTest, TellStatusHasTheKeysOfAria2c) {
    if (!ProgramExists("/usr/bin/aria2c")) {
        if (RunningInCi()) FAIL() << "aria2c is missing (tools/install-deps --test)";
        GTEST_SKIP() << "aria2c is missing";
    }
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(nginx->root() + "/k.bin", RandomBytes(1500000, 5));
    ASSERT_TRUE(StartServe());
    auto peer = StartPeer();
    ASSERT_TRUE(peer);
    auto keysAtEnd = [&](int p) {
        std::swap(p, port);
        json added = Call("aria2.addUri", {{nginx->url("/files/k.bin")}});
        std::string gid = added.value("result", "");
        std::set<std::string> keys;
        EXPECT_TRUE(added.contains("result")) << added.dump();
        if (waitFor([&] { return StatusOf(gid) == "complete"; }, std::chrono::seconds(30))) {
            const json st = Call("aria2.tellStatus", {gid});
            for (const auto& [k, v] : st["result"].items()) keys.insert(k);
        }
        std::swap(p, port);
        return keys;
    };
    const auto theirs = keysAtEnd(peerPort);
    const auto ours = keysAtEnd(port);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(theirs, ours);
    peer->Terminate();
}

// A client reads why a download failed from its errorCode: ours gives the code the peer gives for the
// same failure.
TEST_F(ServeTest, AFailedDownloadsErrorCodeIsThePeersForTheSameFailure) {
    if (!ProgramExists("/usr/bin/aria2c")) {
        if (RunningInCi()) FAIL() << "aria2c is missing (tools/install-deps --test)";
        GTEST_SKIP() << "aria2c is missing";
    }
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(nginx->root() + "/c.bin", RandomBytes(70000, 6));
    ASSERT_TRUE(StartServe());
    auto peer = StartPeer({"--max-tries=1"});
    ASSERT_TRUE(peer);
    struct Row {
        const char* what;
        std::string uri;
        json options;
        const char* code;
    };
    const Row rows[] = {
        {"a file the server does not have", nginx->url("/files/none.bin"), json::object(), "3"},
        {"a name that does not exist", "http://nosuch.example/c.bin", json::object(), "19"},
        {"a checksum the file does not have", nginx->url("/files/c.bin"), {{"checksum", "sha-256=" + std::string(64, '0')}}, "32"},
    };
    auto codeAtEnd = [&](int p, const Row& row) {
        std::swap(p, port);
        json added = Call("aria2.addUri", {{row.uri}, row.options});
        const std::string gid = added.value("result", "");
        std::string code = "no end: " + added.dump();
        if (waitFor([&] { return StatusOf(gid) == "error"; }, std::chrono::seconds(30)))
            code = Call("aria2.tellStatus", {gid, {"errorCode"}})["result"].value("errorCode", "");
        std::swap(p, port);
        return code;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.code, codeAtEnd(peerPort, row));
        EXPECT_EQ(row.code, codeAtEnd(port, row));
    }
    peer->Terminate();
}

TEST_F(ServeTest, AFileThatCannotBeMadeEndsTheDownloadAtOnceWithItsReason) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(nginx->root() + "/m.bin", RandomBytes(70000, 8));
    // A file stands where the download folder should be: no retry makes it a folder.
    WriteFile(sandbox.file("afile"), "a file");
    const std::string folder = sandbox.file("afile") + "/dl";
    ASSERT_EQ(0, RunCli({"--profile", profileDir(), "set", "PATH", folder}).status);
    ASSERT_EQ(0, RunCli({"--profile", profileDir(), "set", "RETRY", "3"}).status);
    ASSERT_TRUE(StartServe());
    json added = Call("aria2.addUri", {{nginx->url("/files/m.bin")}});
    ASSERT_TRUE(added.contains("result")) << added.dump();
    const std::string gid = added["result"];
    ASSERT_TRUE(waitFor([&] { return StatusOf(gid) == "error"; }, std::chrono::seconds(30)));
    const json st = Call("aria2.tellStatus", {gid, {"errorCode", "errorMessage"}})["result"];
    EXPECT_EQ("Error: Can't save file: " + folder + "/m.bin: Not a directory", st.value("errorMessage", "")) << st.dump();
    EXPECT_NE("0", st.value("errorCode", "0")) << st.dump();
    // Asked once: the probe of the one run.
    const std::string log = nginx->accessLog();
    size_t asked = 0;
    for (size_t at = log.find("GET /files/m.bin"); at != std::string::npos; at = log.find("GET /files/m.bin", at + 1)) ++asked;
    EXPECT_EQ(1u, asked) << log;
}

TEST_F(ServeTest, RefusesWhatIsNotAllowed) {
    // A listen address other than loopback needs a secret.
    CliResult open = RunCli({"--profile", profileDir(), "serve", "--listen", "0.0.0.0:" + std::to_string(FreeLoopbackPort())},
                            "", {"QUILLABY_RPC_SECRET="});
    EXPECT_EQ(2, open.status) << open.err;
    ASSERT_TRUE(StartServe({"--allow-origin", "http://ui.example"}));
    EXPECT_EQ(413, Post(port, "/jsonrpc", std::string(1024 * 1024 + 10, ' ')).status);
    EXPECT_EQ(431, Post(port, "/jsonrpc", "{}", {{"X-Padding", std::string(20000, 'a')}}).status);
    EXPECT_EQ(-32700, json::parse(Post(port, "/jsonrpc", "{nope").body)["error"]["code"]);
    // Nesting without end is refused, and the server lives on.
    const std::string deep = R"({"jsonrpc":"2.0","id":)" + std::string(300000, '[') + std::string(300000, ']') + "}";
    EXPECT_EQ(-32700, json::parse(Post(port, "/jsonrpc", deep).body)["error"]["code"]);
    EXPECT_EQ(1, Call("aria2.noSuchMethod")["error"]["code"]);
    EXPECT_EQ(1, Call("aria2.addTorrent", {"x"})["error"]["code"]);
    // A page of another site, or a name pointed at the loopback address, is not let in.
    EXPECT_EQ(403, Post(port, "/jsonrpc", "{}", {{"Origin", "http://elsewhere.example"}}).status);
    EXPECT_EQ(403, Post(port, "/jsonrpc", "{}", {{"Host", "rebound.example:" + std::to_string(port)}}).status);
    EXPECT_EQ(200, Post(port, "/jsonrpc", "{}", {{"Origin", "http://ui.example"}}).status);
    const std::string own = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(WebSocketOpens(port, own));
    EXPECT_TRUE(WebSocketOpens(port, "http://ui.example"));
    EXPECT_FALSE(WebSocketOpens(port, "http://elsewhere.example"));
    std::string answer;
    ASSERT_TRUE(WebSocketOpens(port, "", R"({"jsonrpc":"2.0","id":7,"method":"aria2.getGlobalStat","params":["token:wrong"]})", &answer));
    EXPECT_EQ(1, json::parse(answer)["error"]["code"]) << answer;
    ASSERT_TRUE(WebSocketOpens(port, "", std::string(1024 * 1024 + 1, ' '), &answer));
    EXPECT_EQ("closed 1009", answer);
    // out is a name, dir a folder the profile allows.
    const json cases[] = {
        {{"out", "../escape.bin"}}, {{"out", "sub/x.bin"}}, {{"dir", sandbox.path()}}, {{"dir", dl + "/../.."}},
    };
    for (const auto& options : cases) {
        json r = Call("aria2.addUri", {{"http://127.0.0.1:1/x.bin"}, options});
        EXPECT_EQ(1, r["error"]["code"]) << options.dump() << r.dump();
    }
    json sub = Call("aria2.addUri", {{"http://127.0.0.1:1/y.bin"}, {{"dir", dl + "/sub"}, {"out", "z.bin"}}});
    ASSERT_TRUE(sub.contains("result")) << sub.dump();
    json opt = Call("aria2.getOption", {sub["result"]});
    EXPECT_EQ(dl + "/sub", opt["result"]["dir"]);
    EXPECT_EQ("z.bin", opt["result"]["out"]);
    // The global options are the settings.
    EXPECT_EQ("OK", Call("aria2.changeGlobalOption", {{{"max-concurrent-downloads", "2"}}})["result"]);
    EXPECT_EQ("2", Call("aria2.getGlobalOption")["result"]["max-concurrent-downloads"]);
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    EXPECT_EQ("2\n", RunCli({"--profile", profileDir(), "show", "TOTALREAD"}).out);
    EXPECT_EQ(std::string::npos, ReadFile(sandbox.file("serve.err")).find(secret));
}


TEST_F(ServeTest, ThePageAddsAUrlAndShowsItFinished) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    if (HeadlessChromium::FindProgram().empty()) {
        if (RunningInCi()) FAIL() << "chromium is missing";
        GTEST_SKIP() << "chromium is missing";
    }
    const std::string content = RandomBytes(700000, 9);
    WriteFile(nginx->root() + "/page.bin", content);
    ASSERT_TRUE(StartServe());
    const std::string page = "http://127.0.0.1:" + std::to_string(port) + "/";
    ChromiumOptions options;
    options.startUrl = page;
    auto browser = HeadlessChromium::Start(sandbox, options);
    QB_REQUIRE_SERVER(browser);
    const std::string tab = browser->AttachTo("page", page, std::chrono::seconds(20));
    ASSERT_FALSE(tab.empty()) << browser->log();
    auto until = [&](const std::string& expression, const std::string& want) {
        std::string last;
        bool ok = waitFor([&] {
            pelloch::JsonValue v;
            std::string error;
            last = browser->Evaluate(tab, expression, v, error) ? v.text : error;
            if (last == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        }, std::chrono::seconds(30));
        return ok ? testing::AssertionSuccess() : testing::AssertionFailure() << expression << " gave " << last;
    };
    // The texts come from the server, so their arrival says the script runs.
    ASSERT_TRUE(until("document.querySelector('#add button').textContent", "Add")) << browser->log();
    // Without the secret the server refuses, and the page says so rather than "Connected".
    EXPECT_TRUE(until("document.getElementById('connectError').textContent", "Unauthorized"));
    EXPECT_TRUE(until("document.getElementById('state').textContent", "Not connected"));
    pelloch::JsonValue v;
    std::string error;
    const std::string fill = "document.getElementById('secret').value = '" + secret + "';"
                             "document.querySelector('#connect button').click();"
                             "document.getElementById('urls').value = '" + nginx->url("/files/page.bin") + "\\n" +
                             nginx->url("/files/gone.bin") + "';"
                             "document.querySelector('#add button').click(); 'done'";
    ASSERT_TRUE(browser->Evaluate(tab, fill, v, error)) << error;
    // The secret's first answered call replaces the refusal, without a reload.
    EXPECT_TRUE(until("document.getElementById('connectError').textContent", ""));
    EXPECT_TRUE(until("document.getElementById('state').textContent", "Connected"));
    EXPECT_TRUE(until("(document.querySelector('#jobs li[data-status=complete] .status') || {}).textContent || ''",
                      "Finished"))
        << (browser->Evaluate(tab, "document.body.innerText", v, error) ? v.text : error) << browser->log();
    EXPECT_TRUE(content == ReadFile(dl + "/page.bin"));
    // A failure reads as the download's own text, once.
    EXPECT_TRUE(until("(document.querySelector('#jobs li[data-status=error] .status') || {}).textContent || ''",
                      "Error: HTTP/1.1 404 Not Found"))
        << (browser->Evaluate(tab, "document.body.innerText", v, error) ? v.text : error);
}

// A TCP connection to 127.0.0.1:port whose sends give up after `sendTimeout`; -1 when none.
int RawConnect(int port, std::chrono::seconds sendTimeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{static_cast<time_t>(sendTimeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// False once a send fails: `closedByPeer` tells a connection the server ended from a send that
// only timed out.
bool SendAll(int fd, const std::string& data, bool* closedByPeer = nullptr) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (closedByPeer) *closedByPeer = errno == EPIPE || errno == ECONNRESET;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A client's text frame: masked, as RFC 6455 has every client frame.
std::string WebSocketFrame(const std::string& payload) {
    std::string f = "\x81";
    f += static_cast<char>(0x80 | 127);
    for (int i = 7; i >= 0; --i) f += static_cast<char>((static_cast<uint64_t>(payload.size()) >> (8 * i)) & 0xFF);
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

// The head of the answer on `fd`, read byte by byte so that nothing after it is taken.
std::string ReadHead(int fd) {
    std::string head;
    char c;
    while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    return head;
}

std::string RawPost(int port, const std::string& body) {
    return "POST /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string RawUpgrade(int port) {
    return "GET /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

// A batch of `n` calls of `method`, each carrying `token` first and an id padded to `idBytes`.
std::string Batch(size_t n, const std::string& token, const std::string& method = "aria2.getVersion", size_t idBytes = 4) {
    json calls = json::array();
    for (size_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i);
        id.resize(std::max(idBytes, id.size()), 'x');
        calls.push_back({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", {token}}});
    }
    return calls.dump();
}

// The peak resident size of a process, in KiB, as /proc tells it; 0 when unknown.
long PeakRssKib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

TEST_F(ServeTest, OnlyLoopbackNamesPassTheHostCheck) {
    ASSERT_TRUE(StartServe());
    const std::string p = ":" + std::to_string(port);
    const std::string call = json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "aria2.getGlobalStat"}, {"params", {"token:" + secret}}}.dump();
    struct Row {
        std::string host, origin;
        int status;
    };
    const Row rows[] = {
        {"127.0.0.1" + p, "", 200},
        {"127.0.0.1", "", 200},
        {"127.1.2.3" + p, "", 200},
        {"localhost" + p, "", 200},
        {"LocalHost" + p, "", 200},
        {"[::1]" + p, "", 200},
        {"[0:0:0:0:0:0:0:1]" + p, "", 200},
        {"127.0.0.1" + p, "http://127.0.0.1" + p, 200},
        // A name that was pointed at the loopback address, however it starts.
        {"127.0.0.1.rebound.example" + p, "", 403},
        {"127.0.0.1.rebound.example" + p, "http://127.0.0.1.rebound.example" + p, 403},
        {"localhost.rebound.example" + p, "", 403},
        {"127.example" + p, "", 403},
        {"rebound.example" + p, "", 403},
        // Short, octal and other spellings are names to a browser, not this address.
        {"127.1" + p, "", 403},
        {"0177.0.0.1" + p, "", 403},
        {"127.0.0.1.", "", 403},
        {"128.0.0.1" + p, "", 403},
        {"[::1].rebound.example", "", 403},
        {"[::2]" + p, "", 403},
        {"127.0.0.1:notaport", "", 403},
        {"127.0.0.1:99999", "", 403},
        {"", "", 403},
        // Another page's origin, even the same server under another name.
        {"127.0.0.1" + p, "http://localhost" + p, 403},
        {"127.0.0.1" + p, "null", 403},
        {"127.0.0.1" + p, "http://rebound.example", 403},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("Host [" + row.host + "] Origin [" + row.origin + "]");
        std::vector<std::pair<std::string, std::string>> headers = {{"Host", row.host}};
        if (!row.origin.empty()) headers.emplace_back("Origin", row.origin);
        const HttpAnswer a = Post(port, "/jsonrpc", call, headers);
        EXPECT_EQ(row.status, a.status) << a.body;
        if (row.status == 200) {
            EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("result")) << a.body;
        }
    }
    EXPECT_FALSE(WebSocketOpens(port, "", "", nullptr, "127.0.0.1.rebound.example" + p));
    EXPECT_TRUE(WebSocketOpens(port, "", "", nullptr, "127.9.9.9" + p));
}

TEST_F(ServeTest, WithoutASecretGivenTheProfileMakesOneAndKeepsIt) {
    secretArgs = {};
    ASSERT_TRUE(StartServe());
    const std::string file = profileDir() + "/rpc-secret";
    struct stat st {};
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    std::string made = ReadFile(file);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ('\n', made.back());
    made.pop_back();
    EXPECT_EQ(64u, made.size());
    EXPECT_EQ(std::string::npos, made.find_first_not_of("0123456789abcdef")) << made;
    // Told where it is, never the secret itself where a log could keep it.
    const std::string said = ReadFile(sandbox.file("serve.err"));
    EXPECT_NE(std::string::npos, said.find(file)) << said;
    EXPECT_EQ(std::string::npos, said.find(made)) << said;
    const std::string untokened = R"({"jsonrpc":"2.0","id":1,"method":"aria2.getGlobalStat","params":[]})";
    EXPECT_EQ(1, json::parse(Post(port, "/jsonrpc", untokened).body)["error"]["code"]);
    secret = made;
    EXPECT_TRUE(Call("aria2.getGlobalStat").contains("result"));
    // The next start reads it back and says nothing of it.
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    ASSERT_TRUE(StartServe());
    EXPECT_EQ(made + "\n", ReadFile(file));
    EXPECT_TRUE(Call("aria2.getGlobalStat").contains("result"));
    EXPECT_EQ(std::string::npos, ReadFile(sandbox.file("serve.err")).find(file));
    // --no-secret on loopback takes calls without a token.
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    secretArgs = {"--no-secret"};
    ASSERT_TRUE(StartServe());
    EXPECT_TRUE(json::parse(Post(port, "/jsonrpc", untokened).body).contains("result"));
}

TEST_F(ServeTest, ABatchIsBoundedAndAnUnauthorisedOneIsOnlyRefused) {
    ASSERT_TRUE(StartServe());
    const std::string token = "token:" + secret;
    // One call past the bound: one answer for the whole request, and none of its calls made.
    const json over = json::parse(Post(port, "/jsonrpc", Batch(1001, token, "aria2.shutdown")).body, nullptr, false);
    ASSERT_TRUE(over.is_object()) << over.dump().substr(0, 300);
    EXPECT_EQ(-32600, over["error"]["code"]);
    json inner = json::array();
    for (int i = 0; i < 1001; ++i) inner.push_back({{"methodName", "aria2.shutdown"}, {"params", {token}}});
    const json multi = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "system.multicall"}, {"params", {inner}}};
    EXPECT_EQ(-32600, json::parse(Post(port, "/jsonrpc", multi.dump()).body)["error"]["code"]);
    EXPECT_TRUE(Call("aria2.getGlobalStat").contains("result")) << "a refused batch shut the server down";
    // At the bound every call is answered; with a wrong token each only with the refusal.
    const json all = json::parse(Post(port, "/jsonrpc", Batch(1000, token)).body, nullptr, false);
    ASSERT_TRUE(all.is_array());
    EXPECT_EQ(1000u, all.size());
    EXPECT_TRUE(all[999].contains("result")) << all[999].dump();
    const json refused = json::parse(Post(port, "/jsonrpc", Batch(1000, "token:wrong", "aria2.addUri")).body, nullptr, false);
    ASSERT_TRUE(refused.is_array());
    ASSERT_EQ(1000u, refused.size());
    for (const auto& r : refused) {
        ASSERT_FALSE(r.contains("result")) << r.dump();
        EXPECT_EQ(1, r["error"]["code"]);
        EXPECT_EQ("Unauthorized", r["error"]["message"]);
    }
    // Without the token even a method that is not there is told nothing more.
    const json unknown = json::parse(Post(port, "/jsonrpc", Batch(1, "token:wrong", "aria2.noSuch")).body, nullptr, false);
    EXPECT_EQ("Unauthorized", unknown[0]["error"].value("message", "")) << unknown.dump();
}

// Clients that send and never read: what waits for them is bounded, so the server's size is, and
// a client that does read is still answered.
TEST_F(ServeTest, ClientsThatDoNotReadCannotGrowTheServer) {
    ASSERT_TRUE(StartServe());
    // 1000 refused calls with long ids, just under 1 MiB, each answered with about as much.
    const std::string batch = Batch(1000, "token:wrong", "aria2.tellStatus", 950);
    ASSERT_LT(batch.size(), 1024u * 1024u);
    const std::string post = RawPost(port, batch);
    const std::string frame = WebSocketFrame(batch);
    constexpr int kPosts = 20, kFrames = 60;
    std::atomic<int> sent{0};
    std::atomic<int> wsClosed{0};
    std::vector<std::thread> flood;
    for (int c = 0; c < 12; ++c) {
        const bool ws = c % 2 == 1;
        flood.emplace_back([&, ws] {
            const int fd = RawConnect(port, std::chrono::seconds(ws ? 20 : 3));
            if (fd < 0) return;
            bool closed = false;
            if (ws) {
                // A client sends its frames once the handshake is answered.
                if (SendAll(fd, RawUpgrade(port), &closed) && ReadHead(fd).find(" 101 ") != std::string::npos)
                    for (int i = 0; i < kFrames && SendAll(fd, frame, &closed); ++i) ++sent;
                if (closed) ++wsClosed;
            } else {
                for (int i = 0; i < kPosts && SendAll(fd, post, &closed); ++i) ++sent;
            }
            ::close(fd);
        });
    }
    ASSERT_TRUE(waitFor([&] { return sent >= 24; }, std::chrono::seconds(30)));
    const json answered = Call("aria2.getGlobalStat");
    EXPECT_TRUE(answered.contains("result")) << answered.dump();
    for (auto& t : flood) t.join();
    // Each WebSocket that never read was closed before all its frames were taken.
    EXPECT_EQ(6, wsClosed.load());
    const long peak = PeakRssKib(serve->pid());
    EXPECT_GT(peak, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Under a sanitizer its shadow memory and the freed memory it holds back dwarf what serve keeps:
    // the bound is checked in a plain build.
    EXPECT_LT(peak, 200L * 1024) << "peak resident size in KiB";
#endif
    EXPECT_TRUE(Call("aria2.getGlobalStat").contains("result"));
}

// Out of descriptors, the server takes each further connection and closes it at once, and answers
// again as soon as descriptors are free.
TEST_F(ServeTest, OutOfDescriptorsFurtherClientsAreRefusedAndAnsweredOnceTheIdleGo) {
    secretArgs = {"--no-secret"};
    ASSERT_TRUE(StartServe());
    const rlimit low{64, 64};
    ASSERT_EQ(0, ::prlimit(serve->pid(), RLIMIT_NOFILE, &low, nullptr)) << std::strerror(errno);
    constexpr int kIdle = 160;
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = RawConnect(port, std::chrono::seconds(3));
        if (fd >= 0) idle.push_back(fd);
    }
    ASSERT_EQ(static_cast<size_t>(kIdle), idle.size());
    // Those past the limit see their end instead of waiting unanswered.
    size_t ended = 0;
    waitFor([&] {
        ended = 0;
        for (int fd : idle) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) ++ended;
        }
        return ended >= static_cast<size_t>(kIdle - 64);
    }, std::chrono::seconds(30));
    EXPECT_GE(ended, static_cast<size_t>(kIdle - 64));
    for (int fd : idle) ::close(fd);
    const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"aria2.getGlobalStat","params":[]})";
    EXPECT_TRUE(waitFor([&] { return Post(port, "/jsonrpc", call).status == 200; }, std::chrono::seconds(30)));
    EXPECT_FALSE(serve->Exited());
}

TEST_F(ServeTest, AddUriTakesOnlyPlainNamesAndDownloadSchemes) {
    ASSERT_TRUE(StartServe());
    const std::string badNames[] = {"two\nlines.bin", "red\x1b[31m.bin", "c1\xC2\x9B" "31m.bin", ".bashrc", "..",
                                    "/etc/passwd",    "../up.bin",       "a/b.bin",  "tab\t.bin", " lead.bin"};
    for (const auto& out : badNames) {
        SCOPED_TRACE(out);
        const json r = Call("aria2.addUri", {{"http://127.0.0.1:1/x.bin"}, {{"out", out}}});
        EXPECT_EQ(1, r["error"]["code"]) << r.dump();
        EXPECT_NE(std::string::npos, r["error"].value("message", "").find("out must be a plain file name")) << r.dump();
    }
    const std::string badUrls[] = {"file:///etc/passwd", "FILE:///etc/passwd", "data://text/plain,x",
                                   "sftp://127.0.0.1/x.bin", "gopher://127.0.0.1/x.bin"};
    for (const auto& url : badUrls) {
        SCOPED_TRACE(url);
        const json r = Call("aria2.addUri", {{url}});
        EXPECT_EQ(1, r["error"]["code"]) << r.dump();
        EXPECT_EQ("the URL was not added (not a URL to download, already a job, or the file was refused): " + url,
                  r["error"].value("message", ""));
    }
    EXPECT_TRUE(Call("aria2.addUri", {{"https://127.0.0.1:1/a.bin"}, {{"out", "plain name.bin"}}}).contains("result"));
    EXPECT_TRUE(Call("aria2.addUri", {{"ftp://127.0.0.1:1/b.bin"}}).contains("result"));
    const json waiting = Call("aria2.tellWaiting", {0, 100, {"gid"}});
    const json stopped = Call("aria2.tellStopped", {0, 100, {"gid"}});
    EXPECT_EQ(2u, waiting["result"].size() + stopped["result"].size() + Call("aria2.tellActive")["result"].size());
}


// The failure of a run is the job's until it runs again: serve, list and a restarted serve read it.
TEST_F(ServeTest, AFailedDownloadReadsErrorInServeInListAndAfterARestart) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    ASSERT_TRUE(StartServe());
    const std::string url = nginx->url("/files/late.bin");
    const std::string gid = Call("aria2.addUri", {{url}}).value("result", "");
    ASSERT_TRUE(waitFor([&] { return StatusOf(gid) == "error"; }, std::chrono::seconds(30))) << StatusOf(gid);
    const json keys = {"status", "errorCode", "errorMessage"};
    const json failed = Call("aria2.tellStatus", {gid, keys})["result"];
    EXPECT_EQ("3", failed.value("errorCode", "")) << failed.dump();
    const std::string message = failed.value("errorMessage", "");
    EXPECT_NE(message.find("404"), std::string::npos) << failed.dump();
    const json stopped = Call("aria2.tellStopped", {0, 10, json::array({"gid", "status"})})["result"];
    ASSERT_EQ(1u, stopped.size()) << stopped.dump();
    EXPECT_EQ(gid, stopped[0]["gid"]);
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    const CliResult list = RunCli({"--profile", profileDir(), "list", "--json"});
    ASSERT_EQ(0, list.status) << list.err;
    const json rows = json::parse(list.out);
    ASSERT_EQ(1u, rows.size()) << list.out;
    EXPECT_EQ(message, rows[0]["Status"]) << list.out;
    ASSERT_TRUE(StartServe());
    EXPECT_EQ(failed, Call("aria2.tellStatus", {gid, keys})["result"]);
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    // Run again and finished, the job no longer says it failed, now or after a restart.
    const std::string content = RandomBytes(50000, 9);
    WriteFile(nginx->root() + "/late.bin", content);
    const CliResult again = RunCli({"--profile", profileDir(), "get", url});
    ASSERT_EQ(0, again.status) << again.out << again.err;
    EXPECT_TRUE(content == ReadFile(dl + "/late.bin"));
    ASSERT_TRUE(StartServe());
    const json done = Call("aria2.tellStatus", {gid, keys})["result"];
    EXPECT_EQ("complete", done.value("status", "")) << done.dump();
    EXPECT_EQ("", done.value("errorMessage", "?")) << done.dump();
}

TEST_F(ServeTest, AddUriPausedStartsAtUnpauseAndAUrlAlreadyAJobIsRefusedWithItsGid) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(80000, 12);
    WriteFile(nginx->root() + "/p.bin", content);
    ASSERT_TRUE(StartServe());
    const std::string url = nginx->url("/files/p.bin");
    const json added = Call("aria2.addUri", {{url}, {{"pause", "true"}}});
    ASSERT_TRUE(added.contains("result")) << added.dump();
    const std::string gid = added["result"];
    EXPECT_EQ("paused", StatusOf(gid));
    const json waiting = Call("aria2.tellWaiting", {0, 10, json::array({"gid", "status"})})["result"];
    ASSERT_EQ(1u, waiting.size()) << waiting.dump();
    EXPECT_EQ("paused", waiting[0]["status"]);
    // The same URL, and the same but for its letter case, is that job.
    for (const std::string& again : {url, nginx->url("/files/p.bin").replace(0, 4, "HTTP")}) {
        const json dup = Call("aria2.addUri", {{again}});
        ASSERT_TRUE(dup.contains("error")) << dup.dump();
        EXPECT_EQ(1, dup["error"]["code"]);
        EXPECT_NE(dup["error"].value("message", "").find(gid), std::string::npos) << dup.dump();
    }
    EXPECT_EQ(1u, Call("aria2.tellWaiting", {0, 10})["result"].size());
    EXPECT_EQ(std::string::npos, nginx->accessLog().find("/files/p.bin")) << "fetched while paused";
    EXPECT_EQ(gid, Call("aria2.unpause", {gid})["result"]);
    ASSERT_TRUE(waitFor([&] { return StatusOf(gid) == "complete"; }, std::chrono::seconds(30))) << StatusOf(gid);
    EXPECT_TRUE(content == ReadFile(dl + "/p.bin"));
    const json bad = Call("aria2.addUri", {{nginx->url("/files/q.bin")}, {{"pause", "maybe"}}});
    EXPECT_EQ(1, bad["error"]["code"]) << bad.dump();
}

// While a download runs: its bytes, its speed, its pieces and its connections as they are.
TEST_F(ServeTest, AnActiveDownloadTellsItsBytesPiecesAndConnections) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 256 * 1024});
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(3 * 1024 * 1024 + 11, 13);
    WriteFile(nginx->root() + "/big.bin", content);
    WriteFile(nginx->root() + "/small.bin", RandomBytes(600 * 1024, 14));
    ASSERT_TRUE(StartServe());
    // A download smaller than a piece still counts its bytes as they come.
    const std::string small = Call("aria2.addUri", {{nginx->url("/slow/small.bin")}})["result"];
    ASSERT_TRUE(waitFor([&] {
        const json st = Call("aria2.tellStatus", {small, {"status", "completedLength"}})["result"];
        return st.value("status", "") == "active" && st.value("completedLength", "0") != "0";
    }, std::chrono::seconds(20))) << Call("aria2.tellStatus", {small}).dump();
    const json early = Call("aria2.tellStatus", {small, {"status", "completedLength", "totalLength"}})["result"];
    if (early.value("status", "") == "active") {
        EXPECT_LT(std::stoll(early.value("completedLength", "0")), 600 * 1024) << early.dump();
    }
    EXPECT_EQ("OK", Call("aria2.changeGlobalOption", {{{"max-concurrent-downloads", "2"}}})["result"]);
    const std::string url = nginx->url("/slow/big.bin");
    const std::string gid = Call("aria2.addUri", {{url}, {{"split", "2"}}})["result"];
    const json keys = {"status", "completedLength", "totalLength", "downloadSpeed", "bitfield", "numPieces", "pieceLength"};
    json st;
    bool sawServers = false, sawSpeed = false;
    ASSERT_TRUE(waitFor([&] {
        st = Call("aria2.tellStatus", {gid, keys})["result"];
        if (st.value("status", "") != "active") return st.value("status", "") == "complete";
        const int64_t done = std::stoll(st.value("completedLength", "0"));
        const int64_t total = std::stoll(st.value("totalLength", "0"));
        const int64_t piece = std::stoll(st.value("pieceLength", "0"));
        const int64_t pieces = std::stoll(st.value("numPieces", "0"));
        if (total == 0) return false;
        EXPECT_EQ(static_cast<int64_t>(content.size()), total);
        EXPECT_EQ((total + piece - 1) / piece, pieces) << st.dump();
        const std::string bits = st.value("bitfield", "");
        EXPECT_EQ(static_cast<size_t>((pieces + 7) / 8 * 2), bits.size()) << st.dump();
        // A piece marked present is written whole: the bits never claim more than the bytes.
        int64_t marked = 0;
        for (char c : bits) marked += __builtin_popcount(static_cast<unsigned>(std::stoi(std::string(1, c), nullptr, 16)));
        EXPECT_LE(std::min(marked * piece, total), done) << st.dump();
        if (st.value("downloadSpeed", "0") != "0") sawSpeed = true;
        const json servers = Call("aria2.getServers", {gid});
        if (servers.contains("result") && !servers["result"].empty()) {
            EXPECT_EQ("1", servers["result"][0].value("index", "")) << servers.dump();
            for (const auto& c : servers["result"][0]["servers"]) {
                EXPECT_EQ(url, c.value("uri", "")) << servers.dump();
                EXPECT_EQ(url, c.value("currentUri", "")) << servers.dump();
                EXPECT_TRUE(c["downloadSpeed"].is_string()) << servers.dump();
                if (c.value("downloadSpeed", "0") != "0") sawServers = true;
            }
        }
        // A running download holds no place in the queue.
        EXPECT_EQ(1, Call("aria2.changePosition", {gid, 0, "POS_SET"})["error"].value("code", 0));
        return sawSpeed && sawServers && marked > 0;
    }, std::chrono::seconds(60))) << st.dump();
    ASSERT_TRUE(waitFor([&] { return StatusOf(gid) == "complete"; }, std::chrono::seconds(60))) << StatusOf(gid);
    EXPECT_TRUE(content == ReadFile(dl + "/big.bin"));
    const json end = Call("aria2.getServers", {gid});
    EXPECT_EQ(1, end["error"].value("code", 0)) << end.dump();
}

// The refusals a client tells apart, answered as the peer answers the same calls.
TEST_F(ServeTest, RefusalsCarryThePeersCodes) {
    if (!ProgramExists("/usr/bin/aria2c")) {
        if (RunningInCi()) FAIL() << "aria2c is missing (tools/install-deps --test)";
        GTEST_SKIP() << "aria2c is missing";
    }
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(nginx->root() + "/w.bin", RandomBytes(10000, 15));
    ASSERT_TRUE(StartServe());
    auto peer = StartPeer();
    ASSERT_TRUE(peer);
    const std::string token = "token:" + secret;
    auto queryValue = [](const std::string& b64) {
        std::string out;
        for (char c : b64) out += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
        return out;
    };
    // Each answer reduced to what a client decides by: the error code (0 for a result) and
    // whether the id came back, an answer per call of a batch.
    auto codes = [&](int p, const std::string& body) {
        const HttpAnswer a = Post(p, "/jsonrpc", body);
        json r = json::parse(a.body, nullptr, false);
        if (r.is_discarded()) return json(a.body);
        auto one = [](const json& x) {
            return json::array({x.contains("error") ? x["error"].value("code", 0) : 0, x.contains("id") ? x["id"] : json(nullptr)});
        };
        if (!r.is_array()) return one(r);
        json out = json::array();
        for (const auto& x : r) out.push_back(one(x));
        return out;
    };
    auto call = [&](const std::string& method, json params, bool withId = true) {
        params.insert(params.begin(), token);
        json c = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
        if (withId) c["id"] = "q";
        return c;
    };
    for (int p : {peerPort, port}) {
        SCOPED_TRACE(p == port ? "ours" : "peer");
        std::swap(p, port);
        const std::string gid = Call("aria2.addUri", {{nginx->url("/files/w.bin")}, {{"pause", "true"}}}).value("result", "");
        std::swap(p, port);
        ASSERT_FALSE(gid.empty());
        struct Row {
            const char* what;
            std::string body;
            json expected;
        };
        json params = {{"jsonrpc", "2.0"}, {"id", "q"}, {"method", "aria2.tellStatus"}, {"params", {{"gid", gid}}}};
        const Row rows[] = {
            {"unknown method", call("aria2.noSuchMethod", json::array()).dump(), {1, "q"}},
            {"params not an array", params.dump(), {-32602, "q"}},
            {"pause of a paused download", call("aria2.pause", {gid}).dump(), {1, "q"}},
            {"a call without id", call("aria2.getVersion", json::array(), false).dump(), {-32600, nullptr}},
            {"a batch with a call without id",
             json::array({call("aria2.getVersion", json::array(), false), call("aria2.getVersion", json::array())}).dump(),
             {{-32600, nullptr}, {0, "q"}}},
        };
        for (const Row& row : rows) EXPECT_EQ(row.expected, codes(p, row.body)) << row.what;
        // A call in a GET query, its answer wrapped for a script.
        const std::string q = "/jsonrpc?method=aria2.tellStatus&id=g&jsoncallback=got&params=" +
                              queryValue(Base64(json::array({token, gid, json::array({"gid", "status"})}).dump()));
        std::string type;
        const HttpAnswer jsonp = Get(p, q, &type);
        EXPECT_EQ(200, jsonp.status) << jsonp.body;
        EXPECT_EQ("text/javascript", type);
        const std::string inner = jsonp.body.size() > 5 ? jsonp.body.substr(4, jsonp.body.size() - 5) : "";
        EXPECT_EQ("got(", jsonp.body.substr(0, 4)) << jsonp.body;
        const json answered = json::parse(inner, nullptr, false);
        EXPECT_EQ("g", answered.value("id", "")) << jsonp.body;
        EXPECT_EQ(json({{"gid", gid}, {"status", "paused"}}), answered["result"]) << jsonp.body;
    }
    peer->Terminate();
    // A callback that is not a plain name is not echoed into a script.
    const HttpAnswer evil = Get(port, "/jsonrpc?method=aria2.getVersion&id=1&jsoncallback=alert(1)//&params=" +
                                          queryValue(Base64(json::array({token}).dump())));
    EXPECT_EQ(400, evil.status) << evil.body;
    EXPECT_EQ(std::string::npos, evil.body.find("alert")) << evil.body;
}
}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// What a call to the server on port `p` answers (ours or the peer's).
json CallOn(int p, const std::string& secret, const std::string& method, json params = json::array()) {
    params.insert(params.begin(), "token:" + secret);
    json req = {{"jsonrpc", "2.0"}, {"id", "t"}, {"method", method}, {"params", params}};
    HttpAnswer a = Post(p, "/jsonrpc", req.dump());
    json r = json::parse(a.body, nullptr, false);
    return r.is_discarded() ? json{{"error", a.body}} : r;
}

std::set<std::string> KeysOf(const json& r) {
    std::set<std::string> keys;
    if (r.contains("result") && r["result"].is_object())
        for (const auto& [k, v] : r["result"].items()) keys.insert(k);
    return keys;
}

TEST_F(ServeTest, TheOptionSetsAreThePeersNamesAndTakeWhatTheyShow) {
    if (!ProgramExists("/usr/bin/aria2c")) {
        if (RunningInCi()) FAIL() << "aria2c is missing (tools/install-deps --test)";
        GTEST_SKIP() << "aria2c is missing";
    }
    ASSERT_TRUE(StartServe());
    auto peer = StartPeer();
    ASSERT_TRUE(peer);
    const int ports[] = {port, peerPort};
    // Every name we give is one the peer gives for the same call, with the same options set.
    const json proxy = {{"all-proxy", "http://127.0.0.1:3128/"}};
    for (int p : ports) ASSERT_EQ("OK", CallOn(p, secret, "aria2.changeGlobalOption", {proxy})["result"]) << p;
    const auto ourGlobal = KeysOf(CallOn(port, secret, "aria2.getGlobalOption"));
    const auto theirGlobal = KeysOf(CallOn(peerPort, secret, "aria2.getGlobalOption"));
    ASSERT_GT(ourGlobal.size(), 10u);
    for (const auto& k : ourGlobal) EXPECT_TRUE(theirGlobal.count(k)) << "getGlobalOption: " << k;
    const json addOptions = {{"out", "o.bin"}, {"referer", "http://r.example/"}, {"header", {"X-A: 1"}},
                             {"checksum", "sha-1=0123456789012345678901234567890123456789"}};
    std::string gids[2];
    for (int i = 0; i < 2; ++i) {
        json o = addOptions;
        if (i == 1) o["pause"] = "true";
        gids[i] = CallOn(ports[i], secret, "aria2.addUri", {{"http://127.0.0.1:1/o.bin"}, o}).value("result", "");
        ASSERT_FALSE(gids[i].empty()) << i;
    }
    const auto ourJob = KeysOf(CallOn(port, secret, "aria2.getOption", {gids[0]}));
    const auto theirJob = KeysOf(CallOn(peerPort, secret, "aria2.getOption", {gids[1]}));
    ASSERT_GT(ourJob.size(), 10u);
    for (const auto& k : {"out", "referer", "header", "checksum", "split", "max-download-limit"}) EXPECT_TRUE(ourJob.count(k)) << k;
    for (const auto& k : ourJob) EXPECT_TRUE(theirJob.count(k)) << "getOption: " << k;

    // A bad value is refused with the peer's words; a name that is no option is passed over.
    const json bad[] = {
        {{"max-overall-download-limit", "abc"}}, {{"max-concurrent-downloads", "0"}}, {{"split", "0"}},
        {{"connect-timeout", "0"}}, {{"max-tries", "x"}}, {{"ftp-pasv", "maybe"}}, {{"max-download-limit", "-1"}},
    };
    for (const json& o : bad) {
        const json ours = CallOn(port, secret, "aria2.changeGlobalOption", {o});
        const json theirs = CallOn(peerPort, secret, "aria2.changeGlobalOption", {o});
        EXPECT_EQ(1, ours["error"].value("code", 0)) << o.dump() << ours.dump();
        EXPECT_EQ(theirs["error"].value("message", "?"), ours["error"].value("message", "")) << o.dump();
    }
    // A refused value in a call changes none of the others in it.
    EXPECT_TRUE(CallOn(port, secret, "aria2.changeGlobalOption", {{{"max-tries", "9"}, {"split", "0"}}}).contains("error"));
    EXPECT_NE("9", CallOn(port, secret, "aria2.getGlobalOption")["result"].value("max-tries", ""));
    for (int p : ports) EXPECT_EQ("OK", CallOn(p, secret, "aria2.changeGlobalOption", {{{"no-such-option", "1"}}})["result"]) << p;

    // What changeGlobalOption takes, getGlobalOption gives back, and the profile keeps.
    const json global = {
        {"split", "7"}, {"max-connection-per-server", "7"}, {"max-download-limit", "102400"},
        {"max-overall-download-limit", "102400"}, {"max-concurrent-downloads", "4"}, {"user-agent", "ua/1"},
        {"all-proxy", "http://127.0.0.1:3129/"}, {"timeout", "30"}, {"connect-timeout", "20"}, {"max-tries", "4"},
        {"check-certificate", "false"}, {"remote-time", "true"}, {"ftp-pasv", "false"}, {"no-netrc", "true"},
    };
    ASSERT_EQ("OK", CallOn(port, secret, "aria2.changeGlobalOption", {global})["result"]);
    const json gotGlobal = CallOn(port, secret, "aria2.getGlobalOption")["result"];
    for (const auto& [k, v] : global.items()) EXPECT_EQ(v, gotGlobal.value(k, "")) << k;
    // A login given with the proxy is kept but never shown.
    ASSERT_EQ("OK", CallOn(port, secret, "aria2.changeGlobalOption", {{{"all-proxy", "http://ann:pw%40x@127.0.0.1:3129"}}})["result"]);
    EXPECT_EQ("http://127.0.0.1:3129/", CallOn(port, secret, "aria2.getGlobalOption")["result"].value("all-proxy", ""));
    // And what changeOption takes, getOption gives back.
    const json job = {
        {"split", "3"}, {"max-download-limit", "50K"}, {"user-agent", "job-ua/2"}, {"referer", "http://r2.example/"},
        {"header", {"X-B: 2", "Authorization: Basic c2VjcmV0"}}, {"checksum", "sha-256=" + std::string(64, 'a')},
        {"remote-time", "true"}, {"ftp-pasv", "false"}, {"dir", "/elsewhere"},
    };
    ASSERT_EQ("OK", CallOn(port, secret, "aria2.changeOption", {gids[0], job})["result"]);
    const json gotJob = CallOn(port, secret, "aria2.getOption", {gids[0]})["result"];
    EXPECT_EQ("3", gotJob.value("split", ""));
    EXPECT_EQ("51200", gotJob.value("max-download-limit", ""));
    EXPECT_EQ("job-ua/2", gotJob.value("user-agent", ""));
    EXPECT_EQ("http://r2.example/", gotJob.value("referer", ""));
    EXPECT_EQ("X-B: 2\nAuthorization: ****\n", gotJob.value("header", ""));  // a login is not shown
    EXPECT_EQ("sha256=" + std::string(64, 'a'), gotJob.value("checksum", ""));
    EXPECT_EQ("true", gotJob.value("remote-time", ""));
    EXPECT_EQ("false", gotJob.value("ftp-pasv", ""));
    EXPECT_EQ(dl, gotJob.value("dir", ""));  // a job's folder is not changed here
    EXPECT_TRUE(CallOn(port, secret, "aria2.changeOption", {gids[0], {{"header", {"X-C: 1\r\nX-D: 2"}}}}).contains("error"));
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    EXPECT_EQ("4\n", RunCli({"--profile", profileDir(), "show", "TOTALREAD"}).out);
    EXPECT_EQ("30000\n", RunCli({"--profile", profileDir(), "show", "READOUT"}).out);
    EXPECT_EQ("ann\n", RunCli({"--profile", profileDir(), "show", "HTTPUSER"}).out);
    EXPECT_EQ("pw@x\n", RunCli({"--profile", profileDir(), "show", "HTTPPASS", "--reveal"}).out);
    peer->Terminate();
}

// A limit changed while a download runs holds it within a few seconds, whichever way it came:
// the job's own through changeOption, the global one through changeGlobalOption, and the global
// one set by `quillaby-cli set` from another process. Counted by the bytes the download gains
// once it should hold: at the old limit they would be several times the bound.
TEST_F(ServeTest, AChangedLimitHoldsARunningDownload) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(nginx->root() + "/big.bin", RandomBytes(16 * 1024 * 1024, 9));
    ASSERT_EQ(0, RunCli({"--profile", profileDir(), "set", "LIMITRATE", "256"}).status);
    ASSERT_TRUE(StartServe());
    auto completed = [&](const std::string& gid) {
        const json r = Call("aria2.tellStatus", {gid, {"completedLength"}});
        return std::stoll(r["result"].value("completedLength", "0"));
    };
    struct Path {
        const char* name;
        std::function<void(const std::string& gid)> change;
    };
    const Path paths[] = {
        {"changeOption", [&](const std::string& gid) {
             EXPECT_EQ("OK", Call("aria2.changeOption", {gid, {{"max-download-limit", "32K"}}})["result"]);
         }},
        {"changeGlobalOption", [&](const std::string&) {
             EXPECT_EQ("OK", Call("aria2.changeGlobalOption", {{{"max-overall-download-limit", "32K"}}})["result"]);
         }},
        {"set", [&](const std::string&) {
             EXPECT_EQ(0, RunCli({"--profile", profileDir(), "set", "LIMITRATE", "32"}).status);
         }},
    };
    int n = 0;
    for (const Path& p : paths) {
        ASSERT_EQ("OK", Call("aria2.changeGlobalOption", {{{"max-overall-download-limit", "256K"}}})["result"]);
        // A URL of its own each: the removed job leaves the list only once its run has ended.
        const std::string out = "big" + std::to_string(n++) + ".bin";
        const std::string gid = Call("aria2.addUri", {{nginx->url("/files/big.bin?" + out)}, {{"out", out}}}).value("result", "");
        ASSERT_FALSE(gid.empty()) << p.name;
        ASSERT_TRUE(waitFor([&] { return completed(gid) > 0; }, std::chrono::seconds(20)))
            << p.name << Call("aria2.tellStatus", {gid}).dump() << ReadFile(sandbox.file("serve.err"));
        p.change(gid);
        // The change and the tick that reports the figures, each within a second or so.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const int64_t before = completed(gid);
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const int64_t gained = completed(gid) - before;
        EXPECT_EQ("active", StatusOf(gid)) << p.name;
        // Six seconds at 32 KiB/s and a burst; four at the old 256 KiB/s would be 1 MiB.
        EXPECT_LT(gained, 512 * 1024) << p.name;
        Call("aria2.remove", {gid});
    }
}

// A front end's removal of a selection, as one multicall: the jobs go together, and each call
// answers as it would have alone (the second remove of a job finds none, a call after the removes
// sees the jobs gone).
TEST_F(ServeTest, AMulticallOfRemovesDeletesTheJobsTogether) {
    ASSERT_EQ(0, RunCli({"--profile", profileDir(), "set", "ONLYADD", "1"}).status);
    std::vector<std::string> add = {"--profile", profileDir(), "add"};
    for (int i = 0; i < 5; ++i) add.push_back("http://127.0.0.1:9/m" + std::to_string(i) + ".bin");
    ASSERT_EQ(0, RunCli(add).status);
    ASSERT_TRUE(StartServe());
    const json waiting = Call("aria2.tellWaiting", {0, 10, {"gid"}})["result"];
    ASSERT_EQ(waiting.size(), 5u) << waiting.dump();
    auto gid = [&](size_t i) { return waiting[i]["gid"].get<std::string>(); };
    json calls = json::array();
    auto call = [&](const char* method, json params) {
        params.insert(params.begin(), "token:" + secret);
        calls.push_back({{"methodName", method}, {"params", params}});
    };
    call("aria2.remove", {gid(1)});
    call("aria2.forceRemove", {gid(3)});
    call("aria2.remove", {gid(1)});
    call("aria2.removeDownloadResult", {gid(3)});
    call("aria2.tellStatus", {gid(1), {"status"}});
    call("aria2.remove", {gid(4)});
    const json req = {{"jsonrpc", "2.0"}, {"id", "m"}, {"method", "system.multicall"}, {"params", json::array({calls})}};
    const json r = json::parse(Post(port, "/jsonrpc", req.dump()).body, nullptr, false);
    ASSERT_TRUE(r.contains("result")) << r.dump();
    const json& out = r["result"];
    ASSERT_EQ(out.size(), 6u) << out.dump();
    EXPECT_EQ(out[0], json::array({gid(1)}));
    EXPECT_EQ(out[1], json::array({gid(3)}));
    EXPECT_TRUE(out[2].contains("code")) << out[2].dump();
    EXPECT_EQ(out[3], json::array({"OK"}));
    EXPECT_EQ(out[4], json::array({{{"status", "removed"}}})) << out[4].dump();
    EXPECT_EQ(out[5], json::array({gid(4)}));
    const json left = Call("aria2.tellWaiting", {0, 10, {"gid"}})["result"];
    EXPECT_EQ(left, json::array({{{"gid", gid(0)}}, {{"gid", gid(2)}}})) << left.dump();
    serve->Signal(SIGTERM);
    EXPECT_EQ(0, serve->Wait());
    const CliResult list = RunCli({"--profile", profileDir(), "list", "--json"});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.out.find("/m" + std::to_string(i) + ".bin") != std::string::npos, i == 0 || i == 2) << i << list.out;
}

}  // namespace
}  // namespace qb::test
