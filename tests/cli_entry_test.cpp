// quillaby-cli batch, import, add -i, modify and bookmark.
#include "fixture.h"

#include <sys/stat.h>

#include "servers/servers.h"

namespace qb::test {
namespace {

// Runs quillaby-cli as a user would, one call after another against a single sandboxed profile,
// and checks exit status, output and the resulting job list. Jobs and settings carry over from
// call to call through that profile, so the row numbers a test expects depend on the adds before
// them. SetUp stores the download folder and sets ONLYADD to 1; Cli supplies the profile and
// runtime folder, and Urls reads the list back, which shows that a refused command added nothing.
// The last test sets ONLYADD to 0 and fetches from a local nginx.
class CliEntryTest : public FixtureTest {
protected:
    void SetUp() override {
        store.reset();  // the CLI is the only writer in these tests
        dl = sandbox.path() + "/dl";
        ::mkdir(dl.c_str(), 0700);
        ::mkdir(sandbox.file("run").c_str(), 0700);
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test goes on with
        // the wrong folder.
        ASSERT_EQ(Cli({"set", "PATH", dl + "/"}).status, 0);
        ASSERT_EQ(Cli({"set", "ONLYADD", "1"}).status, 0);
    }
    CliResult Cli(std::vector<std::string> args, const std::string& input = "") {
        // The profile goes in front of the subcommand. args is a copy, so the caller's list stays
        // as it was.
        args.insert(args.begin(), {"--profile", profileDir()});
        return RunCli(args, input, {"XDG_RUNTIME_DIR=" + sandbox.file("run")});
    }
    std::string Urls() {
        std::string out;
        auto r = Cli({"list", "--json"});
        // The searched text is 8 characters long, so at += 8 lands on the value, which runs to the
        // next quote. Nothing is unescaped: a URL holding an escaped quote would be cut short.
        for (size_t at = 0; (at = r.out.find("\"URL\": \"", at)) != std::string::npos;) {
            at += 8;
            out += r.out.substr(at, r.out.find('"', at) - at) + "\n";
        }
        return out;
    }
    std::string dl;
};

TEST_F(CliEntryTest, BatchAddsTheSeriesOrNothing) {
    struct Bad { std::vector<std::string> args; } const bad[] = {
        {{"batch", "http://h/img.jpg", "1", "3"}},          // no "*"
        {{"batch", "http://h/img*.jpg", "6", "5"}},         // From > To
        {{"batch", "http://h/img*.jpg", "0", "1000000"}},   // more than 100,000 jobs
        {{"batch", "http://h/img*.jpg", "1", "1000001"}},   // To out of range
        {{"batch", "http://h/img*.jpg", "1", "x"}},
        {{"batch", "http://h/img*.jpg", "1", "2", "--digits", "11"}},
        {{"batch", "h img*.jpg", "1", "2"}},                // no job name
    };
    for (const auto& b : bad) {
        auto r = Cli(b.args);
        EXPECT_EQ(r.status, 2) << b.args[1] << " " << r.out;
        // One newline on stderr means the refusal is a single complete line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Urls(), "");
    // Two digits pad 8 and 9 to 08 and 09, while 10 and 11 already fill the width.
    auto r = Cli({"batch", "http://h/img*.jpg", "8", "11", "--digits", "2", "--comment", "series"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n2\n3\n4\n");
    EXPECT_EQ(Urls(), "http://h/img08.jpg\nhttp://h/img09.jpg\nhttp://h/img10.jpg\nhttp://h/img11.jpg\n");
    // Known URLs are skipped; the new one gets the next row.
    r = Cli({"batch", "http://h/img*.jpg", "11", "12", "--digits", "2"});
    EXPECT_EQ(r.out, "5\n");
}

TEST_F(CliEntryTest, AddFromAListAndImportFromAPage) {
    WriteFile(sandbox.file("list.txt"), "# mine\nhttp://h/a.zip\tfirst\n\nhttp://h/b.zip\n");
    auto r = Cli({"add", "-i", sandbox.file("list.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n2\n");
    // The first line is good, yet it must not be stored: the later add of c.zip still gets row 3.
    r = Cli({"add", "-i", "-"}, "http://h/c.zip\nnot a url\n");
    EXPECT_EQ(r.status, 2);  // a bad line adds nothing
    r = Cli({"add", "-i", sandbox.file("missing.txt")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
    // The carriage return must be dropped with the line end, or the URL check below would differ.
    r = Cli({"add", "-i", "-"}, "http://h/c.zip\r\n");
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(Urls(), "http://h/a.zip\nhttp://h/b.zip\nhttp://h/c.zip\n");
    EXPECT_NE(Cli({"list", "--json"}).out.find("\"Comment\": \"first\""), std::string::npos);

    WriteFile(sandbox.file("page.html"),
              R"x(<a href="x.zip">x</a> <img src="/pic.png"> <a href="javascript:void(0)">j</a> <a href="ftp://o/y.zip">)x");
    // With neither --pick nor --all the candidates are only numbered, not added. Links come before
    // images, and the javascript link is left out.
    r = Cli({"import", sandbox.file("page.html"), "--base", "http://h/d/page.html", "--images"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1  http://h/d/x.zip\n2  ftp://o/y.zip\n3  http://h/pic.png\n");
    // Jobs are made in the order picked: 3 gives pic.png row 4, then 1 gives x.zip row 5.
    r = Cli({"import", sandbox.file("page.html"), "--base", "http://h/d/page.html", "--images", "--pick"}, "3 1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4\n5\n");
    r = Cli({"import", sandbox.file("page.html"), "--base", "http://h/d/", "--all"});
    EXPECT_EQ(r.out, "6\n");  // links only; x.zip is known already
    EXPECT_EQ(Cli({"import", sandbox.file("page.html"), "--pick"}, "9\n").status, 2);
    EXPECT_EQ(Cli({"import", sandbox.file("nope.html"), "--all"}).status, 2);
    EXPECT_EQ(Urls(), "http://h/a.zip\nhttp://h/b.zip\nhttp://h/c.zip\nhttp://h/pic.png\nhttp://h/d/x.zip\nftp://o/y.zip\n");
}

TEST_F(CliEntryTest, ModifyAndBookmarks) {
    ASSERT_EQ(Cli({"add", "http://h/a.zip"}).status, 0);
    ASSERT_EQ(Cli({"add", "http://h/b.zip"}).status, 0);
    // Job 2 already has this URL, and two jobs may not share one.
    auto r = Cli({"modify", "1", "--url", "http://h/b.zip"});
    EXPECT_EQ(r.status, 2);
    r = Cli({"modify", "1", "--url", "http://h/new.zip", "-o", dl + "/n.zip", "--comment", "c", "-n", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Urls(), "http://h/new.zip\nhttp://h/b.zip\n");
    EXPECT_EQ(Cli({"modify", "2", "-n", "0"}).status, 2);
    ASSERT_EQ(Cli({"start", "2"}).status, 0);
    EXPECT_EQ(Cli({"modify", "2", "-n", "3"}).status, 2);  // queued

    EXPECT_EQ(Cli({"bookmark", "list"}).out, "");
    ASSERT_EQ(Cli({"bookmark", "add", "First", "http://h/one.zip"}).status, 0);
    ASSERT_EQ(Cli({"bookmark", "add", "", "http://h/two.zip"}).status, 0);
    // Tabs separate the columns, so an empty name shows as two tabs in a row.
    EXPECT_EQ(Cli({"bookmark", "list"}).out, "1\tFirst\thttp://h/one.zip\n2\t\thttp://h/two.zip\n");
    EXPECT_EQ(Cli({"bookmark", "add", "x\ny", "http://h/3"}).status, 2);
    r = Cli({"bookmark", "get", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Jobs 1 and 2 exist already; bookmark numbers and job numbers are counted separately.
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(Cli({"bookmark", "get", "3"}).status, 2);
    ASSERT_EQ(Cli({"bookmark", "delete", "1"}).status, 0);
    // Deleting renumbers the rest: two.zip moves from 2 to 1, which is why deleting 2 is then
    // refused.
    EXPECT_EQ(Cli({"bookmark", "list"}).out, "1\t\thttp://h/two.zip\n");
    EXPECT_EQ(Cli({"bookmark", "delete", "2"}).status, 2);
    EXPECT_EQ(Cli({"bookmark", "rename"}).status, 2);
}

TEST_F(CliEntryTest, ABatchDownloadsInListOrder) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    for (int i = 1; i <= 3; ++i) WriteFile(sandbox.file("www/part" + std::to_string(i) + ".txt"), "part " + std::to_string(i));
    ASSERT_EQ(Cli({"set", "ONLYADD", "0"}).status, 0);
    auto r = Cli({"batch", nginx->url("/files/part*.txt"), "1", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"run"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Urls(), nginx->url("/files/part1.txt") + "\n" + nginx->url("/files/part2.txt") + "\n" +
                          nginx->url("/files/part3.txt") + "\n");
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ReadFile(dl + "/part" + std::to_string(i) + ".txt"), "part " + std::to_string(i));
}

}  // namespace
}  // namespace qb::test
