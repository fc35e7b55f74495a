#include "fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <tuple>

#include "engine/all_file.h"
#include "engine/internal/job.h"
#include "engine/job_list_core.h"
#include "engine/prompt.h"

namespace qb::test {
namespace {

class JobRecordTest : public FixtureTest {
protected:
    JobRecordTest() : core(*store, prompt, sound) { core.Initialize(false); }

    // A job section with LENGTH and ISCONTINUE, and a local file of the given content.
    file& Job(const std::string& name, int64_t length, uint32_t isContinue, const std::string& content) {
        std::string path = sandbox.file(name);
        WriteFile(path, content);
        store->WriteProfileString(name, job_key::LOCALFILE, path);
        store->WriteProfileInt64(name, job_key::LENGTH, length);
        store->WriteProfileInt(name, job_key::ISCONTINUE, isContinue);
        jobs.push_back(std::make_unique<file>(&core));
        return *jobs.back();
    }

    FixedPrompt prompt;
    SilentSound sound;
    JobListCore core;
    std::vector<std::unique_ptr<file>> jobs;
};

TEST_F(JobRecordTest, LoadCountsPresentBlocksAndFinishedFiles) {
    struct Case { int64_t length; uint32_t cont; std::string content; int result; int64_t downloaded; bool map; };
    const Case cases[] = {
        {2048, 1, std::string(2048, 'x') + "11", 2, 2048, true},
        {2049, 1, std::string(2049, 'x') + "001", 2, 1, true},
        {2049, 1, std::string(2049, 'x') + "110", 2, 2048, true},
        {1, 1, "x1", 2, 1, true},
        {2048, 0, std::string(2048, 'x'), 1, 2048, false},       // exactly LENGTH long: finished
        {4096, 0, std::string(4096 + 4, 'x'), 1, 0, false},      // no resume: starts over
        {0, 1, "", 1, 0, false},                                 // never started
        {-1, 1, "partial stream", 1, 0, false},                  // unannounced length
    };
    int i = 0;
    for (const auto& c : cases) {
        file& f = Job("job" + std::to_string(i++), c.length, c.cont, c.content);
        EXPECT_EQ(f.LoadJob("job" + std::to_string(i - 1)), c.result) << i;
        EXPECT_EQ(f.downloaded.load(), c.downloaded) << i;
        EXPECT_EQ(f.HasMap(), c.map) << i;
    }
}

TEST_F(JobRecordTest, AMissingShortOrDamagedMapStartsOver) {
    // A trailer that cannot say which blocks are there loads as nothing downloaded, so the next
    // run starts from block 0 instead of the job staying unloadable.
    const std::string damaged[] = {std::string(4096 + 2, 'x'), std::string(4096, 'x') + "01x1", std::string(4096, 'x') + "0"};
    int i = 0;
    for (const std::string& content : damaged) {
        const std::string name = "j" + std::to_string(i++);
        file& f = Job(name, 4096, 1, content);
        EXPECT_EQ(f.LoadJob(name), 1) << i;
        EXPECT_FALSE(f.HasMap()) << i;
        EXPECT_EQ(f.downloaded.load(), 0) << i;
    }
    file& g = Job("missing", 4096, 1, "");
    ::unlink(sandbox.file("missing").c_str());
    EXPECT_EQ(g.LoadJob("missing"), 1);  // no local file: nothing downloaded yet
    EXPECT_EQ(g.downloaded.load(), 0);
}

TEST_F(JobRecordTest, LoadDefaultsFollowTheRecordTable) {
    file f(&core);
    EXPECT_EQ(f.LoadJob("never-written"), 1);
    EXPECT_EQ(f.PART, 1u);
    EXPECT_EQ(f.PARTSIZE, 10u);
    EXPECT_EQ(f.ISCONTINUE, 0u);
    EXPECT_EQ(f.AGENT, "");
    file fresh(&core);
    EXPECT_EQ(fresh.ISCONTINUE, 1u);
    EXPECT_EQ(fresh.PART, 0u);
    EXPECT_EQ(fresh.AGENT, "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)");
}


TEST_F(JobRecordTest, NextPieceHandsOutRunsOfMissingBlocks) {
    struct Case { std::string bits; uint32_t threadSize; std::vector<std::pair<uint64_t, uint64_t>> pieces; };
    const Case cases[] = {
        {"0110000", 3, {{0, 0}, {3, 5}, {6, 6}}},
        {"0000000000", 4, {{0, 3}, {4, 7}, {8, 9}}},
        {"0001000", 0, {{0, 2}, {4, 6}}},
        {"1111", 2, {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string name = "np" + std::to_string(i++);
        int64_t length = static_cast<int64_t>(c.bits.size()) * 1024;
        file& f = Job(name, length, 1, std::string(static_cast<size_t>(length), 'x') + c.bits);
        store->WriteProfileInt(name, job_key::THREADSIZE, c.threadSize);
        ASSERT_EQ(f.LoadJob(name), 2);
        std::vector<std::pair<uint64_t, uint64_t>> got;
        uint64_t a = 0, b = 0;
        EXPECT_EQ(f.HasFreeBlock(), !c.pieces.empty());
        while (f.NextPiece(a, b)) got.emplace_back(a, b);
        EXPECT_EQ(got, c.pieces) << c.bits;
        EXPECT_FALSE(f.HasFreeBlock());
    }
}

TEST_F(JobRecordTest, SaveJobWritesTheSectionAndAppendsToAllFileOnce) {
    store->WriteProfileString("MAIN", main_key::ALLFILE, "a\nb");  // last line without its line feed
    core.allFile().Load(*store);
    EXPECT_TRUE(core.allFile().IsKnownJob("b"));
    file f(&core);
    f.URLNAME = "c";
    f.LOCALFILE = sandbox.file("c.bin");
    WriteFile(f.LOCALFILE, "old content");
    f.PASS = "pw";
    f.MAXNUM = 4;
    f.SaveJob();
    f.SaveJob();
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::ALLFILE, ""), "a\nb\nc\n");
    // An existing local file keeps its bytes (the existing-file rule chose to leave it); a
    // missing one is created empty.
    EXPECT_EQ(ReadFile(f.LOCALFILE), "old content");
    f.LOCALFILE = sandbox.file("fresh.bin");
    f.SaveJob();
    EXPECT_EQ(FileSize(f.LOCALFILE), 0);
    EXPECT_EQ(store->GetProfileInt("c", job_key::MAXNUM, 0), 4u);
    EXPECT_EQ(store->GetProfileString("c", job_key::PASS, ""), "pw");
    EXPECT_FALSE(store->HasKey("c", job_key::ISCONTINUE));
    EXPECT_FALSE(store->HasKey("c", job_key::FILETIME));
    EXPECT_TRUE(store->HasKey("c", job_key::COSTTIME));
}

// What SaveJob writes, LoadJob reads back into the same field; a limit of -1 and an empty checksum
// are not stored at all, while a limit of 0 (none) is.
TEST_F(JobRecordTest, SaveThenLoadKeepsEveryStoredField) {
    for (int64_t limit : {int64_t{-1}, int64_t{0}, int64_t{4096}}) {
        const std::string name = "rt" + std::to_string(limit + 1);
        file f(&core);
        f.URLNAME = name;
        f.REALURLNAME = "http://127.0.0.1/real";
        f.LOCALFILE = sandbox.file(name + ".bin");
        f.COMMENT = "note";
        f.AGENT = "agent/1";
        f.USER = "u";
        f.PASS = "p";
        f.MAXNUM = 7;
        f.LENGTH = 5000000000;
        f.THREADSIZE = 3;
        f.HTTPUSEAUTH = 1;
        f.MFILETIME = 1;
        f.LOG = 1;
        f.PASV = 1;
        f.USELIST = 1;
        f.PART = 0;
        f.PARTSIZE = 20;
        f.COSTTIME = 99;
        f.LIMITRATE = limit;
        f.CHECKSUM = limit > 0 ? "sha256=00" : "";
        f.SaveJob();
        EXPECT_EQ(store->HasKey(name, job_key::LIMITRATE), limit >= 0) << limit;
        EXPECT_EQ(store->HasKey(name, job_key::CHECKSUM), limit > 0) << limit;
        file g(&core);
        g.LoadJob(name);
        const JobRecord& a = f;
        const JobRecord& b = g;
        EXPECT_EQ(std::tie(a.URLNAME, a.REALURLNAME, a.LOCALFILE, a.COMMENT, a.AGENT, a.USER, a.PASS, a.CHECKSUM),
                  std::tie(b.URLNAME, b.REALURLNAME, b.LOCALFILE, b.COMMENT, b.AGENT, b.USER, b.PASS, b.CHECKSUM));
        EXPECT_EQ(std::tie(a.MAXNUM, a.THREADSIZE, a.HTTPUSEAUTH, a.MFILETIME, a.LOG, a.PASV, a.USELIST, a.PART,
                           a.PARTSIZE, a.COSTTIME),
                  std::tie(b.MAXNUM, b.THREADSIZE, b.HTTPUSEAUTH, b.MFILETIME, b.LOG, b.PASV, b.USELIST, b.PART,
                           b.PARTSIZE, b.COSTTIME));
        EXPECT_EQ(b.LENGTH, a.LENGTH);
        EXPECT_EQ(g.ShownLength(), a.LENGTH);
        EXPECT_EQ(b.LIMITRATE, limit);
    }
}

TEST_F(JobRecordTest, MapWritesCarryOnlyChangedBytesAndAlwaysReflectCompletedBlocks) {
    const int64_t length = 10 * 1024 + 5;
    file& f = Job("m", length, 0, "");
    ASSERT_EQ(f.LoadJob("m"), 1);
    f.ISCONTINUE = 1;
    f.mutableSettings().UPDATESIZE = 3;
    ASSERT_TRUE(f.AllocateMap());
    ASSERT_TRUE(f.OpenLocalFile(true));
    ASSERT_TRUE(f.WriteWholeMap());
    EXPECT_EQ(ReadFile(f.LOCALFILE).substr(length), std::string(11, '0'));
    // Scribble over the map region: a later write that rewrote the whole map would repair it.
    int fd = ::open(f.LOCALFILE.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "#########", 9, length + 2), 9);
    ::close(fd);
    f.MarkBlocksPresent(0, 2);  // below UPDATESIZE: nothing written yet
    EXPECT_EQ(ReadFile(f.LOCALFILE).substr(length, 2), "00");
    f.MarkBlocksPresent(10, 1);  // the short last block; third completed block: written
    std::string map = ReadFile(f.LOCALFILE).substr(length);
    EXPECT_EQ(map, std::string("11") + "########" + "1");
    EXPECT_EQ(f.downloaded.load(), 2048 + 5);
    // Marking a block twice counts it once.
    EXPECT_TRUE(f.MarkBlocksPresent(0, 1));
    EXPECT_EQ(f.downloaded.load(), 2048 + 5);
    f.CloseLocalFile();
}

}  // namespace
}  // namespace qb::test
