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
        UrlScheme scheme;
        const char* user;
        const char* pass;
        const char* realUrl;  // empty: no login found
        bool httpAuth;
        uint32_t threads;
    };
    const Case cases[] = {
        {"http://host/f", UrlScheme::Http, "huser", "hpass", "", false, 30},
        {"http://alice:s3cret@host/f", UrlScheme::Http, "alice", "s3cret", "http://host/f", true, 30},
        {"https://alice:s3cret@host/f", UrlScheme::Http, "alice", "s3cret", "https://host/f", true, 30},
        {"HTTPS://bob@host:8443/a/b", UrlScheme::Http, "bob", "hpass", "HTTPS://host:8443/a/b", true, 30},
        {"ftp://joe:pw@host/pub/f.zip", UrlScheme::Ftp, "joe", "pw", "ftp://host/pub/f.zip", false, 5},
        {"ftp://joe@host", UrlScheme::Ftp, "joe", "me@example.org", "ftp://host", false, 5},
        {"http://a:b:c@host/f", UrlScheme::Http, "a", "b:c", "http://host/f", true, 30},
        {"http://host/a@b/c", UrlScheme::Http, "huser", "hpass", "", false, 30},  // '@' in the path
        {"gopher://u:p@host/x", UrlScheme::Other, "", "", "", false, 0},
    };
    for (const Case& c : cases) {
        JobRecord got;
        const bool login = ApplyUrlSetup(got, c.url, s);
        EXPECT_EQ(SchemeOfUrl(c.url), c.scheme) << c.url;
        EXPECT_EQ(got.USER, c.user) << c.url;
        EXPECT_EQ(got.PASS, c.pass) << c.url;
        EXPECT_EQ(got.REALURLNAME, c.realUrl) << c.url;
        EXPECT_EQ(login, *c.realUrl != 0) << c.url;
        EXPECT_EQ(UrlHasLogin(c.url), login) << c.url;
        EXPECT_EQ(got.HTTPUSEAUTH != 0, c.httpAuth) << c.url;
        EXPECT_EQ(got.MAXNUM, c.threads) << c.url;
    }
}

}  // namespace
}  // namespace qb::test
