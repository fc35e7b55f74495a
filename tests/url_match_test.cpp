#include <gtest/gtest.h>

#include "engine/all_file.h"
#include "engine/url_match.h"

namespace qb::test {
namespace {

TEST(UrlMatchTest, SchemeAndHostAreCaseBlindTheRestIsExact) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } const cases[] = {
        {"http://h/case.txt", "http://h/case.txt", true},
        {"http://h/case.txt", "http://h/CASE.txt", false},
        {"HTTP://Host.Example/f", "http://host.example/f", true},
        {"https://h/f", "http://h/f", false},
        {"http://h/f?x=A", "http://h/f?x=a", false},
        {"http://h/f#A", "http://h/f#a", false},
        {"http://h/f?Q", "http://H/f?Q", true},
        {"http://H?x", "http://h?x", true},
        {"http://H", "http://h", true},
        {"http://h:8080/f", "http://H:8080/f", true},
        {"http://h:8080/f", "http://h:8081/f", false},
        {"ftp://User@Host/f", "FTP://User@host/f", true},
        {"ftp://User@host/f", "ftp://user@host/f", false},
        // The host follows the last '@' of the authority; an '@' in the path is no login.
        {"http://a@b@HOST/f", "http://a@b@host/f", true},
        {"http://a@B@host/f", "http://a@b@host/f", false},
        {"http://h/a@B", "http://h/a@b", false},
        {"http://[FE80::1]:81/f", "http://[fe80::1]:81/f", true},
        {"http://[fe80::1]/F", "http://[fe80::1]/f", false},
        {"MAIN", "main", false},
        {"not a url", "NOT A URL", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameJobUrl(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameJobUrl(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    EXPECT_EQ(JobUrlKey("HTTPS://User:PW@Host:81/Path?Q"), "https://User:PW@host:81/Path?Q");
    EXPECT_EQ(StoreSectionName("main"), "MAIN");
    EXPECT_EQ(StoreSectionName("tip"), "Tip");
    EXPECT_EQ(StoreSectionName("Http://Host/A"), "http://host/A");
}

TEST(UrlMatchTest, TheJobListKnowsAUrlByTheSameRule) {
    AllFileList list;
    list.Set({"http://Host/case.txt", "ftp://h/Dir/"});
    EXPECT_TRUE(list.IsKnownJob("http://host/case.txt"));
    EXPECT_EQ(list.Find("HTTP://HOST/case.txt"), 0);
    EXPECT_FALSE(list.IsKnownJob("http://Host/CASE.txt"));
    EXPECT_EQ(list.Find("http://Host/CASE.txt"), -1);
    EXPECT_FALSE(list.IsKnownJob("ftp://h/dir/"));
    list.Append("http://Host/CASE.txt");
    EXPECT_EQ(list.Find("http://host/CASE.txt"), 2);
}

}  // namespace
}  // namespace qb::test
