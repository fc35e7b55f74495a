#include "fixture.h"

#include <sys/stat.h>

#include "engine/file_placement.h"
#include "engine/job_log.h"
#include "engine/prompt.h"

namespace qb::test {
namespace {

TEST(Naming, ProposesTheLocalPath) {
    struct Case { std::string url; std::string surfix, folder; std::string path; };
    const Case cases[] = {
        {"http://host/dir/file.zip", "", "", "/tmp/dl/file.zip"},
        {"http://host/dir/", "", "", "/tmp/dl/noname.html"},
        {"http://host/get?name=a.zip", "", "", "/tmp/dl/a.zip"},
        {"http://host/download.php?id=5", "", "", "/tmp/dl/5"},
        {"http://host/dir/", "HTML\n", "/srv/pages\n", "/srv/pages/noname.html"},
        {"http://host/a.ZIP", "zip\n", "/srv/arc/\n", "/srv/arc/a.ZIP"},
        {"http://host/dir/..", "", "", "/tmp/dl/noname.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProposeLocalPath(c.url, "/tmp/dl", c.surfix, c.folder).value_or("none"), c.path) << c.url;
    EXPECT_FALSE(ProposeLocalPath("nothing-here", "/tmp/dl", "", "").has_value());
    EXPECT_EQ(ProposeLocalPath("http://h/x.zip", "/tmp/dl/", "zip\n", "/a\n", std::string("/chosen")).value(), "/chosen/x.zip");
    EXPECT_EQ(UrlSuffix("http://host/download.php?id=5"), "php?id=5");
}

TEST(Naming, SuffixLookupTakesTheFirstPairOfBothLists) {
    EXPECT_EQ(LookupSuffixFolder("ZIP", "zip\nZIP\n", "/a\n/b\n").value_or(""), "/a");
    EXPECT_FALSE(LookupSuffixFolder("zip", ".zip\n", "/a\n").has_value());
    EXPECT_FALSE(LookupSuffixFolder("gz", "zip\nmp3\ngz\n", "/a\n/b\n").has_value());
    EXPECT_EQ(LookupSuffixFolder("mp3", "zip\nmp3", "/a\n/b").value_or(""), "/b");  // last entries without LF
}

class ExistingFileTest : public ::testing::Test {
protected:
    bool Check(std::string& path, uint32_t sameFile) { return CheckLocalFile(path, sameFile, prompt, lock); }
    Sandbox sb;
    FixedPrompt prompt{false};
    std::mutex lock;
};

TEST_F(ExistingFileTest, RenamingPicksAndReservesTheFirstFreeName) {
    WriteFile(sb.file("a.zip"), "x");
    WriteFile(sb.file("a_1.zip"), "x");
    std::string p = sb.file("a.zip");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("a_2.zip"));
    EXPECT_EQ(FileSize(p), 0);
    WriteFile(sb.file("readme"), "x");
    p = sb.file("readme");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("readme_1"));
    ::mkdir(sb.file("my.dir").c_str(), 0700);
    WriteFile(sb.file("my.dir/notes"), "x");
    p = sb.file("my.dir/notes");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("my.dir/notes_1"));
    // A folder of that name counts as existing.
    ::mkdir(sb.file("dir.d").c_str(), 0700);
    p = sb.file("dir.d");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("dir_1.d"));
    std::string fresh = sb.file("nothing-here.bin");
    EXPECT_TRUE(Check(fresh, 1));
    EXPECT_EQ(fresh, sb.file("nothing-here.bin"));
}

TEST_F(ExistingFileTest, AskCancelAndUnknownValues) {
    WriteFile(sb.file("b.zip"), "old");
    std::string p = sb.file("b.zip");
    EXPECT_FALSE(Check(p, 0));  // No
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(ReadFile(p), "old");
    FixedPrompt yes(true);
    EXPECT_TRUE(CheckLocalFile(p, 0, yes, lock));
    EXPECT_FALSE(FileExists(p));
    WriteFile(p, "old");
    EXPECT_FALSE(Check(p, 1));
    EXPECT_TRUE(Check(p, 7));
    EXPECT_EQ(p, sb.file("b.zip"));
    EXPECT_EQ(ReadFile(p), "old");
}

TEST(JobLog, SevenLinesWithTheRunsState) {
    Sandbox sb;
    JobRecord rec;
    rec.LOG = 1;
    rec.URLNAME = "http://h/a.zip";
    rec.LOCALFILE = sb.file("a.zip");
    rec.COMMENT = "c";
    WriteJobLog(rec, 0, JobLogNoStart);
    std::string text = ReadFile(sb.file("a.zip.Quillaby.txt"));
    size_t eol = text.find("\r\n");
    ASSERT_NE(eol, std::string::npos);
    EXPECT_EQ(text.substr(0, 7), "Time:  ");
    EXPECT_EQ(text.substr(eol + 2), "URL:  http://h/a.zip\r\nFile:  " + sb.file("a.zip") +
                                        "\r\nComment:  c\r\nLength:  0\r\nDownload:  0\r\nStatus:  No Start\r\n");
    rec.LENGTH = 5'000'000'000LL;
    WriteJobLog(rec, 5'000'000'000LL, JobLogFinish);
    text = ReadFile(sb.file("a.zip.Quillaby.txt"));
    EXPECT_NE(text.find("Length:  5000000000\r\nDownload:  5000000000\r\nStatus:  Finish\r\n"), std::string::npos);
    rec.LOG = 0;
    WriteJobLog(rec, 1, JobLogStop);
    EXPECT_EQ(ReadFile(sb.file("a.zip.Quillaby.txt")), text);
    std::tm t{};
    t.tm_year = 98;
    t.tm_mon = 5;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(JobLogTime(t), "June 05,1998 07:08:09");
}

}  // namespace
}  // namespace qb::test
