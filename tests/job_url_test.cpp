/*
 * Runs ParseJobUrl over one table of accepted and malformed URLs and compares each outcome with
 * its row. A row holds the text, whether parsing must succeed and, for a success, the parts
 * expected. The loop gives every row its own JobUrl, so no row sees another's result. For a
 * refused URL only the false result is checked, not what the output then holds.
 */
#include <gtest/gtest.h>

#include "engine/job_url.h"

namespace qb {
namespace {

// The defaults let a malformed row stop after its first two values; the loop skips the other
// fields for it.
struct UrlCase {
    const char* url;
    bool valid;
    int protocol = ProtocolOther;
    uint16_t port = 0;
    const char* host = "";
    const char* path = "";
    bool pathWasEmpty = false;
};

TEST(JobUrlTest, ParsesTheFormsOfAJobUrl) {
    const UrlCase cases[] = {
        {"http://host", true, ProtocolHttp, 80, "host", "/", true},
        {"http://host/", true, ProtocolHttp, 80, "host", "/", false},
        {"http://host:81/a/b.zip", true, ProtocolHttp, 81, "host", "/a/b.zip", false},
        {"HTTP://Host.Example/x?y=1:2", true, ProtocolHttp, 80, "Host.Example", "/x?y=1:2", false},
        {"http://h:65535/", true, ProtocolHttp, 65535, "h", "/", false},
        {"ftp://ftp.example.org/pub/f.tgz", true, ProtocolFtp, 21, "ftp.example.org", "/pub/f.tgz", false},
        {"FTP://h:2100/f", true, ProtocolFtp, 2100, "h", "/f", false},
        {"ftp://h", true, ProtocolFtp, 21, "h", "/", true},
        {"https://h/a", true, ProtocolHttps, 443, "h", "/a", false},
        {"HtTpS://h:8443/", true, ProtocolHttps, 8443, "h", "/", false},
        {"https://h", true, ProtocolHttps, 443, "h", "/", true},
        {"gopher://h/x", true, ProtocolOther, 0, "", "", false},
        {"file.zip", true, ProtocolOther, 0, "", "", false},
        // IPv6 addresses in brackets; the host is kept without them.
        {"http://[::1]:8080/f", true, ProtocolHttp, 8080, "::1", "/f", false},
        {"https://[2001:DB8::7]/a:b", true, ProtocolHttps, 443, "2001:DB8::7", "/a:b", false},
        {"http://[::ffff:127.0.0.1]", true, ProtocolHttp, 80, "::ffff:127.0.0.1", "/", true},
        {"ftp://[::1]/f", true, ProtocolFtp, 21, "::1", "/f", false},
        // Malformed.
        {"http://host:81", false},
        {"http://host:/x", false},
        {"http://host:8x1/", false},
        {"http://host:-1/", false},
        {"http://host:65536/", false},
        {"http://host:99999999999999999999999/", false},
        {"http:/host/", false},
        {"http:///x", false},
        {"http://", false},
        {"http://:80/", false},
        {"ftps://h/f", false},
        {"httpx://h/", false},
        {"http://[::1/f", false},
        {"http://[]/f", false},
        {"http://[h.example]/f", false},
        {"http://[::1]x/f", false},
        {"http://[::1]:8080", false},
        {"http://[fe80::1%25eth0]/f", false},
        {"http://::1/f", false},
        // Line breaks would reach the request line or an FTP command.
        {"http://h/a\r\nX-Injected: 1", false},
        {"ftp://h/f\nDELE other", false},
        {"http://h\r/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        JobUrl u;
        u.host = "stale";
        // A mismatch here ends the whole test, so later rows do not run; the trace names the URL.
        ASSERT_EQ(ParseJobUrl(c.url, u), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(u.protocol, c.protocol);
        EXPECT_EQ(u.port, c.port);
        // The comparison is case-sensitive: "Host.Example" must keep its capitals though the
        // scheme "HTTP" is matched in any case.
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.path, c.path);
        EXPECT_EQ(u.pathWasEmpty, c.pathWasEmpty);
    }
}

}  // namespace
}  // namespace qb
