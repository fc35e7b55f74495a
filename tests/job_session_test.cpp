// A job's own request data: the cookies.txt matcher, the header rules, and the CLI's options end
// to end against nginx, with no cookie value ever leaving the sealed store.
#include <sys/stat.h>

#include "engine/cookie_file.h"
#include "servers/loopback.h"
#include "engine/job_request.h"
#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

TEST(CookieFileTest, MatchesDomainSubdomainsPathSecureAndExpiry) {
    const int64_t now = 1800000000;
    const std::string file =
        "# Netscape HTTP Cookie File\n"
        "example.com\tFALSE\t/\tFALSE\t0\texact\t1\n"
        ".example.com\tTRUE\t/\tFALSE\t0\tsub\t2\n"
        "example.com\tTRUE\t/dir\tFALSE\t0\tdir\t3\n"
        "example.com\tTRUE\t/\tTRUE\t0\tsecure\t4\n"
        "example.com\tTRUE\t/\tFALSE\t1700000000\told\t5\n"
        "example.com\tTRUE\t/\tFALSE\t1900000000\tfresh\t6\n"
        "#HttpOnly_example.com\tFALSE\t/\tFALSE\t0\thttponly\t7\n"
        "other.org\tTRUE\t/\tFALSE\t0\tother\t8\n"
        "example.com\tTRUE\t/\n"                              // short: passed by
        "example.com\tTRUE\t/\tFALSE\tsoon\tbadexpiry\t9\r\n"  // not a number: passed by
        "EXAMPLE.COM\tFALSE\t/\tFALSE\t0\tcase\t10\r\n";
    struct Case { const char* url; const char* want; };
    const Case cases[] = {
        {"http://example.com/f.zip", "exact=1; sub=2; fresh=6; httponly=7; case=10"},
        {"http://www.example.com/f.zip", "sub=2; fresh=6"},
        {"http://badexample.com/f.zip", ""},
        {"http://example.com/dir/f.zip", "dir=3; exact=1; sub=2; fresh=6; httponly=7; case=10"},
        {"http://example.com/dir", "dir=3; exact=1; sub=2; fresh=6; httponly=7; case=10"},
        {"http://example.com/directory/f.zip", "exact=1; sub=2; fresh=6; httponly=7; case=10"},
        {"https://example.com/f.zip", "exact=1; sub=2; secure=4; fresh=6; httponly=7; case=10"},
        {"http://EXAMPLE.com:8080/f.zip?dir/x", "exact=1; sub=2; fresh=6; httponly=7; case=10"},
        {"ftp://example.com/f.zip", ""},
        {"http://other.org/", "other=8"},
        // A login in the authority is the job's credentials, no part of the host.
        {"http://user:pw@example.com/f.zip", "exact=1; sub=2; fresh=6; httponly=7; case=10"},
        {"http://user@www.example.com:8080/dir/f.zip", "dir=3; sub=2; fresh=6"},
        {"https://u:p%40ss@example.com/f.zip", "exact=1; sub=2; secure=4; fresh=6; httponly=7; case=10"},
        {"http://user:pw@other.org/f@x", "other=8"},
        {"http://evil.example@other.org/", "other=8"},
    };
    for (const auto& c : cases) EXPECT_EQ(CookiesForUrl(file, c.url, now), c.want) << c.url;
}

TEST(JobRequestTest, HeaderLinesAreSortedIntoTheirFieldsAndUnsafeOnesRefused) {
    JobRequest r;
    std::string error;
    EXPECT_TRUE(AddRequestHeader(r, "Cookie: a=b", error));
    EXPECT_TRUE(AddRequestHeader(r, "cookie:c=d ", error));
    EXPECT_TRUE(AddRequestHeader(r, "User-Agent: Agent/1", error));
    EXPECT_TRUE(AddRequestHeader(r, "Referer: http://page/", error));
    EXPECT_TRUE(AddRequestHeader(r, "X-Token:  t ", error));
    EXPECT_EQ(r.cookie, "a=b; c=d");
    EXPECT_EQ(r.userAgent, "Agent/1");
    EXPECT_EQ(r.referer, "http://page/");
    EXPECT_EQ(r.headers, std::vector<std::string>{"X-Token: t"});
    // A request carries one Authorization: a later line replaces an earlier one.
    JobRequest a;
    EXPECT_TRUE(AddRequestHeader(a, "Authorization: Bearer one", error));
    EXPECT_TRUE(AddRequestHeader(a, "X-Between: 1", error));
    EXPECT_TRUE(AddRequestHeader(a, "authorization: Bearer two", error));
    EXPECT_EQ(a.headers, (std::vector<std::string>{"X-Between: 1", "authorization: Bearer two"}));
    for (const char* bad : {"Host: evil", "range: bytes=0-", "Connection: keep-alive", "Proxy-Authorization: x",
                            "no colon", ": empty name", "Bad Name: x", "X: a\r\nHost: b", "X: a\nb"})
        EXPECT_FALSE(AddRequestHeader(r, bad, error)) << bad;
    EXPECT_FALSE(AddRequestHeader(r, std::string("X: a\0b", 6), error));
    EXPECT_EQ(CookieCount("a=b; c=d;; e=f "), 3u);
    // The round trip through the record keeps the lines apart.
    JobRecord rec;
    ApplyRequest(rec, r);
    EXPECT_EQ(RequestOfRecord(rec).headers, r.headers);
    // Origins: scheme, host without case, port with the scheme's own made explicit.
    EXPECT_TRUE(SameOrigin("http://h.example/a", "http://H.EXAMPLE:80/b"));
    EXPECT_TRUE(SameOrigin("https://h/a", "https://h:443/b"));
    EXPECT_FALSE(SameOrigin("http://h/a", "https://h/a"));
    EXPECT_FALSE(SameOrigin("http://h/a", "http://h:8080/a"));
    EXPECT_FALSE(SameOrigin("http://h/a", "http://cdn.h/a"));
    // The channel's pairs, and what it refuses.
    JobRequest back;
    auto strings = RequestChannelStrings(r);
    strings.insert(strings.begin(), {"http://h/f", "comment"});
    ASSERT_TRUE(RequestFromChannelStrings(strings, 2, back, error)) << error;
    EXPECT_EQ(back.cookie, r.cookie);
    EXPECT_EQ(back.headers, r.headers);
    EXPECT_FALSE(RequestFromChannelStrings({"u", "c", "cookie"}, 2, back, error));
    EXPECT_FALSE(RequestFromChannelStrings({"u", "c", "cookie", "a=b\r\nHost: x"}, 2, back, error));
    EXPECT_FALSE(RequestFromChannelStrings({"u", "c", "password", "x"}, 2, back, error));
    EXPECT_FALSE(RequestFromChannelStrings({"u", "c", "cookie", std::string(kJobCookieMax + 1, 'a')}, 2, back, error));
}

class JobSessionCliTest : public CliFixtureTest {
protected:
    void SetUp() override {
        CliFixtureTest::SetUp();
        content = RandomBytes(2 * 1024 * 1024 + 77, 5);
        WriteFile(sandbox.file("www/data.bin"), content);
    }
    std::string content;
    const std::string secret = "c00k1e-5e55i0n";
};

TEST_F(JobSessionCliTest, GetAndAddSendTheSessionAndNoCookieValueIsEverShownOrStoredInClear) {
    auto away = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(away);
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.awayPort = away->port()});
    QB_REQUIRE_SERVER(nginx);
    ASSERT_EQ(Cli({"set", "LOG", "1"}).status, 0);
    const std::string page = nginx->url("/page/index.html");
    // Without the session nginx refuses; with it the file comes whole.
    EXPECT_EQ(Cli({"get", nginx->url("/session/data.bin?none"), "-o", dl + "/none.bin"}).status, 8);
    auto r = Cli({"get", nginx->url("/session/data.bin"), "--cookie", "qbsession=" + secret, "--header",
                  "Referer: " + page, "-U", "Browser/3", "--header", "X-Extra: 1", "-o", dl + "/got.bin", "-n", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/got.bin") == content);
    EXPECT_NE(nginx->accessLog().find("agent=\"Browser/3\""), std::string::npos);
    // A cookies.txt gives add the cookies of its URL; run fetches it.
    WriteFile(sandbox.file("cookies.txt"), "127.0.0.1\tFALSE\t/session\tFALSE\t0\tqbsession\t" + secret +
                                               "\n127.0.0.1\tFALSE\t/elsewhere\tFALSE\t0\tnot\tsent\n");
    r = Cli({"add", nginx->url("/session/data.bin?file"), "--load-cookies", sandbox.file("cookies.txt"), "--referer", page});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"run"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(nginx->accessLog().find("not=sent"), std::string::npos);
    // A redirect to another port: the new job goes without the cookie, with the referer.
    r = Cli({"get", nginx->url("/away/data.bin"), "--cookie", "qbsession=" + secret, "--referer", page, "-o", dl + "/away.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The redirect's job names its file itself; get prints where it went.
    std::string where = r.out.substr(0, r.out.size() - 1);
    where = where.substr(where.rfind('\n') + 1);
    EXPECT_TRUE(ReadFile(where) == content) << where;
    const std::string awayLog = away->accessLog();
    EXPECT_NE(awayLog.find("GET /files/data.bin"), std::string::npos) << awayLog;
    EXPECT_EQ(awayLog.find(secret), std::string::npos) << awayLog;
    EXPECT_NE(awayLog.find("referer=\"" + page + "\""), std::string::npos) << awayLog;
    // Refused before anything is stored, and the value is not repeated in the complaint.
    r = Cli({"add", nginx->url("/x.bin"), "--header", "Host: evil"});
    EXPECT_EQ(r.status, 2);
    r = Cli({"add", nginx->url("/y.bin"), "--cookie", "a=" + secret + "\r\nX: y"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    // Nowhere in clear: not in what the CLI shows, the job log, the store or its WAL.
    std::string seen = Cli({"list", "--json"}).out + Cli({"list"}).out + Cli({"show", "--all"}).out +
                       Cli({"show", "--all", "--json", "--reveal"}).out;
    seen += ReadFile(dl + "/got.bin.Quillaby.txt");
    EXPECT_NE(ReadFile(dl + "/got.bin.Quillaby.txt"), "") << "the job log was written";
    for (const char* f : {"profile.db", "profile.db-wal"}) seen += ReadFile(profileDir() + "/" + f);
    EXPECT_EQ(seen.find(secret), std::string::npos);
    EXPECT_NE(seen.find("Browser/3"), std::string::npos) << "the user agent is no secret and stays readable";
}

TEST_F(JobSessionCliTest, AUrlLoginGoesWithTheCookiesFileAndGivesWayToTheUsersAuthorizationLine) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string page = nginx->url("/page/index.html");
    auto withLogin = [&](const std::string& login, const std::string& path) {
        return "http://" + login + "@" + nginx->url(path).substr(7);
    };
    // The cookies of a cookies.txt reach a URL that carries a login, with add and with get.
    WriteFile(sandbox.file("cookies.txt"), "127.0.0.1\tFALSE\t/session\tFALSE\t0\tqbsession\t" + secret + "\n");
    auto r = Cli({"add", withLogin("user:secret", "/session/data.bin?add"), "--load-cookies", sandbox.file("cookies.txt"),
                  "--referer", page});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"run"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = Cli({"get", withLogin("user:secret", "/session/data.bin?get"), "--load-cookies", sandbox.file("cookies.txt"),
             "--referer", page, "-o", dl + "/cookies.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/cookies.bin") == content);
    // --cookie with a login, likewise.
    r = Cli({"get", withLogin("user:secret", "/session/data.bin?cookie"), "--cookie", "qbsession=" + secret, "--referer",
             page, "-o", dl + "/cookie.bin", "-n", "3"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A URL login beside the user's own Authorization line: one line goes (nginx answers 400 to
    // two), and it is the user's: the URL's wrong password is not what is sent.
    const std::string own = "Authorization: Basic " + Base64("user:secret");
    r = Cli({"get", withLogin("user:wrong", "/auth/data.bin"), "--header", own, "-o", dl + "/auth.bin", "-n", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/auth.bin") == content);
    // The other way round: the user's line is what the server refuses.
    r = Cli({"get", withLogin("user:secret", "/auth/data.bin?wrong-header"), "--header",
             "Authorization: Basic " + Base64("user:wrong"), "-o", dl + "/refused.bin"});
    EXPECT_EQ(r.status, 8) << r.out << r.err;
}

}  // namespace
}  // namespace qb::test
