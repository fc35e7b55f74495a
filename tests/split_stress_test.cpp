// Many connections on a slow server: workers that are done take over the tails of the trickled
// ones again and again, racing each other for the same pieces. Every block must still arrive once
// and be the server's.
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "engine/internal/job.h"
#include "engine/internal/readfile.h"
#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

int RangeRequests(const std::vector<std::string>& requests) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [](const std::string& r) { return r.find("\r\nRange: bytes=") != std::string::npos; }));
}

// A running job's map and workers, for a job that does not end.
std::string DescribeRunningJob(file& job) {
    std::ostringstream text;
    text << "state " << JobStateName(job.State()) << ", downloaded " << job.downloaded.load() << " of " << job.LENGTH << ", "
         << job.workerCount.load() << " workers, " << job.connections.load() << " connections";
    if (job.HasMap()) {
        std::vector<uint64_t> missing;
        for (uint64_t i = 0; i < job.MapLength(); ++i)
            if (job.MapByte(i) != '1') missing.push_back(i);
        text << ", " << missing.size() << " blocks missing";
        for (size_t i = 0; i < missing.size() && i < 8; ++i) text << (i ? " " : " (") << missing[i];
        if (!missing.empty()) text << (missing.size() > 8 ? " ...)" : ")");
        text << ", map cursor " << job.MapCursor();
    }
    for (const auto& [current, last] : job.WorkerBounds()) text << "; worker " << current << ".." << last;
    return text.str();
}

class SplitStressTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
    }
    std::string dl;
};

TEST_F(SplitStressTest, TrickledPiecesSplitManyTimesGiveIdenticalFiles) {
    struct Round {
        int64_t size;
        uint32_t connections;
        uint32_t partSize;
        int trickleEveryNth;  // 1: every connection
        int64_t rate;
        uint32_t threadSize;  // blocks a piece; 0: the file shared out over the connections
        int brokenResponses = 0;  // the first ones cut after 20000 bytes: their pieces are retried
    };
    const Round rounds[] = {
        {3 * 1024 * 1024 + 517, 32, 2, 3, 150000, 0},   // not a multiple of 1024
        {2 * 1024 * 1024 + 1, 16, 3, 1, 300000, 0},     // one byte into a last block; all equally slow
        {1024 * 1024 + 1023, 24, 4, 2, 100000, 0},      // a last block one byte short
        {64 * 1024 + 1, 32, 2, 2, 20000, 0},            // fewer pieces than connections
        {2 * 1024 * 1024, 32, 2, 4, 200000, 0},         // a whole number of blocks
        {1024 * 1024 + 1, 32, 2, 5, 50000, 4},          // small pieces handed out while others split
        {1536 * 1024 + 3, 24, 2, 2, 100000, 0, 30},     // pieces split while they wait to be retried
        // Larger tails taken at a time: the slow worker may already hold the first blocks of the
        // tail it loses (its data arrives in portions that end anywhere in a block).
        {2 * 1024 * 1024 + 517, 32, 10, 2, 100000, 0},
        {1024 * 1024 + 1, 16, 16, 2, 100000, 0},
    };
    // A run never ends with blocks missing unless a block got lost: with no retry that shows as an
    // unfinished job instead of a silent start from block 0.
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    int n = 0;
    for (int repeat = 0; repeat < 3; ++repeat) {
        // Two rounds of the classic first-fit rule, whose splits the request log counts; one of the
        // adaptive rule, which halves and doubles up by measured rates and keeps connections.
        const bool adaptive = repeat == 2;
        store->WriteProfileInt("MAIN", main_key::ADAPTIVE, adaptive ? 1 : 0);
        for (const Round& round : rounds) {
            const int index = n++;
            SCOPED_TRACE("round " + std::to_string(index) + ": " + std::to_string(round.size) + " bytes, " +
                         std::to_string(round.connections) + " connections, PARTSIZE " + std::to_string(round.partSize) +
                         ", 1 in " + std::to_string(round.trickleEveryNth) + " connections at " +
                         std::to_string(round.rate) + " B/s, THREADSIZE " + std::to_string(round.threadSize));
            const std::string content = RandomBytes(static_cast<size_t>(round.size), 100 + static_cast<unsigned>(index));
            auto server = FaultServer::Start({.body = content,
                                              .knobs = {.closeAfterBytes = round.brokenResponses ? 20000 : -1,
                                                        .faultResponses = round.brokenResponses,
                                                        .trickleBytesPerSec = round.rate,
                                                        .trickleEveryNth = round.trickleEveryNth}});
            ASSERT_TRUE(server);
            store->WriteProfileInt("MAIN", main_key::HTTPPART, 1);
            store->WriteProfileInt("MAIN", main_key::HTTPPARTSIZE, round.partSize);
            store->WriteProfileInt("MAIN", main_key::THREADSIZE, round.threadSize);
            JobRunner run(*store, dl);
            const std::string local = dl + "out" + std::to_string(index) + ".bin";
            JobId row = run.Add(server->url("/f" + std::to_string(index) + ".bin"), round.connections, local);
            ASSERT_FALSE(row.empty());
            if (!run.RunUntilIdle(std::chrono::seconds(60))) {
                file* job = HeldJob(run.core(), row);
                ADD_FAILURE() << "the job did not end: " << (job ? DescribeRunningJob(*job) : "no job") << "; "
                              << server->requestCount() << " requests";
                run.core().StopJob(row);
                ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10))) << "nor did it stop";
                continue;
            }
            const int ranges = RangeRequests(server->requests());
            EXPECT_EQ(run.cell(row, ColStatus), "Finish")
                << DescribeLocalFile(local, round.size, content) << "; " << ranges << " range requests";
            EXPECT_TRUE(ReadFile(local) == content) << DescribeLocalFile(local, round.size, content);
            // Splits are the range requests beyond the pieces handed out and the retries.
            const int64_t blocks = (round.size + 1023) / 1024;
            const int64_t pieceBlocks = round.threadSize ? round.threadSize : (blocks + round.connections - 1) / round.connections;
            const int pieces = static_cast<int>((blocks + pieceBlocks - 1) / pieceBlocks);
            // How many splits a round makes depends on the schedule (a loaded machine or a sanitizer
            // slows the fast connections and makes the splits fewer), but while some connections
            // are not trickled a fast one always ends first and takes a slow one's tail.
            if (!adaptive && round.trickleEveryNth > 1) {
                EXPECT_GE(ranges - pieces - round.brokenResponses, 1) << ranges << " range requests for " << pieces << " pieces";
            }
            std::printf("[ splits   ] round %d: %d range requests, %d pieces\n", index, ranges, pieces);
        }
    }
}

// Stopped again and again, the job's map holds runs of present blocks between missing ones: the
// resumed pieces end where a present block begins, and are split in turn.
TEST_F(SplitStressTest, StoppedAndResumedJobSplitsPiecesThatEndAtPresentBlocks) {
    const std::string content = RandomBytes(1024 * 1024 + 517, 41);
    // Every connection slow at first, so that each stop leaves a present run at each piece's head.
    auto server = FaultServer::Start({.body = content, .knobs = {.trickleBytesPerSec = 16000}});
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    store->WriteProfileInt("MAIN", main_key::HTTPPARTSIZE, 2);
    store->WriteProfileInt("MAIN", main_key::ADAPTIVE, 0);
    const std::string local = dl + "resumed.bin";
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        JobRunner run(*store, dl);
        if (attempt == 0) ASSERT_TRUE(run.Add(server->url("/resumed.bin"), 32, local));
        else run.core().QueueJob(run.core().StatAt(0).id);
        run.RunFor(std::chrono::milliseconds(300));
        ASSERT_TRUE(run.core().HasJob(run.core().StatAt(0).id)) << "finished before its stop";
        run.core().StopJob(run.core().StatAt(0).id);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
        ASSERT_EQ(run.errorAt(0), ErrorKind::Stopped) << DescribeLocalFile(local, static_cast<int64_t>(content.size()), content);
    }
    const int64_t blocks = (static_cast<int64_t>(content.size()) + 1023) / 1024;
    ASSERT_EQ(FileSize(local), static_cast<int64_t>(content.size()) + blocks) << "a stopped job keeps its whole map";
    // Then most connections fast: they take over the tails of the slow ones' pieces.
    server->update([](FaultKnobs& k) {
        k.trickleBytesPerSec = 30000;
        k.trickleEveryNth = 3;
    });
    server->ClearRecords();
    JobRunner run(*store, dl);
    run.core().QueueJob(run.core().StatAt(0).id);
    if (!run.RunUntilIdle(std::chrono::seconds(60))) {
        file* job = HeldJob(run.core(), run.core().StatAt(0).id);
        ADD_FAILURE() << "the job did not end: " << (job ? DescribeRunningJob(*job) : "no job");
        run.core().StopJob(run.core().StatAt(0).id);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10))) << "nor did it stop";
        return;
    }
    EXPECT_EQ(run.cellAt(0, ColStatus), "Finish") << DescribeLocalFile(local, static_cast<int64_t>(content.size()), content);
    EXPECT_TRUE(ReadFile(local) == content) << DescribeLocalFile(local, static_cast<int64_t>(content.size()), content);
    // At most one piece per connection for the runs of missing blocks; the rest are splits.
    const int ranges = RangeRequests(server->requests());
    EXPECT_GE(ranges, 2 * 32);
    std::printf("[ splits   ] resumed: %d range requests\n", ranges);
}

}  // namespace
}  // namespace qb::test
