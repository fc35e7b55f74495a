// A job held to a speed limit keeps only the connections its limit feeds, whatever was asked,
// follows the limit when it changes, and never takes its own limited connections for slow ones.
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "engine/internal/job.h"
#include "engine/rate_limit.h"
#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

TEST(SpeedLimitRuleTest, EachConnectionCarriesAtLeastItsShareOfTheLimit) {
    EXPECT_EQ(ConnectionsTheLimitFeeds(0), UINT32_MAX);  // no limit, no cap
    EXPECT_EQ(ConnectionsTheLimitFeeds(1), 1u);
    EXPECT_EQ(ConnectionsTheLimitFeeds(10 * 1024), 1u);
    EXPECT_EQ(ConnectionsTheLimitFeeds(128 * 1024), 2u);
    EXPECT_EQ(ConnectionsTheLimitFeeds(500 * 1024), 7u);
    EXPECT_EQ(ConnectionsTheLimitFeeds(2 * 1024 * 1024), 32u);
}

class SpeedLimitTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
    }
    static std::string Content(size_t size) {
        std::mt19937 gen(17);
        std::string s(size, '\0');
        for (auto& c : s) c = static_cast<char>(gen());
        return s;
    }
    // The bytes a request's "Range: bytes=a-b" asks for; -1 for an open range or none.
    static int64_t RangeBytes(const std::string& request) {
        const size_t at = request.find("\r\nRange: bytes=");
        if (at == std::string::npos) return -1;
        const size_t from = at + 15, dash = request.find('-', from), end = request.find("\r\n", from);
        if (dash == std::string::npos || dash + 1 == end) return -1;
        return std::stoll(request.substr(dash + 1, end - dash - 1)) - std::stoll(request.substr(from, dash - from)) + 1;
    }
    std::string dl;
};

TEST_F(SpeedLimitTest, ALimitedJobOpensOnlyWhatItsLimitFeedsAndSplitsNothingForIt) {
    // 500 KiB/s feeds 7 connections of 64 KiB/s; 16 are asked for. Each limited connection
    // brings a fraction of what the server could send: it must not count as a slow one.
    const std::string content = Content(3000000);
    FaultServerOptions options;
    options.body = content;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::LIMITRATE, 500);
    JobRunner run(*store, dl);
    const JobId row = run.Add(server->url(), 16, dl + "limited.bin");
    int mostWorkers = 0, mostOpen = 0;
    const bool ended = waitFor([&] {
        run.RunFor(std::chrono::milliseconds(50));
        if (file* job = HeldJob(run.core(), row)) mostWorkers = std::max(mostWorkers, job->workerCount.load());
        mostOpen = std::max(mostOpen, server->openConnections());
        return !run.core().AnyJob();
    }, std::chrono::seconds(60));
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(dl + "limited.bin") == content);
    const int cap = static_cast<int>(ConnectionsTheLimitFeeds(500 * 1024));
    EXPECT_LE(mostWorkers, cap);
    EXPECT_LE(mostOpen, cap);
    EXPECT_LE(server->connectionCount(), cap);
    // No piece was cut below the least a piece may be split to (HTTPPARTSIZE, 2 blocks).
    for (const std::string& request : server->requests()) {
        const int64_t bytes = RangeBytes(request);
        EXPECT_TRUE(bytes < 0 || bytes >= 2 * 1024) << request;
    }
    std::printf("[ limited  ] %d connections, %d requests\n", server->connectionCount(), server->requestCount());
}

TEST_F(SpeedLimitTest, TheConnectionsFollowALimitChangedWhileTheJobRuns) {
    // Every connection trickles, so without a limit the job takes all 16 it asks for; a limit of
    // 128 KiB/s feeds two, and lifting it lets the helpers come back.
    const std::string content = Content(4 * 1024 * 1024 + 77);
    FaultServerOptions options;
    options.body = content;
    options.knobs.trickleBytesPerSec = 64 * 1024;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    JobRunner run(*store, dl);
    const JobId row = run.Add(server->url(), 16, dl + "changed.bin");
    auto workers = [&] {
        file* job = HeldJob(run.core(), row);
        return job ? job->workerCount.load() : 0;
    };
    auto until = [&](const std::function<bool()>& done) {
        return waitFor([&] {
            run.RunFor(std::chrono::milliseconds(50));
            return done();
        }, std::chrono::seconds(20));
    };
    ASSERT_TRUE(until([&] { return server->openConnections() >= 6; })) << server->openConnections();
    // As `quillaby-cli set LIMITRATE 128` does, from another connection to the store.
    auto other = ProfileStore::Open(profileDir());
    ASSERT_TRUE(other);
    other->WriteProfileInt("MAIN", main_key::LIMITRATE, 128);
    EXPECT_TRUE(until([&] { return server->openConnections() <= 2 && workers() <= 2; }))
        << server->openConnections() << " open, " << workers() << " workers";
    // And it stays there while the limit does.
    int most = 0;
    for (int i = 0; i < 20 && run.core().AnyJob(); ++i) {
        run.RunFor(std::chrono::milliseconds(50));
        most = std::max({most, server->openConnections(), workers()});
    }
    EXPECT_LE(most, 2);
    other->WriteProfileInt("MAIN", main_key::LIMITRATE, 0);
    EXPECT_TRUE(until([&] { return server->openConnections() > 2; }));
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(dl + "changed.bin") == content);
}

}  // namespace
}  // namespace qb::test
