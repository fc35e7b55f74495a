#include <gtest/gtest.h>

#include "engine/url_credentials.h"

namespace qb::test {
namespace {

TEST(UrlCredentialsTest, SchemeDefaultsAndLoginFromTheUrl) {
    DownloadSettings s;
    s.THREADNUM = 30;
    s.THREADNUMFTP = 5;
    s.HTTPFILEUSER = "huser";
    s.HTTPFILEPASS = "hpass";
    s.FTPFILEUSER = "anonymous";
    s.FTPFILEPASS = "me@example.org";
    struct Case {
        const char* url;
        UrlJobSetup::Scheme scheme;
        const char* user;
        const char* pass;
        const char* realUrl;  // empty: no login found
        bool httpAuth;
        uint32_t threads;
    };
    const Case cases[] = {
        {"http://host/f", UrlJobSetup::Http, "huser", "hpass", "", false, 30},
        {"http://alice:s3cret@host/f", UrlJobSetup::Http, "alice", "s3cret", "http://host/f", true, 30},
        {"https://alice:s3cret@host/f", UrlJobSetup::Http, "alice", "s3cret", "https://host/f", true, 30},
        {"HTTPS://bob@host:8443/a/b", UrlJobSetup::Http, "bob", "hpass", "HTTPS://host:8443/a/b", true, 30},
        {"ftp://joe:pw@host/pub/f.zip", UrlJobSetup::Ftp, "joe", "pw", "ftp://host/pub/f.zip", false, 5},
        {"ftp://joe@host", UrlJobSetup::Ftp, "joe", "me@example.org", "ftp://host", false, 5},
        {"http://a:b:c@host/f", UrlJobSetup::Http, "a", "b:c", "http://host/f", true, 30},
        {"http://host/a@b/c", UrlJobSetup::Http, "huser", "hpass", "", false, 30},  // '@' in the path
        {"gopher://u:p@host/x", UrlJobSetup::Other, "", "", "", false, 0},
    };
    for (const Case& c : cases) {
        UrlJobSetup got = SetupFromUrl(c.url, s);
        EXPECT_EQ(got.scheme, c.scheme) << c.url;
        EXPECT_EQ(got.user, c.user) << c.url;
        EXPECT_EQ(got.pass, c.pass) << c.url;
        EXPECT_EQ(got.realUrl, c.realUrl) << c.url;
        EXPECT_EQ(got.hasLogin, *c.realUrl != 0) << c.url;
        EXPECT_EQ(got.httpAuth, c.httpAuth) << c.url;
        EXPECT_EQ(got.maxThreads, c.threads) << c.url;
    }
}

}  // namespace
}  // namespace qb::test
