// Settings changed by another process reach the running job list and its running jobs.
#include <sys/stat.h>

#include "engine/internal/job.h"
#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

class LiveSettingsTest : public FixtureTest {};

TEST_F(LiveSettingsTest, ASetFromAnotherProcessReachesRunningJobs) {
    const std::string dl = sandbox.file("dl") + "/";
    ::mkdir(dl.c_str(), 0700);
    FaultServerOptions options;
    options.body = std::string(400 * 1024, 'q');
    options.knobs.trickleBytesPerSec = 100 * 1024;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    JobRunner run(*store, dl);
    const JobId row = run.Add(server->url(), 2, dl + "live.bin");
    ASSERT_TRUE(waitFor([&] {
        run.RunFor(std::chrono::milliseconds(50));
        file* job = HeldJob(run.core(), row);
        return job && job->State() == JobDownloading;
    }, std::chrono::seconds(10)));
    // Another connection to the same store, as `quillaby-cli set` has.
    auto other = ProfileStore::Open(profileDir());
    ASSERT_TRUE(other);
    other->WriteProfileInt("MAIN", main_key::RETRY, 7);
    other->WriteProfileInt("MAIN", main_key::UPDATESIZE, 50);
    run.RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(run.core().settings().RETRY, 7u);
    file* job = HeldJob(run.core(), row);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->LiveSettings()->RETRY, 7u);
    EXPECT_EQ(job->LiveSettings()->UPDATESIZE, 50u);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(20)));
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
}

}  // namespace
}  // namespace qb::test
