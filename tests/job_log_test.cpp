#include "fixture.h"

#include <ctime>

#include "engine/internal/job_log.h"

namespace qb::test {
namespace {

std::tm LocalTm(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

class JobLogTest : public ::testing::Test {
protected:
    JobLogTest() {
        rec.LOG = 1;
        rec.URLNAME = "http://h/a.zip";
        rec.LOCALFILE = sb.file("a.zip");
        rec.COMMENT = "c";
    }
    std::string LogPath() const { return sb.file("a.zip.Quillaby.txt"); }
    // Writes the log and checks its bytes against the text for the time of the write.
    void ExpectWritten(int64_t downloaded, int kind) {
        std::time_t before = std::time(nullptr);
        WriteJobLog(rec, downloaded, kind);
        std::time_t after = std::time(nullptr);
        const std::string text = ReadFile(LogPath());
        bool matched = false;
        for (std::time_t t = before; t <= after && !matched; ++t)
            matched = text == FormatJobLog(rec, downloaded, kind, LocalTm(t));
        EXPECT_TRUE(matched) << text;
    }
    Sandbox sb;
    JobRecord rec;
};

TEST_F(JobLogTest, SevenCrLfLines) {
    std::tm t{};
    t.tm_year = 98;
    t.tm_mon = 5;
    t.tm_mday = 5;
    t.tm_hour = 17;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(FormatJobLog(rec, 0, JobLogNoStart, t),
              "Time:  June 05,1998 17:08:09\r\nURL:  http://h/a.zip\r\nFile:  " + sb.file("a.zip") +
                  "\r\nComment:  c\r\nLength:  0\r\nDownload:  0\r\nStatus:  No Start\r\n");
    rec.LENGTH = -1;
    t.tm_mon = 11;
    EXPECT_EQ(FormatJobLog(rec, 5'000'000'000LL, JobLogStop, t),
              "Time:  December 05,1998 17:08:09\r\nURL:  http://h/a.zip\r\nFile:  " + sb.file("a.zip") +
                  "\r\nComment:  c\r\nLength:  -1\r\nDownload:  5000000000\r\nStatus:  Stop\r\n");
}

TEST_F(JobLogTest, NewJobThenFinishedRunRewriteTheFile) {
    EXPECT_EQ(JobLogPath(rec.LOCALFILE), LogPath());
    ExpectWritten(0, JobLogNoStart);
    EXPECT_NE(ReadFile(LogPath()).find("Length:  0\r\nDownload:  0\r\nStatus:  No Start\r\n"), std::string::npos);
    rec.LENGTH = 5'000'000'000LL;
    ExpectWritten(5'000'000'000LL, JobLogFinish);
    EXPECT_NE(ReadFile(LogPath()).find("Length:  5000000000\r\nDownload:  5000000000\r\nStatus:  Finish\r\n"),
              std::string::npos);
}

TEST_F(JobLogTest, LogOffWritesNothing) {
    rec.LOG = 0;
    WriteJobLog(rec, 0, JobLogNoStart);
    EXPECT_FALSE(FileExists(LogPath()));
    WriteFile(LogPath(), "old log");
    WriteJobLog(rec, 1, JobLogStop);
    EXPECT_EQ(ReadFile(LogPath()), "old log");
    // A log that cannot be opened is skipped.
    rec.LOG = 1;
    rec.LOCALFILE = sb.file("missing-dir/a.zip");
    WriteJobLog(rec, 1, JobLogStop);
    EXPECT_FALSE(FileExists(rec.LOCALFILE + ".Quillaby.txt"));
}

}  // namespace
}  // namespace qb::test
