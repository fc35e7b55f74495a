// The adaptive rule: whom a worker without work helps, and what it costs a server with slow
// connections compared with the classic first-fit rule.
#include <sys/stat.h>

#include <random>

#include "engine/internal/job.h"
#include "engine/internal/split_choice.h"
#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

TEST(SplitChoiceTest, TheSlowestRemainderIsHalvedOrFetchedTwice) {
    using K = SplitChoice::Kind;
    struct Case {
        const char* what;
        std::vector<WorkerLoad> loads;
        uint64_t partSize;
        double own;
        K kind;
        size_t victim;
        uint64_t first, last;
    };
    const Case cases[] = {
        {"the longest time, not the longest remainder", {{0, 999, 100}, {2000, 2399, 10}}, 10, 100, K::Split, 1, 2037, 2399},
        {"a stalled worker is the slowest and keeps only its current block", {{0, 99, 50}, {200, 219, 0}}, 2, 50, K::Split, 1, 201, 219},
        {"a measured connection silent for four times its time per block, and a second, is stalled",
         {{0, 99, 50}, {200, 299, 1000, false, -1, 1.5}}, 2, 50, K::Split, 1, 201, 299},
        {"silent for less than a second it is not", {{0, 99, 50}, {200, 299, 1000, false, -1, 0.5}}, 2, 50, K::Split, 0, 50, 99},
        {"a slow connection's silence is measured by its own time per block",
         {{0, 99, 2, false, -1, 1.5}}, 2, 100, K::Split, 0, 2, 99},
        {"a piece whose connection is still logging in, fetched whole before it starts: fetched twice",
         {{0, 999, -1, false, -1, 0, 3.0}}, 2, 10000, K::Duplicate, 0, 0, 999},
        {"one the helper cannot fetch before it starts is split as usual",
         {{0, 99999, -1, false, -1, 0, 3.0}}, 2, 10000, K::Split, 0, 50000, 99999},
        {"a trickle split whose helper share is under PARTSIZE is not made", {{0, 4, 1}}, 8, 1000, K::Duplicate, 0, 0, 4},
        {"half below PARTSIZE but slower than the helper: fetched twice", {{100, 105, 1}}, 10, 100, K::Duplicate, 0, 100, 105},
        {"half below PARTSIZE and no slower than the helper: nothing", {{100, 105, 100}}, 10, 50, K::None, 0, 0, 0},
        {"a remainder already fetched twice is left alone", {{100, 105, 1, true}}, 10, 100, K::None, 0, 0, 0},
        {"nothing measured yet: split by size, never twice", {{0, 9, -1}, {10, 59, -1}}, 4, -1, K::Split, 1, 35, 59},
        {"nothing measured and too short to halve", {{0, 3, -1}}, 4, -1, K::None, 0, 0, 0},
        {"an unknown rate counts as the fastest known", {{0, 39, -1}, {40, 59, 1}}, 4, 4, K::Split, 1, 50, 59},
        {"not measured yet but far behind the fastest: counts at what it has shown",
         {{0, 999, 1000}, {2000, 2099, -1, false, 10}}, 2, 1000, K::Split, 1, 2001, 2099},
        {"not measured yet and keeping up: counts as the fastest",
         {{0, 999, 1000}, {2000, 2099, -1, false, 500}}, 2, 1000, K::Split, 0, 500, 999},
        {"nothing left anywhere", {{10, 9, 5}}, 2, 5, K::None, 0, 0, 0},
        {"a half that saves less than a tenth of a second is not worth a request", {{0, 999, 10000}}, 2, 10000, K::None, 0, 0, 0},
        {"a second copy that saves too little is not fetched", {{0, 9, 1000}}, 20, 2000, K::None, 0, 0, 0},
        {"between even connections a split must save half a second", {{0, 599, 1000}, {1000, 1299, 1000}}, 2, 1000, K::None, 0, 0, 0},
        {"a long remainder whose half is not worth a split is not fetched twice either", {{0, 799, 1000}}, 2, 3000, K::None, 0, 0, 0},
        {"a short tail whose half is not worth a split: fetched twice", {{100, 103, 35}}, 2, 100000, K::Duplicate, 0, 100, 103},
        {"a connection far slower than the rest is split for a tenth, where both end together",
         {{0, 59, 100}, {1000, 1099, 1000}}, 2, 1000, K::Split, 0, 6, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SplitChoice got = ChooseAdaptiveSplit(c.loads, c.partSize, c.own);
        ASSERT_EQ(got.kind, c.kind);
        if (c.kind == K::None) continue;
        EXPECT_EQ(got.victim, c.victim);
        EXPECT_EQ(got.first, c.first);
        EXPECT_EQ(got.last, c.last);
    }
    // The classic rule: the first with PARTSIZE blocks left gives its last PARTSIZE / 2.
    const SplitChoice classic = ChooseFirstFitSplit({{0, 5, 1}, {10, 29, 1}, {40, 99, 1}}, 10);
    ASSERT_EQ(classic.kind, K::Split);
    EXPECT_EQ(classic.victim, 1u);
    EXPECT_EQ(classic.first, 25u);
    EXPECT_EQ(classic.last, 29u);
}

TEST(SplitChoiceTest, UnderASpeedLimitNothingIsTakenWhileTheConnectionsAtWorkBringIt) {
    // Rates in blocks a second, as measured in the connections' own time; the limit 500.
    struct Case { const char* what; std::vector<WorkerLoad> loads; double own; bool fed; };
    const Case cases[] = {
        {"two connections that together bring the limit", {{0, 999, 300}, {2000, 2999, 250}}, 300, true},
        {"together short of it", {{0, 999, 200}, {2000, 2999, 250}}, 300, false},
        {"a finished piece brings nothing", {{0, 999, 300}, {2000, 1999, 5000}}, 300, false},
        {"a stalled one brings nothing, however fast it was", {{0, 999, 300}, {2000, 2999, 5000, false, -1, 2.0}}, 300, false},
        {"one not measured yet counts as the fastest known", {{0, 999, 300}, {2000, 2999, -1}}, 300, true},
        {"unless what it has shown is far behind", {{0, 999, 300}, {2000, 2999, -1, false, 10}}, 300, false},
        {"nothing measured at all: no ground to wait on", {{0, 999, -1}}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LimitAlreadyFed(c.loads, 500, c.own), c.fed);
    }
    EXPECT_FALSE(LimitAlreadyFed({{0, 999, 300}}, 0, 300));  // no limit
}

class AdaptiveSplitTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        std::mt19937 gen(3);
        content.resize(6 * 1024 * 1024 + 333);
        for (auto& c : content) c = static_cast<char>(gen());
    }
    struct Outcome { std::string status; int requests, connections; uint64_t written; bool identical; };
    Outcome Run(bool adaptive, const FaultKnobs& knobs, uint32_t connections) {
        FaultServerOptions options;
        options.body = content;
        options.knobs = knobs;
        auto server = FaultServer::Start(options);
        EXPECT_TRUE(server);
        store->WriteProfileInt("MAIN", main_key::ADAPTIVE, adaptive ? 1 : 0);
        JobRunner run(*store, dl);
        const std::string local = dl + (adaptive ? "adaptive" : "classic") + std::to_string(n_++);
        const JobId row = run.Add(server->url(), connections, local);
        // The count is read as the row learns the end, while the job object still exists.
        struct Watch : JobListObserver {
            JobListCore* core;
            uint64_t written = 0;
            void JobChanged(int, const JobId& id) override {
                if (HeldJob(*core, id)) written = HeldJob(*core, id)->blocksWritten.load();
            }
        } watch;
        watch.core = &run.core();
        run.core().SetObserver(&watch);
        const bool ended = waitFor([&] {
            run.RunFor(std::chrono::milliseconds(50));
            return !run.core().AnyJob();
        }, std::chrono::seconds(90));
        run.core().SetObserver(nullptr);
        const uint64_t written = watch.written;
        EXPECT_TRUE(ended);
        Outcome o{run.cell(row, ColStatus), server->requestCount(), server->connectionCount(), written, ReadFile(local) == content};
        run.core().DeleteJob(row);
        return o;
    }
    std::string dl, content;
    int n_ = 0;
};

TEST_F(AdaptiveSplitTest, ASlowConnectionNeverCostsARequestPerBlockAndEveryBlockIsWrittenOnce) {
    // Every fourth connection trickles; the classic rule keeps cutting one-block tails off them.
    FaultKnobs trickle;
    trickle.trickleBytesPerSec = 50 * 1000;
    trickle.trickleEveryNth = 4;
    const Outcome classic = Run(false, trickle, 16);
    const Outcome adaptive = Run(true, trickle, 16);
    EXPECT_EQ(classic.status, "Finish");
    EXPECT_TRUE(classic.identical);
    EXPECT_EQ(adaptive.status, "Finish");
    EXPECT_TRUE(adaptive.identical);
    std::printf("[ requests ] classic %d (%d connections), adaptive %d (%d connections)\n", classic.requests,
                classic.connections, adaptive.requests, adaptive.connections);
    // How many fewer requests the adaptive rule costs depends on the machine's scheduling and is
    // measured in bench/; what always holds is that it never comes near a request per block,
    // which is where cutting one-block tails ends.
    const int blocks = static_cast<int>((content.size() + 1023) / 1024);
    EXPECT_LT(adaptive.requests, blocks / 4);
    // Blocks fetched twice are written once: the file took exactly its blocks.
    EXPECT_EQ(adaptive.written, static_cast<uint64_t>(blocks));
}

TEST_F(AdaptiveSplitTest, PiecesGoOverTheConnectionTheServerKeptOpen) {
    store->WriteProfileInt("MAIN", main_key::THREADSIZE, 64);  // many pieces for few connections
    const Outcome o = Run(true, FaultKnobs{}, 4);
    EXPECT_EQ(o.status, "Finish");
    EXPECT_TRUE(o.identical);
    const int pieces = static_cast<int>((content.size() + 1023) / 1024 / 64) + 1;
    EXPECT_GE(o.requests, pieces);
    // Typically the probe's connection and one for each worker, give or take a split; a busy
    // machine may add a few, but a connection per piece means none was kept.
    EXPECT_LT(o.connections * 2, pieces) << o.requests << " requests";
}

}  // namespace
}  // namespace qb::test
