#include <gtest/gtest.h>

#include "engine/job_redirect.h"

namespace qb {
namespace {

JobRecord Moved() {
    JobRecord m;
    m.URLNAME = m.REALURLNAME = "http://h/dl/a.bin";
    m.LOCALFILE = "/home/u/Downloads/a.bin";
    m.USER = "u";
    m.PASS = "secret";
    m.HTTPUSEAUTH = 1;
    m.MAXNUM = 3;
    m.LIMITRATE = 4096;
    m.CHECKSUM = "sha256=00";
    m.REDIRECTS = 4;
    return m;
}

TEST(JobRedirectTest, OptionsGoAlongAndCredentialsStayOnTheirServer) {
    const struct {
        const char* url;
        bool credentials;
    } cases[] = {
        {"http://h/elsewhere/b.bin", true},
        {"http://H/b.bin", true},
        {"http://h:8080/b.bin", false},
        {"https://h/b.bin", false},
        {"http://other/b.bin", false},
    };
    for (const auto& c : cases) {
        JobRecord next;
        next.URLNAME = c.url;
        InheritRedirectOptions(next, Moved());
        EXPECT_EQ(next.COMMENT, "http://h/dl/a.bin");
        EXPECT_EQ(next.REDIRECTS, 5u);
        EXPECT_EQ(next.MAXNUM, 3u);
        EXPECT_EQ(next.LIMITRATE, 4096);
        EXPECT_EQ(next.CHECKSUM, "sha256=00");
        EXPECT_EQ(next.PASS == "secret", c.credentials) << c.url;
        EXPECT_EQ(next.HTTPUSEAUTH != 0, c.credentials) << c.url;
    }
    // A login in the new URL is its own.
    JobRecord own;
    own.URLNAME = "http://v@h/b.bin";
    own.REALURLNAME = "http://h/b.bin";
    own.USER = "v";
    InheritRedirectOptions(own, Moved());
    EXPECT_EQ(own.USER, "v");
    EXPECT_EQ(own.PASS, "");
}

TEST(JobRedirectTest, OnlyUrlsAJobCanFetchAreTargets) {
    for (const char* good : {"http://h/f", "HTTPS://h:8443/f?q#x", "ftp://h/f", "http://u:p@h/f", "http://[::1]:8080/f",
                             "http://h.example", "http://xn--bcher-kva.example/%41"})
        EXPECT_TRUE(IsRedirectTarget(good)) << good;
    for (const char* bad : {"javascript:alert(1)", "data:text/html,x", "mailto:a@b", "file:///etc/passwd", "httpx://h/f",
                            "http://", "http:///f", "http://h:99999/f", "http://h:x/f", "http://exa mple/f", "http://h\\x/f",
                            "http://[::1/f", "not a url", "http://h/a\r\nb", ""})
        EXPECT_FALSE(IsRedirectTarget(bad)) << bad;
}

TEST(JobRedirectTest, LocalFileTheUserGaveStays) {
    DownloadSettings s;
    s.PATH = "/home/u/Downloads/";
    JobRecord m = Moved();
    // The naming rule's file in the naming rule's folder: the new URL names its own.
    EXPECT_EQ(RedirectLocalFile(m, "http://g/b.bin", s), std::nullopt);
    // A folder the user chose keeps the new file.
    m.LOCALFILE = "/data/in/a.bin";
    EXPECT_EQ(RedirectLocalFile(m, "http://g/b.bin", s), "/data/in/b.bin");
    // A file the user named stays what it was.
    m.GIVENFILE = 1;
    EXPECT_EQ(RedirectLocalFile(m, "http://g/b.bin", s), "/data/in/a.bin");
}

}  // namespace
}  // namespace qb
