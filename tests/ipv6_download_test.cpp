// Downloads over IPv6 through quillaby-cli against a real nginx on [::1]: host names that map to
// ::1 alone or to both ::1 and 127.0.0.1 (resolved through nss_wrapper and a hosts file of the
// test's own, so no name server is asked), and URLs with an IPv6 address in brackets.
#include <glob.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

constexpr const char* kNssWrapper = "libnss_wrapper.so";

// Where Debian's libnss-wrapper puts the library, for any architecture.
bool NssWrapperInstalled() {
    glob_t found{};
    const bool any = ::glob("/usr/lib/*/libnss_wrapper.so", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any || ::access("/usr/lib/libnss_wrapper.so", R_OK) == 0;
}

class Ipv6DownloadTest : public FixtureTest {
protected:
    void SetUp() override {
        if (!PortAcceptsSomethingOnIpv6Loopback()) {
            // Without ::1 on the loopback interface nothing here can run; CI machines have it.
            if (RunningInCi()) FAIL() << "the loopback interface has no ::1";
            GTEST_SKIP() << "the loopback interface has no ::1";
        }
        if (!NssWrapperInstalled()) {
            if (RunningInCi()) FAIL() << kNssWrapper << " is not installed (libnss-wrapper)";
            GTEST_SKIP() << kNssWrapper << " is not installed (libnss-wrapper)";
        }
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        content = RandomBytes(2 * 1024 * 1024 + 333, 13);
        ::mkdir(sandbox.file("www").c_str(), 0755);
        WriteFile(sandbox.file("www/data.bin"), content);
        hosts = sandbox.file("hosts");
        WriteFile(hosts,
                  "::1 v6only.quillaby.test\n"
                  "::1 dual.quillaby.test\n"
                  "127.0.0.1 dual.quillaby.test\n");
        store.reset();
    }

    // Whether a socket can be bound to ::1 at all.
    static bool PortAcceptsSomethingOnIpv6Loopback() {
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    // quillaby-cli get URL -o FILE with the test's hosts file in place of the system's names.
    CliResult Get(const std::string& url, const std::string& out) {
        std::vector<std::string> env = {std::string("LD_PRELOAD=") + kNssWrapper, "NSS_WRAPPER_HOSTS=" + hosts};
        // Under AddressSanitizer its runtime must come first; the wrapper only replaces the
        // resolver's functions, which the sanitizer does not watch.
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            env.push_back(std::string("ASAN_OPTIONS=") + asan + " verify_asan_link_order=0");
        return RunCli({"--profile", profileDir(), "get", url, "-o", out, "-n", "4", "-q"}, "", env);
    }

    std::string dl, content, hosts;
};

TEST_F(Ipv6DownloadTest, NamesAndAddressesReachNginxOverIpv6) {
    auto v6 = NginxServer::Start(sandbox, NginxOptions{.ipv4 = false, .ipv6 = true});
    QB_REQUIRE_SERVER(v6);
    const std::string port = std::to_string(v6->port());
    const struct {
        const char* what;
        std::string url;
    } rows[] = {
        {"a name with only an IPv6 address", "http://v6only.quillaby.test:" + port + "/files/data.bin"},
        {"a name of both families, IPv6 listening", "http://dual.quillaby.test:" + port + "/files/data.bin"},
        // nginx refuses a Host field without the brackets.
        {"an IPv6 address in brackets", "http://[::1]:" + port + "/files/data.bin"},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string out = dl + "v6-" + std::to_string(n++);
        const CliResult got = Get(r.url, out);
        EXPECT_EQ(got.status, 0) << got.out << got.err;
        EXPECT_TRUE(ReadFile(out) == content) << "content differs, size " << FileSize(out);
    }
}

TEST_F(Ipv6DownloadTest, ANameOfBothFamiliesFallsBackToIpv4) {
    // Nothing listens on [::1] at this port: the refusal hands over to 127.0.0.1 at once.
    auto v4 = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(v4);
    const std::string out = dl + "v4";
    const CliResult got = Get("http://dual.quillaby.test:" + std::to_string(v4->port()) + "/files/data.bin", out);
    EXPECT_EQ(got.status, 0) << got.out << got.err;
    EXPECT_TRUE(ReadFile(out) == content) << "content differs, size " << FileSize(out);
}

}  // namespace
}  // namespace qb::test
