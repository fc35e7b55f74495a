#include <gtest/gtest.h>

#include "engine/internal/http_protocol.h"

namespace qb {
namespace {

TEST(HttpProtocolTest, Base64) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"user:tulipmaw", "dXNlcjp0dWxpcG1hdw=="},
        {"\xff\xfe", "//4="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
    // Long credentials are encoded whole, on one line.
    const std::string longText(300, 'a');
    const std::string encoded = Base64Encode(longText);
    EXPECT_EQ(encoded.size(), 400u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

HttpRequestParams PieceParams() {
    HttpRequestParams p;
    p.host = "files.example";
    p.port = 8080;
    p.path = "/dir/a.zip";
    p.agent = "Agent/1.0";
    return p;
}

TEST(HttpProtocolTest, DirectPieceRequestWithCredentialsAndRange) {
    HttpRequestParams p = PieceParams();
    p.useAuth = true;
    p.user = "user";
    p.pass = "tulipmaw";
    p.hasRange = true;
    p.rangeFirst = 2048;
    p.rangeLast = 2048;
    EXPECT_EQ(BuildHttpRequest(p),
              "GET /dir/a.zip HTTP/1.1\r\n"
              "Connect: Close\r\n"
              "Authorization: Basic dXNlcjp0dWxpcG1hdw==\r\n"
              "Range: bytes=2048-2048\r\n"
              "Host: files.example:8080\r\n"
              "Accept: */*\r\n"
              "User-Agent: Agent/1.0\r\n"
              "\r\n");
}

TEST(HttpProtocolTest, AJobsOwnLinesFollowHostAndCannotAddLinesOfTheirOwn) {
    HttpRequestParams p = PieceParams();
    p.hasRange = false;
    p.useAuth = false;
    p.referer = "http://page/\r\nX-Evil: 1";
    p.cookie = "a=b\nHost: evil";
    p.extraHeaders = {"Accept: application/json", "no colon", "X-Token: t\r\nX-Evil: 2"};
    EXPECT_EQ(BuildHttpRequest(p),
              "GET /dir/a.zip HTTP/1.1\r\n"
              "Connect: Close\r\n"
              "Host: files.example:8080\r\n"
              "Referer: http://page/X-Evil: 1\r\n"
              "Cookie: a=bHost: evil\r\n"
              "Accept: application/json\r\n"
              "X-Token: tX-Evil: 2\r\n"
              "User-Agent: Agent/1.0\r\n"
              "\r\n");
}

TEST(HttpProtocolTest, ProbeRequestDirect) {
    EXPECT_EQ(BuildHttpRequest(PieceParams()),
              "GET /dir/a.zip HTTP/1.1\r\nConnect: Close\r\nHost: files.example:8080\r\n"
              "Accept: */*\r\nUser-Agent: Agent/1.0\r\n\r\n");
}

TEST(HttpProtocolTest, HostNamesThePortUnlessItIsTheSchemesOwn) {
    struct Case {
        const char* host;
        uint16_t port;
        bool https;
        const char* hostLine;
        const char* getModeLine;
    };
    const Case cases[] = {
        {"h.example", 80, false, "Host: h.example\r\n", "GET http://h.example:80/f HTTP/1.0\r\n"},
        {"h.example", 443, true, "Host: h.example\r\n", nullptr},
        {"127.0.0.1", 49819, false, "Host: 127.0.0.1:49819\r\n", "GET http://127.0.0.1:49819/f HTTP/1.0\r\n"},
        {"h.example", 443, false, "Host: h.example:443\r\n", "GET http://h.example:443/f HTTP/1.0\r\n"},
        {"h.example", 80, true, "Host: h.example:80\r\n", nullptr},
        {"::1", 8080, false, "Host: [::1]:8080\r\n", "GET http://[::1]:8080/f HTTP/1.0\r\n"},
        {"2001:db8::7", 443, true, "Host: [2001:db8::7]\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.port));
        HttpRequestParams p;
        p.host = c.host;
        p.port = c.port;
        p.https = c.https;
        p.path = "/f";
        EXPECT_NE(BuildHttpRequest(p).find(c.hostLine), std::string::npos) << BuildHttpRequest(p);
        if (!c.getModeLine) continue;
        p.proxyGetMode = true;
        const std::string r = BuildHttpRequest(p);
        EXPECT_EQ(r.rfind(c.getModeLine, 0), 0u) << r;
        EXPECT_NE(r.find(c.hostLine), std::string::npos) << r;
    }
}

TEST(HttpProtocolTest, ProxyGetModeNamesTheWholeUrl) {
    HttpRequestParams p = PieceParams();
    p.proxyGetMode = true;
    EXPECT_EQ(BuildHttpRequest(p),
              "GET http://files.example:8080/dir/a.zip HTTP/1.0\r\nProxy-Connection: Close\r\n"
              "Host: files.example:8080\r\nAccept: */*\r\nUser-Agent: Agent/1.0\r\n\r\n");
    p.proxyAuth = true;
    p.proxyUser = "USER";
    p.proxyPass = "KOBE";
    p.useAuth = true;
    p.user = "user";
    p.pass = "tulipmaw";
    p.hasRange = true;
    p.rangeFirst = 0;
    p.rangeLast = 1023;
    EXPECT_EQ(BuildHttpRequest(p),
              "GET http://files.example:8080/dir/a.zip HTTP/1.0\r\n"
              "Proxy-Connection: Close\r\n"
              "Proxy-Authorization: Basic VVNFUjpLT0JF\r\n"
              "Authorization: Basic dXNlcjp0dWxpcG1hdw==\r\n"
              "Range: bytes=0-1023\r\n"
              "Host: files.example:8080\r\nAccept: */*\r\nUser-Agent: Agent/1.0\r\n\r\n");
}

TEST(HttpProtocolTest, LongFieldsAreNeitherCutNorOverflowed) {
    HttpRequestParams p = PieceParams();
    p.path = "/" + std::string(5000, 'p');
    p.host = std::string(300, 'h') + ".example";
    p.agent = std::string(2000, 'g');
    p.useAuth = true;
    p.user = std::string(100, 'u');
    p.pass = std::string(100, 'w');
    p.hasRange = true;
    p.rangeFirst = 5'000'000'000ull;
    p.rangeLast = 6'000'000'000ull;
    const std::string r = BuildHttpRequest(p);
    EXPECT_NE(r.find("GET " + p.path + " HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(r.find("Host: " + p.host + ":8080\r\n"), std::string::npos);
    EXPECT_NE(r.find("User-Agent: " + p.agent + "\r\n\r\n"), std::string::npos);
    EXPECT_NE(r.find("Authorization: Basic " + Base64Encode(p.user + ":" + p.pass) + "\r\n"), std::string::npos);
    EXPECT_NE(r.find("Range: bytes=5000000000-6000000000\r\n"), std::string::npos);
}

TEST(HttpProtocolTest, LineBreaksInFieldsCannotAddHeaderLines) {
    HttpRequestParams p = PieceParams();
    p.path = "/a\r\nX-Evil: 1";
    p.host = "h\nX-Evil: 2";
    p.agent = "A\r\n\r\nGET /other HTTP/1.1";
    p.proxyGetMode = true;
    const std::string r = BuildHttpRequest(p);
    EXPECT_EQ(r.find("\nX-Evil"), std::string::npos) << r;
    EXPECT_EQ(r.find("\nGET /other"), std::string::npos) << r;
    // The request still has exactly its own lines, ending in one blank line.
    EXPECT_EQ(r.find("\r\n\r\n"), r.size() - 4);
    const std::string c = BuildConnectRequest("h\r\nX-Evil: 1", 443, false, "", "");
    EXPECT_EQ(c, "CONNECT hX-Evil: 1:443 HTTP/1.0\r\n\r\n");
}

TEST(HttpProtocolTest, OneAuthorizationLineAndTheUsersOwnWins) {
    auto count = [](const std::string& r, const std::string& field) {
        size_t n = 0;
        for (size_t at = r.find("\r\n" + field + ":"); at != std::string::npos; at = r.find("\r\n" + field + ":", at + 1)) ++n;
        return n;
    };
    const struct {
        bool useAuth, getMode, proxyAuth;
        std::vector<std::string> extra;
        const char* auth;       // the one Authorization line's value, or "" for none
        const char* proxyLine;  // the one Proxy-Authorization line's value, or "" for none
    } cases[] = {
        {true, false, false, {}, "Basic dXNlcjp0dWxpcG1hdw==", ""},
        {true, false, false, {"Authorization: Bearer tok"}, "Bearer tok", ""},
        {true, false, false, {"authorization: Bearer low"}, "Bearer low", ""},
        {false, false, false, {"Authorization: Bearer tok"}, "Bearer tok", ""},
        {true, false, false, {"Authorization: Bearer one", "X: 1", "Authorization: Bearer two"}, "Bearer two", ""},
        {true, true, true, {"Authorization: Bearer tok"}, "Bearer tok", "Basic VVNFUjpLT0JF"},
        {false, true, true, {"Proxy-Authorization: Basic b3du"}, "", "Basic b3du"},
        // Tunnelled or direct, the origin server never sees a proxy's credentials.
        {false, false, false, {"Proxy-Authorization: Basic b3du"}, "", ""},
        {true, false, false, {"Authorization-Extra: 1"}, "Basic dXNlcjp0dWxpcG1hdw==", ""},
    };
    for (const auto& c : cases) {
        HttpRequestParams p = PieceParams();
        p.useAuth = c.useAuth;
        p.user = "user";
        p.pass = "tulipmaw";
        p.proxyGetMode = c.getMode;
        p.proxyAuth = c.proxyAuth;
        p.proxyUser = "USER";
        p.proxyPass = "KOBE";
        p.extraHeaders = c.extra;
        const std::string r = BuildHttpRequest(p);
        SCOPED_TRACE(r);
        const std::string auth = c.auth, proxy = c.proxyLine;
        EXPECT_EQ(count(r, "Authorization") + count(r, "authorization"), auth.empty() ? 0u : 1u);
        if (!auth.empty()) {
            EXPECT_NE(r.find("uthorization: " + auth + "\r\n"), std::string::npos);
        }
        EXPECT_EQ(count(r, "Proxy-Authorization"), proxy.empty() ? 0u : 1u);
        if (!proxy.empty()) {
            EXPECT_NE(r.find("\r\nProxy-Authorization: " + proxy + "\r\n"), std::string::npos);
        }
        EXPECT_EQ(r.find("\r\n\r\n"), r.size() - 4);
    }
}

TEST(HttpProtocolTest, RequestTargetHasNoFragmentAndOnlyBytesThatMayStandThere) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a.zip", "/a.zip"},
        {"/a.zip#part", "/a.zip"},
        {"/m o o.html?q=a b", "/m%20o%20o.html?q=a%20b"},
        {"/%41%7e/%zz%4", "/%41%7e/%25zz%254"},  // escapes stay, a lone % becomes one
        {"/\xC3\xBC\x01\x7f\t", "/%C3%BC%01%7F%09"},
        {"/a\"<>\\^`{|}b", "/a%22%3C%3E%5C%5E%60%7B%7C%7Db"},
        {"/a;b=c,d!$&'()*+:@~-._/?x=/y", "/a;b=c,d!$&'()*+:@~-._/?x=/y"},
    };
    for (const auto& [path, target] : cases) EXPECT_EQ(RequestTarget(path), target) << path;
}

TEST(HttpProtocolTest, ConnectRequest) {
    EXPECT_EQ(BuildConnectRequest("files.example", 21, false, "USER", "KOBE"),
              "CONNECT files.example:21 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(BuildConnectRequest("files.example", 443, true, "USER", "KOBE"),
              "CONNECT files.example:443 HTTP/1.0\r\nProxy-Authorization: Basic VVNFUjpLT0JF\r\n\r\n");
    EXPECT_EQ(BuildConnectRequest("::1", 8443, false, "", ""), "CONNECT [::1]:8443 HTTP/1.0\r\n\r\n");
}

TEST(HttpProtocolTest, PieceByteRange) {
    uint64_t first = 0, last = 0;
    // The last block of a 2049-byte file is its single last byte.
    PieceByteRange(2, 2, 3, 2049, first, last);
    EXPECT_EQ(first, 2048u);
    EXPECT_EQ(last, 2048u);
    PieceByteRange(0, 1, 3, 2049, first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 2047u);
    // Beyond 32 bits.
    PieceByteRange(4'194'304, 4'194'305, 8'388'608, 8'589'934'592ull, first, last);
    EXPECT_EQ(first, 4'294'967'296ull);
    EXPECT_EQ(last, 4'294'969'343ull);
}

TEST(HttpProtocolTest, StatusLine) {
    const std::tuple<const char*, bool, long> cases[] = {
        {"HTTP/1.1 200 OK\r\n", true, 200},
        {"HTTP/1.0 206 Partial Content\r\n", true, 206},
        {"  HTTP/1.1   302\r\n", true, 302},
        {"HTTP/1.1\t404 Not Found\r\n", true, 404},
        {"HTTP/1.1 -5\r\n", true, -5},
        {"HTTP/1.1\r\n", false, 0},
        {"HTTP/1.1 OK 200\r\n", false, 0},
        {"HTTP/1.1200\r\n", false, 0},
        {"\r\n", false, 0},
        {"", false, 0},
        {"HTTP/1.1 99999999999999999999999\r\n", false, 0},
        // Wraps to 200 in 64 bits: an overflow is no number.
        {"HTTP/1.1 18446744073709551816 OK\r\n", false, 0},
    };
    for (const auto& [line, ok, code] : cases) {
        SCOPED_TRACE(line);
        long got = -999;
        ASSERT_EQ(ParseStatusLine(line, got), ok);
        if (ok) {
            EXPECT_EQ(got, code);
        }
    }
}

TEST(HttpProtocolTest, HeaderLineAndDecimal) {
    const std::tuple<const char*, bool, const char*, const char*> cases[] = {
        {"Content-length: 123\r\n", true, "Content-length:", "123"},
        {"Transfer-Encoding:\t  chunked\r\n", true, "Transfer-Encoding:", "chunked"},
        {"Location: http://h/a b\r\n", true, "Location:", "http://h/a"},
        {"X-Empty:\r\n", true, "X-Empty:", ""},
        {"Server:nginx\r\n", true, "Server:nginx", ""},
        {"\r\n", false, "", ""},
        {"\n", false, "", ""},
    };
    for (const auto& [line, ok, name, value] : cases) {
        SCOPED_TRACE(line);
        std::string n, v = "stale";
        ASSERT_EQ(ParseHeaderLine(line, n, v), ok);
        if (!ok) continue;
        EXPECT_EQ(n, name);
        EXPECT_EQ(v, value);
    }
    int64_t d = 0;
    EXPECT_TRUE(ParseDecimal("5368709120", d));
    EXPECT_EQ(d, 5368709120);
    EXPECT_TRUE(ParseDecimal(" 12abc", d));
    EXPECT_EQ(d, 12);
    EXPECT_FALSE(ParseDecimal("abc", d));
    EXPECT_FALSE(ParseDecimal("", d));
    EXPECT_FALSE(ParseDecimal("99999999999999999999", d));
    EXPECT_FALSE(ParseDecimal("44444444444444444444", d));
    EXPECT_TRUE(ParseDecimal("9223372036854775807", d));
    EXPECT_FALSE(ParseDecimal("9223372036854775808", d));
}

TEST(HttpProtocolTest, HeaderFieldsLengthsAndRanges) {
    const std::tuple<const char*, bool, const char*, const char*> fields[] = {
        {"Content-Range:bytes 1024-2047/4096\r\n", true, "Content-Range", "bytes 1024-2047/4096"},
        {"content-length: \t 123 \r\n", true, "content-length", "123"},
        {"Location: http://h/a b\r\n", true, "Location", "http://h/a b"},
        {"X-Empty:\r\n", true, "X-Empty", ""},
        {"Bad Name: x\r\n", false, "", ""},
        {": x\r\n", false, "", ""},
        {"no colon\r\n", false, "", ""},
    };
    for (const auto& [line, ok, name, value] : fields) {
        SCOPED_TRACE(line);
        std::string n, v;
        ASSERT_EQ(SplitHeaderField(line, n, v), ok);
        if (!ok) continue;
        EXPECT_EQ(n, name);
        EXPECT_EQ(v, value);
    }
    const std::pair<const char*, int64_t> lengths[] = {
        {"0", 0}, {"5368709120", 5368709120}, {"9223372036854775807", INT64_MAX},
        {"-1", -1}, {"-5", -1}, {"+5", -1}, {"", -1}, {"12 34", -1}, {"5, 5", -1},
        {"9223372036854775808", -1}, {"44444444444444444444", -1},
    };
    for (const auto& [text, want] : lengths) {
        SCOPED_TRACE(text);
        int64_t got = -1;
        EXPECT_EQ(ParseContentLength(text, got), want >= 0);
        if (want >= 0) {
            EXPECT_EQ(got, want);
        }
    }
    struct R { const char* text; bool ok; int64_t first, last, total; };
    const R ranges[] = {
        {"bytes 1024-2047/4096", true, 1024, 2047, 4096},
        {"BYTES  0-0/1", true, 0, 0, 1},
        {"bytes 1024-2047/*", false, 0, 0, 0},
        {"bytes 2047-1024/4096", false, 0, 0, 0},
        {"bytes 0-4096/4096", false, 0, 0, 0},
        {"bytes=0-1/2", false, 0, 0, 0},
        {"bytes 0-1", false, 0, 0, 0},
        {"bytes -1-1/2", false, 0, 0, 0},
        {"bytes 0-1/18446744073709551617", false, 0, 0, 0},
    };
    for (const R& r : ranges) {
        SCOPED_TRACE(r.text);
        auto got = ParseContentRange(r.text);
        ASSERT_EQ(got.has_value(), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(got->first, r.first);
        EXPECT_EQ(got->last, r.last);
        EXPECT_EQ(got->total, r.total);
    }
}

TEST(HttpProtocolTest, ChunkSize) {
    const std::tuple<const char*, bool, uint64_t> cases[] = {
        {"1a\r\n", true, 26},
        {"0\r\n", true, 0},
        {"FF;name=value\r\n", true, 255},
        {"  400 \r\n", true, 1024},
        {"0x10\r\n", true, 16},
        {"ffffffffffffffff\r\n", true, UINT64_MAX},
        {"10000000000000000\r\n", false, 0},
        {"-1\r\n", false, 0},
        {"zz\r\n", false, 0},
        {"\r\n", false, 0},
    };
    for (const auto& [line, ok, size] : cases) {
        SCOPED_TRACE(line);
        uint64_t got = 12345;
        ASSERT_EQ(ParseChunkSize(line, got), ok);
        if (ok) {
            EXPECT_EQ(got, size);
        }
    }
}

TEST(HttpProtocolTest, RedirectTargetResolvesAsRfc3986Says) {
    // RFC 3986 section 5.4: the normal and the abnormal examples against its base.
    const char* base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> rfc[] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
    };
    for (const auto& [ref, want] : rfc) EXPECT_EQ(RedirectTarget(base, ref), want) << ref;
    // What servers send to the jobs' URLs.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"http://h/dir/a.zip", "b.zip", "http://h/dir/b.zip"},
        {"http://h/dir/a.zip", "HTTP://other/x.zip", "HTTP://other/x.zip"},
        {"http://h/dir/a.zip", "ftp://f/x.zip", "ftp://f/x.zip"},
        {"http://h:81/dir/a.zip", "/files/b.zip", "http://h:81/files/b.zip"},
        {"http://h:81/dir/a.zip", "//g/b.zip", "http://g/b.zip"},
        {"http://h", "b.zip", "http://h/b.zip"},
        {"http://h/dir/sub/a.zip", "../up/./b.zip", "http://h/dir/up/b.zip"},
        {"http://h/a.zip", "http://g/x/../y/./b.zip", "http://g/y/b.zip"},
        {"https://h/dl?id=3", "?id=4", "https://h/dl?id=4"},
    };
    for (const auto& [job, loc, want] : cases) EXPECT_EQ(RedirectTarget(job, loc), want) << job << " + " << loc;
}

TEST(HttpProtocolTest, LastModified) {
    const std::tuple<const char*, bool, time_t> cases[] = {
        {"Last-Modified: Mon, 15 Jun 1998 12:34:56 GMT\r\n", true, 897914096},
        {"last-modified: Mon, 15 jUN 1998 12:34:56 GMT\r\n", true, 897914096},
        {"Last-Modified: Thu, 29 Feb 2024 00:00:00 GMT\r\n", true, 1709164800},
        {"Last-Modified: Tue, 19 Jan 2038 03:14:08 GMT\r\n", true, 2147483648},
        {"Last-Modified: Wed, 31 Dec 1969 23:59:59 GMT\r\n", true, -1},
        {"Last-Modified: Wed, 29 Feb 2023 00:00:00 GMT\r\n", false, 0},
        {"Last-Modified: Mon, 31 Jun 1998 12:34:56 GMT\r\n", false, 0},
        {"Last-Modified: Mon, 15 June 1998 12:34:56 GMT\r\n", false, 0},
        {"Last-Modified: Mon, 15 Jun 1998 24:00:00 GMT\r\n", false, 0},
        {"Last-Modified: Mon, 15 Jun 1998 12:60:00 GMT\r\n", false, 0},
        {"Last-Modified: Mon, 15 Jun 1998 12:34 GMT\r\n", false, 0},
        {"Last-Modified: Monday, 15-Jun-98 12:34:56 GMT\r\n", false, 0},
        {"Last-Modified: Mon Jun 15 12:34:56 1998\r\n", false, 0},
        {"Last-Modified:\r\n", false, 0},
        {"", false, 0},
    };
    for (const auto& [line, ok, when] : cases) {
        SCOPED_TRACE(line);
        time_t got = 42;
        ASSERT_EQ(ParseLastModified(line, got), ok);
        EXPECT_EQ(got, ok ? when : 42);
    }
}

}  // namespace
}  // namespace qb
