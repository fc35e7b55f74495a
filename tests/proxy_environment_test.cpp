#include <gtest/gtest.h>

#include <map>

#include "engine/job_url.h"
#include "engine/proxy_environment.h"

namespace qb {
namespace {

TEST(ProxyEnvironmentTest, NoProxyAsCurlReadsIt) {
    const struct {
        const char* host;
        const char* list;
        bool match;
    } cases[] = {
        {"www.example.com", "localhost,.example.com,.example.de", true},
        {"www.example.com", "localhost,example.com,.example.de", true},
        {"example.com", "localhost,.example.com,.example.de", true},
        {"example.com", "localhost,www.example.com,.example.de", false},
        {"www.example.com", "localhost,www.example.com,.example.de", true},
        {"www.example.com", "localhost,.example.de", false},
        {"wwwexample.com", "example.com", false},
        {"WWW.Example.COM", ".example.com", true},
        {"example.com.", "example.com", true},
        {"example.com", "example.com.", true},
        {"example.com", "example.com:80", true},
        {"bar", "foo, bar", true},
        {"bar", "foo ,bar", true},
        {"bar", "foo bar", true},
        {"foo", "f, bar", false},
        {"anything", "*", true},
        {"anything", " * ", true},
        {"anything", "", false},
        {"localhost", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1,localhost", true},
        {"127.0.0.1", "localhost", false},
        {"192.168.0.1", "192.168.0.0/16", true},
        {"192.168.0.1", "192.168.0.0/24", true},
        {"192.168.0.1", "192.168.0.0/32", false},
        {"192.168.0.1", "192.168.0.0", false},
        {"192.168.0.1", "192.168.0.1", true},
        {"192.168.0.1", "192.168.0.1:80", true},
        {"192.168.0.1", "192.168.0.0/33", false},
        {"192.168.1.1", "10.0.0.0/8,192.168.0.0/24", false},
        {"::1", "::1", true},
        {"[::1]", "::1", true},
        {"::1", "[::1]", true},
        {"::1", "[::1]:80", true},
        {"::1", "::1/128", true},
        {"fe80::1", "fe80::/10", true},
        {"fe80::1", "fe80::/129", false},
        {"::1", "::2", false},
        {"::1", "127.0.0.1/8", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NoProxyMatches(c.list, c.host, 80), c.match) << c.host << " in " << c.list;
}

TEST(ProxyEnvironmentTest, AnEntryWithAPortAppliesToThatPortOnly) {
    const struct {
        const char* host;
        uint16_t port;
        const char* list;
        bool match;
    } cases[] = {
        {"files.example", 8080, "files.example:8080", true},
        {"files.example", 80, "files.example:8080", false},
        {"files.example", 8080, "files.example", true},  // no port: every port
        {"www.example.com", 443, ".example.com:443", true},
        {"www.example.com", 80, ".example.com:443", false},
        {"::1", 8080, "[::1]:8080", true},
        {"::1", 8081, "[::1]:8080", false},
        {"::1", 8081, "::1", true},
        {"127.0.0.1", 3000, "127.0.0.1:3000", true},
        {"127.0.0.1", 3001, "127.0.0.1:3000", false},
        {"10.1.2.3", 21, "10.0.0.0/8:21", true},
        {"10.1.2.3", 22, "10.0.0.0/8:21", false},
        {"fd00::5", 80, "[fd00::]/8:80", true},
        {"fd00::5", 81, "[fd00::]/8:80", false},
        {"files.example", 80, "files.example:81, files.example:80", true},
        // A port that is no port matches nothing rather than everything.
        {"files.example", 80, "files.example:http", false},
        {"files.example", 80, "files.example:", false},
        {"files.example", 0, "files.example:0", false},
        {"files.example", 80, "files.example:65536", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoProxyMatches(c.list, c.host, c.port), c.match) << c.host << ":" << c.port << " in " << c.list;
}

TEST(ProxyEnvironmentTest, ProxyUrlsAndTheirMaskedForm) {
    auto p = ParseProxyUrl("http://us%40er:p%3Ass@proxy.example:3128/");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, "http");
    EXPECT_EQ(p->host, "proxy.example");
    EXPECT_EQ(p->port, 3128);
    EXPECT_EQ(p->user, "us@er");
    EXPECT_EQ(p->pass, "p:ss");
    p = ParseProxyUrl("proxy.example");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, "http");
    EXPECT_EQ(p->port, 1080);
    p = ParseProxyUrl("SOCKS5h://[::1]:9050");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, "socks5h");
    EXPECT_EQ(p->host, "::1");
    for (const char* bad : {"", "http://", "http://h:0", "http://h:65536", "http://h:x", "http://[::1"})
        EXPECT_FALSE(ParseProxyUrl(bad)) << bad;
    EXPECT_EQ(MaskedProxyUrl("http://u:secret@h:3128/"), "http://u:***@h:3128/");
    EXPECT_EQ(MaskedProxyUrl("u:secret@h:3128"), "u:***@h:3128");
    EXPECT_EQ(MaskedProxyUrl("http://u@h:3128"), "http://u@h:3128");
    EXPECT_EQ(MaskedProxyUrl("http://h:3128"), "http://h:3128");
}

TEST(ProxyEnvironmentTest, TheVariableOfTheSchemeThenAllProxyLowerCaseFirst) {
    std::map<std::string, std::string> vars;
    EnvLookup env = [&](const char* n) -> const char* {
        auto it = vars.find(n);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
    auto chosen = [&](int protocol, const char* host = "files.example", uint16_t port = 80) {
        auto p = ProxyForJob(protocol, host, port, env);
        return p ? p->variable : std::string("-");
    };
    EXPECT_EQ(chosen(ProtocolHttp), "-");
    vars = {{"ALL_PROXY", "a:1"}};
    EXPECT_EQ(chosen(ProtocolHttp), "ALL_PROXY");
    EXPECT_EQ(chosen(ProtocolOther), "-");
    vars = {{"http_proxy", "h:1"}, {"HTTP_PROXY", "H:1"}, {"https_proxy", ""}, {"HTTPS_PROXY", "S:1"},
            {"all_proxy", "a:1"}, {"ftp_proxy", "f:1"}};
    EXPECT_EQ(chosen(ProtocolHttp), "http_proxy");
    EXPECT_EQ(chosen(ProtocolHttps), "HTTPS_PROXY");  // an empty value is no value
    EXPECT_EQ(chosen(ProtocolFtp), "ftp_proxy");
    // Upper-case HTTP_PROXY may come from a request's "Proxy:" header (a CGI environment): it is
    // never read, not even where nothing else is set, and not listed as in use.
    vars = {{"HTTP_PROXY", "http://attacker:1"}};
    EXPECT_EQ(chosen(ProtocolHttp), "-");
    EXPECT_EQ(EnvironmentProxyVariables(env), std::vector<std::string>{});
    vars = {{"HTTP_PROXY", "http://attacker:1"}, {"ALL_PROXY", "a:1"}};
    EXPECT_EQ(chosen(ProtocolHttp), "ALL_PROXY");
    vars = {{"FTP_PROXY", "F:1"}, {"HTTPS_PROXY", "S:1"}};
    EXPECT_EQ(chosen(ProtocolFtp), "FTP_PROXY");
    EXPECT_EQ(chosen(ProtocolHttps), "HTTPS_PROXY");
    vars = {{"http_proxy", "h:1"}};
    vars["NO_PROXY"] = "example";
    EXPECT_EQ(chosen(ProtocolHttp), "-");
    vars["no_proxy"] = "other";  // lower case first
    EXPECT_EQ(chosen(ProtocolHttp), "http_proxy");
    vars["no_proxy"] = "files.example:8080";  // the job's own port decides
    EXPECT_EQ(chosen(ProtocolHttp, "files.example", 80), "http_proxy");
    EXPECT_EQ(chosen(ProtocolHttp, "files.example", 8080), "-");

    // Applied only when the profile leaves it to the environment; http asks in Get mode, the
    // others through the tunnel.
    vars = {{"all_proxy", "http://u:pw@127.0.0.1:3128"}};
    DownloadSettings s;
    s.ENVPROXY = 1;
    ApplyEnvironmentProxy(s, *ProxyForJob(ProtocolHttps, "h", 443, env), ProtocolHttps);
    EXPECT_EQ(s.PROXY, 1u);
    EXPECT_EQ(s.HTTPADDRESS, "127.0.0.1");
    EXPECT_EQ(s.HTTPPORT, 3128u);
    EXPECT_EQ(s.HTTPNO, 0u);
    EXPECT_EQ(s.HTTPAUTH, 1u);
    EXPECT_EQ(s.HTTPPASS, "pw");
    DownloadSettings own;
    own.PROXY = 1;
    own.ENVPROXY = 1;
    own.HTTPADDRESS = "mine";
    ApplyEnvironmentProxy(own, *ProxyForJob(ProtocolHttp, "h", 80, env), ProtocolHttp);
    EXPECT_EQ(own.HTTPADDRESS, "mine");
    EXPECT_EQ(EnvironmentProxyVariables(env), std::vector<std::string>{"all_proxy=http://u:***@127.0.0.1:3128"});
}

}  // namespace
}  // namespace qb
