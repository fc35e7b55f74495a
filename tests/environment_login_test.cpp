// What users bring from other tools: the environment's proxy and ~/.netrc, end to end through
// quillaby-cli.
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

class EnvironmentLoginTest : public FixtureTest {
protected:
    void SetUp() override {
        store.reset();
        dl = sandbox.file("dl");
        ::mkdir(dl.c_str(), 0700);
        ::mkdir(sandbox.file("www").c_str(), 0755);
        std::mt19937 gen(5);
        content.resize(300 * 1024 + 17);
        for (auto& c : content) c = static_cast<char>(gen());
        WriteFile(sandbox.file("www/data.bin"), content);
        WriteFile(sandbox.file("www/other.bin"), content);
    }
    CliResult Cli(std::vector<std::string> a, const std::vector<std::string>& env) {
        a.insert(a.begin(), {"--profile", profileDir()});
        return RunCli(a, "", env);
    }
    // Every file of the profile folder, for a look for a secret that must not be there.
    std::string ProfileBytes() {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(profileDir()))
            if (e.is_regular_file()) all += ReadFile(e.path().string());
        return all;
    }
    std::string dl, content;
};

TEST_F(EnvironmentLoginTest, HttpProxyFromTheEnvironmentAndNoProxy) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    auto squid = SquidProxy::Start(sandbox, SquidOptions{.user = "proxyuser", .pass = "proxypass"});
    QB_REQUIRE_SERVER(squid);
    const std::string proxy = "http://proxyuser:proxypass@127.0.0.1:" + std::to_string(squid->port());
    const std::vector<std::string> env = {"http_proxy=" + proxy};
    auto r = Cli({"get", nginx->url("/files/data.bin"), "-o", dl + "/via.bin"}, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err << squid->cacheLog();
    EXPECT_TRUE(ReadFile(dl + "/via.bin") == content);
    EXPECT_NE(squid->accessLog().find("/files/data.bin"), std::string::npos) << squid->accessLog();
    // show says so, the password masked.
    r = Cli({"show", "PROXY"}, env);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_NE(r.err.find("The environment's proxy is in use: http_proxy=http://proxyuser:***@127.0.0.1:"), std::string::npos) << r.err;
    r = Cli({"show"}, env);
    EXPECT_EQ((r.out + r.err).find("proxypass"), std::string::npos);
    EXPECT_EQ(ProfileBytes().find("proxypass"), std::string::npos);

    // no_proxy names the host, or ENVPROXY is off: straight to the server.
    r = Cli({"get", nginx->url("/files/other.bin"), "-o", dl + "/direct.bin"}, {"http_proxy=" + proxy, "no_proxy=localhost, 127.0.0.0/8"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(Cli({"set", "ENVPROXY", "0"}, env).status, 0);
    EXPECT_EQ(Cli({"show", "PROXY"}, env).err, "");
    ASSERT_EQ(Cli({"delete", nginx->url("/files/data.bin"), "--yes"}, env).status, 0);
    const size_t seen = squid->accessLog().size();
    r = Cli({"get", nginx->url("/files/data.bin"), "-o", dl + "/off.bin"}, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(squid->accessLog().find("/files/other.bin"), std::string::npos) << squid->accessLog();
    EXPECT_EQ(squid->accessLog().find("/files/data.bin", seen), std::string::npos) << squid->accessLog();

    // A proxy the engine cannot speak to ends the job instead of going around it.
    ASSERT_EQ(Cli({"set", "ENVPROXY", "1"}, env).status, 0);
    r = Cli({"get", nginx->url("/files/data.bin?socks"), "-o", dl + "/socks.bin"}, {"all_proxy=socks5h://u:pw@127.0.0.1:9"});
    EXPECT_EQ(r.status, 7);
    EXPECT_NE(r.out.find("Error: The environment's proxy is not an HTTP proxy: all_proxy=socks5h://u:***@127.0.0.1:9"), std::string::npos) << r.out;
}

TEST_F(EnvironmentLoginTest, NetrcLogsInWhereTheUrlNamesNoLogin) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string home = sandbox.file("home");
    ::mkdir(home.c_str(), 0700);
    WriteFile(home + "/.netrc", "machine 127.0.0.1\n  login user\n  password \"secret\"\n");
    ::chmod((home + "/.netrc").c_str(), 0600);
    const std::vector<std::string> env = {"HOME=" + home};
    auto r = Cli({"get", nginx->url("/auth/data.bin"), "-o", dl + "/auth.bin"}, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/auth.bin") == content);
    EXPECT_EQ((r.out + r.err).find("secret"), std::string::npos);
    EXPECT_EQ(ProfileBytes().find("secret"), std::string::npos);
    EXPECT_EQ(ReadFile(dl + "/auth.bin.Quillaby.txt").find("secret"), std::string::npos);

    // Readable by others: ignored, and said.
    ::chmod((home + "/.netrc").c_str(), 0644);
    ASSERT_EQ(Cli({"set", "RETRY", "0"}, env).status, 0);
    r = Cli({"get", nginx->url("/auth/other.bin"), "-o", dl + "/open.bin"}, env);
    EXPECT_EQ(r.status, 8);
    EXPECT_NE(r.out.find("401"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(home + "/.netrc is readable by others and is ignored"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qb::test
