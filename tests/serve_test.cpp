// quillaby-cli serve against real clients: the npm client library over WebSocket, plain
// JSON-RPC over HTTP, Debian's aria2c for the shapes, and the web page in headless Chromium.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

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

// Whether a WebSocket to /jsonrpc opens when the page is `origin` (none when empty). With
// `message`, that is sent and the answer (or the reason the connection closed) put in `answer`.
bool WebSocketOpens(int port, const std::string& origin, const std::string& message = "", std::string* answer = nullptr) {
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
        ws.handshake("127.0.0.1:" + std::to_string(port), "/jsonrpc");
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
        std::vector<std::string> args = {"--profile", profileDir(), "serve", "--listen",
                                         "127.0.0.1:" + std::to_string(port), "--secret-file", sandbox.file("secret")};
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
    EXPECT_EQ(-32700, json::parse(Post(port, "/jsonrpc", "{nope").body)["error"]["code"]);
    // Nesting without end is refused, and the server lives on.
    const std::string deep = R"({"jsonrpc":"2.0","id":)" + std::string(300000, '[') + std::string(300000, ']') + "}";
    EXPECT_EQ(-32700, json::parse(Post(port, "/jsonrpc", deep).body)["error"]["code"]);
    EXPECT_EQ(-32601, Call("aria2.noSuchMethod")["error"]["code"]);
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
    pelloch::JsonValue v;
    std::string error;
    const std::string fill = "document.getElementById('secret').value = '" + secret + "';"
                             "document.querySelector('#connect button').click();"
                             "document.getElementById('urls').value = '" + nginx->url("/files/page.bin") + "';"
                             "document.querySelector('#add button').click(); 'done'";
    ASSERT_TRUE(browser->Evaluate(tab, fill, v, error)) << error;
    EXPECT_TRUE(until("(document.querySelector('#jobs li[data-status=complete] .status') || {}).textContent || ''",
                      "Finished"))
        << (browser->Evaluate(tab, "document.body.innerText", v, error) ? v.text : error) << browser->log();
    EXPECT_TRUE(content == ReadFile(dl + "/page.bin"));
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
