// Settings changed by another process reach the running job list and its running jobs.
#include <sys/stat.h>

#include "engine/internal/job.h"
#include "engine/job_modify.h"
#include "engine/profile_store.h"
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


// A limit changed while a job downloads reaches it at once, whichever way it was changed; the
// job's own limit stands above the global one, and outlasts a change of the global one.
TEST_F(LiveSettingsTest, AChangedLimitReachesARunningJobThroughEveryWritePath) {
    const std::string dl = sandbox.file("dl") + "/";
    ::mkdir(dl.c_str(), 0700);
    FaultServerOptions options;
    options.body = std::string(2 * 1024 * 1024, 'l');
    options.knobs.trickleBytesPerSec = 64 * 1024;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    struct Path {
        const char* name;
        std::function<void(JobListCore&, const JobId&)> change;
        int64_t limit;  // what the job is then held to, bytes a second
    };
    const Path paths[] = {
        {"ChangeSettings", [](JobListCore& core, const JobId&) {
             EXPECT_EQ(core.ChangeSettings({NumberSetting(main_key::LIMITRATE, 48)}), SettingRefusal::None);
         }, 48 * 1024},
        {"the store, from another process", [this](JobListCore&, const JobId&) {
             auto other = ProfileStore::Open(profileDir());
             ASSERT_TRUE(other);
             other->WriteProfileInt("MAIN", main_key::LIMITRATE, 40);
         }, 40 * 1024},
        {"ModifyJobOptions", [](JobListCore& core, const JobId& id) {
             JobOptions o;
             o.limit = 30000;
             EXPECT_EQ(ModifyJobOptions(core, id, o), ModifyResult::Done);
             // The global limit changing after it leaves the job's own in force.
             EXPECT_EQ(core.ChangeSettings({NumberSetting(main_key::LIMITRATE, 300)}), SettingRefusal::None);
         }, 30000},
    };
    for (const Path& p : paths) {
        store->WriteProfileInt("MAIN", main_key::LIMITRATE, 0);
        ::unlink((dl + "limit.bin").c_str());
        JobRunner run(*store, dl);
        const JobId row = run.Add(server->url(), 2, dl + "limit.bin");
        ASSERT_TRUE(waitFor([&] {
            run.RunFor(std::chrono::milliseconds(50));
            file* job = HeldJob(run.core(), row);
            return job && job->State() == JobDownloading;
        }, std::chrono::seconds(10))) << p.name;
        EXPECT_EQ(run.core().RunningSpeedLimit(row), 0) << p.name;
        p.change(run.core(), row);
        EXPECT_TRUE(waitFor([&] {
            run.RunFor(std::chrono::milliseconds(50));
            return run.core().RunningSpeedLimit(row) == p.limit;
        }, std::chrono::seconds(3))) << p.name << ": " << run.core().RunningSpeedLimit(row).value_or(-1);
        run.core().StopJob(row);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(20))) << p.name;
        // The job's own limit is stored with it for its next run.
        if (std::string(p.name) == "ModifyJobOptions") {
            EXPECT_EQ(store->GetProfileInt64(run.core().Stat(row)->url, job_key::LIMITRATE, -1), 30000);
        }
        run.core().DeleteJob(row);
    }
}

TEST_F(LiveSettingsTest, ABatchWithOneRefusedValueChangesNothing) {
    const std::string dl = sandbox.file("dl") + "/";
    JobRunner run(*store, dl);
    const uint32_t before = run.core().settings().TOTALREAD;
    SettingValue bad{FindSetting("UPDATESIZE"), 5, {}};  // below its lowest, 10
    EXPECT_EQ(run.core().ChangeSettings({NumberSetting(main_key::TOTALREAD, 9), bad}), SettingRefusal::OutOfRange);
    EXPECT_EQ(run.core().settings().TOTALREAD, before);
    EXPECT_FALSE(store->HasKey(kMainSection, main_key::TOTALREAD));
    EXPECT_EQ(run.core().ChangeSettings({NumberSetting(main_key::TOTALREAD, 9)}), SettingRefusal::None);
    EXPECT_EQ(run.core().settings().TOTALREAD, 9u);
    EXPECT_EQ(run.core().SettingsSnapshot().TOTALREAD, 9u);
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::TOTALREAD, 0), 9u);
}

}  // namespace
}  // namespace qb::test
