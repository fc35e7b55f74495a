#include "fixture.h"
#include "job_state_access.h"

#include "engine/engine.h"
#include "engine/internal/job.h"
#include "engine/job_cells.h"
#include "engine/job_list_core.h"
#include "engine/job_modify.h"
#include "engine/job_name.h"
#include "engine/prompt.h"

namespace qb::test {
namespace {

// Answers the delete question from a script: one answer per question, Cancel when it runs out.
class ScriptedPrompt : public FixedPrompt {
public:
    std::vector<DeleteAnswer> answers;
    std::vector<std::string> asked;
    DeleteAnswer ConfirmDelete(const std::string& name) override {
        asked.push_back(name);
        if (answers.empty()) return DeleteAnswer::Cancel;
        DeleteAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

class JobListCoreTest : public FixtureTest {
protected:
    void SetUp() override {
        store->WriteProfileString("MAIN", main_key::PATH, sandbox.path() + "/");
        store->WriteProfileInt("MAIN", main_key::ONLYADD, 1);
    }
    std::unique_ptr<JobListCore> Core() {
        auto c = engine::NewJobList(*store, prompt, sound, false);
        c->Initialize(false);
        return c;
    }
    ScriptedPrompt prompt;
    SilentSound sound;
};

TEST_F(JobListCoreTest, RowsLoadFromAllFileWithEveryCellText) {
    // A finished job, a never-started one, and one half done with a map.
    WriteFile(sandbox.file("done.bin"), std::string(3000, 'd'));
    store->WriteProfileString("http://h/done.bin", job_key::LOCALFILE, sandbox.file("done.bin"));
    store->WriteProfileInt64("http://h/done.bin", job_key::LENGTH, 3000);
    store->WriteProfileInt("http://h/done.bin", job_key::ISCONTINUE, 1);
    store->WriteProfileInt("http://h/done.bin", job_key::COSTTIME, 3725);
    store->WriteProfileString("http://h/done.bin", job_key::COMMENT, "c1");
    store->WriteProfileString("http://h/new.bin", job_key::LOCALFILE, sandbox.file("new.bin"));
    WriteFile(sandbox.file("half.bin"), std::string(3072, 'h') + "101");
    store->WriteProfileString("http://h/half.bin", job_key::LOCALFILE, sandbox.file("half.bin"));
    store->WriteProfileInt64("http://h/half.bin", job_key::LENGTH, 3072);
    store->WriteProfileInt("http://h/half.bin", job_key::ISCONTINUE, 1);
    store->WriteProfileInt("http://h/half.bin", job_key::COSTTIME, 360000);
    store->WriteProfileString("MAIN", main_key::ALLFILE, "http://h/done.bin\nhttp://h/new.bin\nhttp://h/half.bin");
    auto core = Core();
    ASSERT_EQ(core->JobCount(), 3);
    using Cells = JobCells;
    EXPECT_EQ(FormatJobCells(core->StatAt(0)), (Cells{"http://h/done.bin", "Finished", "Yes", "3000", "3000", "100.0%", "", "01:02:05", "", "", "", sandbox.file("done.bin"), "c1"}));
    EXPECT_EQ(FormatJobCells(core->StatAt(1)), (Cells{"http://h/new.bin", "Ready", "?", "0", "0", "0%", "", "00:00:00", "", "", "", sandbox.file("new.bin"), ""}));
    EXPECT_EQ(FormatJobCells(core->StatAt(2)), (Cells{"http://h/half.bin", "Ready", "Yes", "3072", "2048", "66.7%", "", "100:00:00", "", "", "", sandbox.file("half.bin"), ""}));
    EXPECT_EQ(core->StatAt(0).status, JobStatus::Finished);
    EXPECT_EQ(core->StatAt(1).status, JobStatus::Ready);
    EXPECT_EQ(core->StatAt(2).total, 3072);
    EXPECT_EQ(core->StatAt(2).downloaded, 2048);
    // The snapshot is the list, in its order, each job with its own id.
    const std::vector<JobStat> all = core->Snapshot();
    ASSERT_EQ(all.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(all[static_cast<size_t>(r)].order, r);
        EXPECT_EQ(all[static_cast<size_t>(r)].url, FormatJobCell(core->StatAt(r), ColUrl));
        EXPECT_TRUE(IsJobId(all[static_cast<size_t>(r)].id.str()));
        EXPECT_FALSE(core->HasJob(all[static_cast<size_t>(r)].id));
    }
    EXPECT_NE(all[0].id, all[1].id);
}

TEST_F(JobListCoreTest, AddJobFromUrlAppliesTheSchemeDefaultsAndKeepsPasswordsOutOfTheName) {
    store->WriteProfileInt("MAIN", main_key::THREADNUM, 7);
    store->WriteProfileInt("MAIN", main_key::THREADNUMFTP, 2);
    auto core = Core();
    JobId r = core->AddJobFromUrl("http://alice:s3cret@host/dir/file.zip", "note");
    ASSERT_EQ(core->OrderOf(r), 0);
    const std::string name = "http://alice@host/dir/file.zip";
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColUrl), name);
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColStatus), "Ready");
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColLocalFile), sandbox.path() + "/file.zip");
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColComment), "note");
    EXPECT_EQ(store->GetProfileString(name, job_key::REALURLNAME, ""), "http://host/dir/file.zip");
    EXPECT_EQ(store->GetProfileString(name, job_key::USER, ""), "alice");
    EXPECT_EQ(store->GetProfileString(name, job_key::PASS, ""), "s3cret");
    EXPECT_EQ(store->GetProfileInt(name, job_key::HTTPUSEAUTH, 0), 1u);
    EXPECT_EQ(store->GetProfileInt(name, job_key::MAXNUM, 0), 7u);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::ALLFILE, ""), name + "\n");
    // Known with its scheme and host in another letter case, with or without the password:
    // nothing is added.
    EXPECT_FALSE(core->AddJobFromUrl("HTTP://alice:other@HOST/dir/file.zip", ""));
    EXPECT_FALSE(core->AddJobFromUrl("http://alice@Host/dir/file.zip", ""));
    // FTP takes its own defaults; a user without a password keeps the default password.
    r = core->AddJobFromUrl("ftp://bob@ftp.example/pub/a.tar.gz", "");
    const std::string ftpName = "ftp://bob@ftp.example/pub/a.tar.gz";
    EXPECT_EQ(store->GetProfileString(ftpName, job_key::USER, ""), "bob");
    EXPECT_EQ(store->GetProfileString(ftpName, job_key::PASS, ""), "quillaby@example.org");
    EXPECT_EQ(store->GetProfileString(ftpName, job_key::REALURLNAME, ""), "ftp://ftp.example/pub/a.tar.gz");
    EXPECT_EQ(store->GetProfileInt(ftpName, job_key::MAXNUM, 0), 2u);
    // An https login stays on https: the password never goes out over plain HTTP.
    r = core->AddJobFromUrl("https://alice:s3cret@host/f", "");
    EXPECT_EQ(store->GetProfileString("https://alice@host/f", job_key::REALURLNAME, ""), "https://host/f");
    EXPECT_EQ(store->GetProfileString("https://alice@host/f", job_key::USER, ""), "alice");
    // An '@' in the path is not a login.
    r = core->AddJobFromUrl("http://host:81/a@b/c.txt", "");
    EXPECT_EQ(store->GetProfileString("http://host:81/a@b/c.txt", job_key::REALURLNAME, "x"), "");
    // Another scheme gets none of the defaults.
    r = core->AddJobFromUrl("gopher://host/x", "");
    EXPECT_EQ(store->GetProfileInt("gopher://host/x", job_key::MAXNUM, 9), 0u);
}

TEST_F(JobListCoreTest, OnlyUrlsWithASchemeBecomeJobs) {
    auto core = Core();
    const std::string refused[] = {
        "main", "MAIN", "Tip", "tIP", "Settings", "Recent File List", "noscheme/file", "/abs/file.zip",
        "a\nb", "http://h/a\nb", "http://h/a\rb", std::string("http://h/a\0b", 12), "://h/f", "1http://h/f",
        " http://h/f", "http:/h/f", "",
    };
    for (const auto& url : refused) {
        EXPECT_FALSE(IsJobName(url)) << url;
        EXPECT_FALSE(core->AddJobFromUrl(url, "")) << url;
    }
    EXPECT_EQ(core->JobCount(), 0);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::ALLFILE, ""), "");
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::PATH, ""), sandbox.path() + "/");
    EXPECT_FALSE(store->HasKey("MAIN", job_key::URLNAME));
    EXPECT_FALSE(store->HasKey("noscheme/file", job_key::URLNAME));
    // Any scheme is a name; an unknown one fails only when the job runs.
    for (const char* url : {"gopher://h/f", "HTTP://h/main", "svn+ssh://h/x", "ftp://h/Tip"}) {
        EXPECT_TRUE(IsJobName(url)) << url;
        EXPECT_TRUE(core->AddJobFromUrl(url, "")) << url;
    }
    EXPECT_EQ(core->JobCount(), 4);

    // A row named after the settings (kept from an older store) goes without taking them along.
    store->WriteProfileString("MAIN", main_key::ALLFILE, "main\n");
    auto legacy = Core();
    legacy->DeleteJob(legacy->StatAt(0).id);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::PATH, ""), sandbox.path() + "/");
}

TEST_F(JobListCoreTest, ASecondJobNeverTakesTheFirstJobsFile) {
    for (uint32_t sameFile : {0u, 1u, 3u}) {
        store->WriteProfileInt("MAIN", main_key::SAMEFILE, sameFile);
        auto core = Core();
        const std::string n = std::to_string(sameFile);
        const std::string first = sandbox.file("f" + n + ".zip");
        ASSERT_TRUE(core->AddJobFromUrl("http://a/f" + n + ".zip", ""));
        WriteFile(first, "partial download of the first job");
        JobId r = core->AddJobFromUrl("http://b/f" + n + ".zip", "");
        ASSERT_FALSE(r.empty()) << sameFile;
        EXPECT_EQ(core->Stat(r)->localFile, sandbox.file("f" + n + "_1.zip")) << sameFile;
        EXPECT_EQ(store->GetProfileString("http://b/f" + n + ".zip", job_key::LOCALFILE, ""), sandbox.file("f" + n + "_1.zip"));
        EXPECT_EQ(ReadFile(first), "partial download of the first job") << sameFile;
        EXPECT_EQ(prompt.FixedPrompt::asked, 0);  // no overwrite question
    }
    // A file that is no job's, with a SAMEFILE beyond the three rules: used as it is, bytes kept.
    WriteFile(sandbox.file("kept.zip"), "the user's own file");
    auto core = Core();
    JobId r = core->AddJobFromUrl("http://a/kept.zip", "");
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(core->Stat(r)->localFile, sandbox.file("kept.zip"));
    EXPECT_EQ(ReadFile(sandbox.file("kept.zip")), "the user's own file");
}

TEST_F(JobListCoreTest, QueueStopAndTheActiveLimit) {
    store->WriteProfileInt("MAIN", main_key::TOTALREAD, 3);
    auto core = Core();
    std::vector<JobId> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(core->AddJobFromUrl("gopher://host/f" + std::to_string(i), ""));
    for (const JobId& id : ids) core->QueueJob(id);
    for (const JobId& id : ids) EXPECT_EQ(core->Stat(id)->statusText, "Waiting");
    // Stop on a Waiting job: "Stopped" at once, and the list gives up the job when the end arrives.
    core->StopJob(ids[4]);
    EXPECT_EQ(core->Stat(ids[4])->status, JobStatus::Stopped);
    EXPECT_EQ(core->Stat(ids[4])->statusText, "Stopped");
    EXPECT_TRUE(core->HasJob(ids[4]));
    core->ProcessMessages();
    EXPECT_FALSE(core->HasJob(ids[4]));
    EXPECT_EQ(core->Stat(ids[4])->error, ErrorKind::Stopped);
    // The first tick starts three jobs in list order; they end at once (unsupported scheme).
    core->OnSchedulerTick();
    EXPECT_NE(HeldJob(*core, ids[0])->State(), JobIdle);
    EXPECT_NE(HeldJob(*core, ids[2])->State(), JobIdle);
    EXPECT_EQ(HeldJob(*core, ids[3])->State(), JobIdle);
    ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->HasJob(ids[0]) && !core->HasJob(ids[1]) && !core->HasJob(ids[2]); },
                        std::chrono::seconds(10)));
    EXPECT_EQ(core->Stat(ids[0])->error, ErrorKind::Protocol) << core->Stat(ids[0])->statusText;
    EXPECT_EQ(core->Stat(ids[0])->errorText, core->Stat(ids[0])->statusText);
    EXPECT_EQ(core->Stat(ids[0])->status, JobStatus::Failed);
    core->OnSchedulerTick();
    ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->HasJob(ids[3]); }, std::chrono::seconds(10)));
}

TEST_F(JobListCoreTest, DeleteByIdTakesThatJobOnly) {
    auto core = Core();
    std::vector<JobId> ids;
    for (const char* n : {"gopher://h/a", "gopher://h/b", "gopher://h/c"}) ids.push_back(core->AddJobFromUrl(n, ""));
    ASSERT_TRUE(core->DeleteJob(ids[1]));
    EXPECT_FALSE(core->Stat(ids[1]));
    EXPECT_FALSE(core->DeleteJob(ids[1]));  // no such job any more
    ASSERT_EQ(core->JobCount(), 2);
    EXPECT_EQ(core->OrderOf(ids[2]), 1);    // the jobs after it move up, their ids unchanged
    EXPECT_EQ(core->StatAt(1).order, 1);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::ALLFILE, ""), "gopher://h/a\ngopher://h/c\n");
    EXPECT_FALSE(store->HasKey("gopher://h/b", job_key::URLNAME));
    EXPECT_TRUE(store->HasKey("gopher://h/c", job_key::URLNAME));
    EXPECT_TRUE(prompt.asked.empty());      // asking is the front end's
}

TEST_F(JobListCoreTest, MovingRowsRewritesAllFile) {
    auto core = Core();
    for (const char* n : {"gopher://h/a", "gopher://h/b", "gopher://h/c"}) core->AddJobFromUrl(n, "");
    const JobId a = core->StatAt(0).id;
    core->MoveJob(a, 2);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::ALLFILE, ""), "gopher://h/b\ngopher://h/c\ngopher://h/a\n");
    std::vector<std::string> order;
    for (const JobStat& st : core->Snapshot()) order.push_back(st.url + " " + std::to_string(st.order));
    EXPECT_EQ(order, (std::vector<std::string>{"gopher://h/b 0", "gopher://h/c 1", "gopher://h/a 2"}));
    core->MoveJob(a, -5);  // clamped to the list
    core->MoveJob(core->StatAt(1).id, 1);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::ALLFILE, ""), "gopher://h/a\ngopher://h/b\ngopher://h/c\n");
    auto again = Core();
    EXPECT_EQ(FormatJobCell(again->StatAt(2), ColUrl), "gopher://h/c");
}

TEST_F(JobListCoreTest, AJobKeepsItsIdAcrossMovesRenamesAndRestarts) {
    // A job stored before jobs had ids gets one at the first load, written once.
    store->WriteProfileString("http://h/old.bin", job_key::LOCALFILE, sandbox.file("old.bin"));
    store->WriteProfileString("MAIN", main_key::ALLFILE, "http://h/old.bin");
    JobId oldId, a;
    {
        auto core = Core();
        oldId = core->StatAt(0).id;
        EXPECT_TRUE(IsJobId(oldId.str())) << oldId.str();
        EXPECT_EQ(store->GetProfileString("http://h/old.bin", job_key::JOBID, ""), oldId.str());
        a = core->AddJobFromUrl("gopher://h/a", "");
        const JobId b = core->AddJobFromUrl("gopher://h/b", "");
        EXPECT_NE(a, b);
        EXPECT_TRUE(IsJobId(a.str()));
        EXPECT_EQ(core->StatAt(1).id, a);
        core->MoveJob(oldId, 2);
        EXPECT_EQ(core->OrderOf(oldId), 2);
        EXPECT_EQ(core->Stat(oldId)->order, 2);
        EXPECT_EQ(core->Stat(oldId)->url, "http://h/old.bin");
        EXPECT_EQ(core->OrderOf(a), 0);
        EXPECT_EQ(core->OrderOf(JobId("0123456789abcdef")), -1);
        EXPECT_FALSE(core->Stat(JobId("0123456789abcdef")));
        // A rename by Modify keeps the id under the new name; a run and its end keep it too.
        JobRecord f = ReadJobRecord(core->store(), "http://h/old.bin");
        f.URLNAME = "http://h/renamed.bin";
        ASSERT_EQ(ModifyNewJob(*core, oldId, f), ModifyResult::Done);
        EXPECT_EQ(core->Stat(oldId)->url, "http://h/renamed.bin");
        EXPECT_EQ(store->GetProfileString("http://h/renamed.bin", job_key::JOBID, ""), oldId.str());
        core->QueueJob(a);
        core->OnSchedulerTick();
        ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->AnyJob(); }, std::chrono::seconds(10)));
        EXPECT_EQ(core->Stat(a)->status, JobStatus::Failed);
    }
    auto again = Core();
    EXPECT_EQ(again->OrderOf(oldId), 2);
    EXPECT_EQ(again->OrderOf(a), 0);
    EXPECT_EQ(FormatJobCell(again->StatAt(2), ColUrl), "http://h/renamed.bin");
}

TEST_F(JobListCoreTest, IdsNameOneJobEach) {
    // Two sections with one id (one copied by hand): the second job gets an id of its own, kept.
    for (const char* n : {"http://h/one.bin", "http://h/two.bin"}) {
        store->WriteProfileString(n, job_key::LOCALFILE, sandbox.file(std::string(n).substr(9)));
        store->WriteProfileString(n, job_key::JOBID, "00000000000000aa");
    }
    store->WriteProfileString("MAIN", main_key::ALLFILE, "http://h/one.bin\nhttp://h/two.bin");
    JobId second;
    {
        auto core = Core();
        EXPECT_EQ(core->StatAt(0).id, JobId("00000000000000aa"));
        second = core->StatAt(1).id;
        EXPECT_NE(second, core->StatAt(0).id);
        EXPECT_TRUE(IsJobId(second.str()));
        EXPECT_EQ(core->OrderOf(second), 1);
        // A record that comes with another job's id is stored under a new one.
        JobRecord copy = *core->PrepareJobFromUrl("gopher://h/copy", "", std::nullopt);
        copy.JOBID = second.str();
        const JobId added = core->AddJob(copy, false);
        ASSERT_TRUE(added);
        EXPECT_NE(added, second);
        EXPECT_EQ(core->OrderOf(added), 2);
        EXPECT_EQ(store->GetProfileString("gopher://h/copy", job_key::JOBID, ""), added.str());
    }
    auto again = Core();
    EXPECT_EQ(again->StatAt(1).id, second);
    EXPECT_EQ(store->GetProfileString("http://h/two.bin", job_key::JOBID, ""), second.str());
}

// A dial-up layer that is there but never connects: Waiting jobs wait for the dial.
class UnconnectedDialUp : public DialUp {
public:
    bool Available() override { return true; }
};

TEST_F(JobListCoreTest, ScheduledStartInThePastQueuesEveryRowOnce) {
    store->WriteProfileInt("MAIN", main_key::TIMEDOWNLOAD, 1);
    store->WriteProfileString("MAIN", main_key::DOWNLOADTIME, "2001-2-3-4-5-6");
    store->WriteProfileInt("MAIN", main_key::USEAUTODIAL, 1);  // nothing starts; only the queueing is seen
    auto core = Core();
    core->SetDialUp(std::make_unique<UnconnectedDialUp>());
    core->SetRecordQueued(true);
    const JobId id = core->AddJobFromUrl("gopher://h/a", "");
    EXPECT_TRUE(core->ScheduledStart().has_value());
    core->OnSchedulerTick();
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColStatus), "Waiting");
    EXPECT_FALSE(core->ScheduledStart().has_value());
    // Queued by the schedule, the job is marked as every queued job is.
    EXPECT_EQ(store->GetProfileInt("gopher://h/a", job_key::QUEUED, 0), 1u);
    EXPECT_EQ(core->settings().TIMEDOWNLOAD, 0u);
    EXPECT_EQ(store->GetProfileInt("MAIN", main_key::TIMEDOWNLOAD, 1), 0u);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::DOWNLOADTIME, ""), "2001-2-3-4-5-6");
    EXPECT_TRUE(core->Stat(id)->queued);
    core->StopJob(id);
    core->ProcessMessages();
    // A time that is not six numbers never fires.
    store->WriteProfileInt("MAIN", main_key::TIMEDOWNLOAD, 1);
    store->WriteProfileString("MAIN", main_key::DOWNLOADTIME, "soon");
    core->LoadSettings();
    core->OnSchedulerTick();
    EXPECT_FALSE(core->HasJob(id));
}

TEST_F(JobListCoreTest, TheActiveLimitAndAutoDialCanNeverHoldEveryJobBack) {
    struct Case { uint32_t totalRead; uint32_t autoDial; bool dialUpLayer; int started; };
    const Case cases[] = {
        {0, 0, false, 1},           // below the range: one at a time
        {0x80000001u, 0, false, 3}, // past 2^31: every job, not none
        {2, 1, false, 2},           // auto-dial with nothing to dial: as if off
        {2, 1, true, 0},            // auto-dial that can dial waits for it
    };
    for (const auto& c : cases) {
        auto core = Core();
        std::vector<JobId> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(core->AddJobFromUrl("gopher://h/" + std::to_string(i), ""));
        core->SetRecordQueued(true);
        for (const JobId& id : ids) core->QueueJob(id);
        EXPECT_EQ(store->GetProfileInt("gopher://h/2", job_key::QUEUED, 0), 1u);
        core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.TOTALREAD = c.totalRead; });
        core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.USEAUTODIAL = c.autoDial; });
        if (c.dialUpLayer) core->SetDialUp(std::make_unique<UnconnectedDialUp>());
        int dials = 0;
        core->SetCommandHandler([&](uint32_t id) { dials += id == ID_DIAL; });
        core->OnSchedulerTick();
        int started = 0;
        for (const JobId& id : ids) started += HeldJob(*core, id)->State() != JobIdle;
        EXPECT_EQ(started, c.started) << c.totalRead << " " << c.autoDial;
        core->OnStopAll();
        ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->AnyJob(); }, std::chrono::seconds(10)));
        EXPECT_EQ(dials, c.dialUpLayer ? 1 : 0);
        store->DeleteKey("MAIN", main_key::ALLFILE);
        store->DeleteKey("gopher://h/2", job_key::QUEUED);
    }
}

TEST(CellFormats, PercentAndDurations) {
    EXPECT_EQ(FormatPercent(1, 3), "33.3%");
    EXPECT_EQ(FormatPercent(5, 5), "100.0%");
    EXPECT_EQ(FormatPercent(0, 0), "0%");
    EXPECT_EQ(FormatPercent(250000, 1000000), "25.0%");
    EXPECT_EQ(FormatDuration(3725), "01:02:05");
    EXPECT_EQ(FormatDuration(360000), "100:00:00");
    EXPECT_EQ(FormatDuration(150), "00:02:30");
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(JobListCoreTest, TheTickRefreshesDownloadingRowsInTheirFormats) {
    auto core = Core();
    const JobId id = core->AddJobFromUrl("gopher://h/running", "");
    core->QueueJob(id);
    file* job = HeldJob(*core, id);
    ASSERT_NE(job, nullptr);
    JobStateForTest::Force(*job, JobDownloading);  // as a running job's coordinator leaves it
    job->SetLength(1000000);
    job->downloaded = 250000;
    job->costTime = 50;
    job->workerCount = 4;
    job->connections = 3;
    core->OnSchedulerTick();
    JobCells c = FormatJobCells(core->StatAt(0));
    EXPECT_EQ(c[ColDownload], "250000");
    EXPECT_EQ(c[ColProgress], "25.0%");
    EXPECT_EQ(c[ColBps], "5000");
    EXPECT_EQ(c[ColEstimated], "00:02:30");
    EXPECT_EQ(c[ColTotalTime], "00:00:50");
    EXPECT_EQ(c[ColThreads], "4");
    EXPECT_EQ(c[ColConnections], "3");
    EXPECT_EQ(job->costTime.load(), 51u);
    EXPECT_EQ(core->StatAt(0).rate, 5000);
    EXPECT_EQ(core->StatAt(0).estimated, 150);
    // No seconds counted yet: no new rate or estimate; unknown length: no progress.
    job->costTime = 0;
    job->SetLength(-1);
    job->downloaded = 999;
    core->OnSchedulerTick();
    c = FormatJobCells(core->StatAt(0));
    EXPECT_EQ(c[ColBps], "5000");
    EXPECT_EQ(c[ColEstimated], "00:02:30");
    EXPECT_EQ(c[ColProgress], "");
    EXPECT_EQ(c[ColDownload], "999");
    JobStateForTest::Force(*job, JobEnded);
    core->StopJob(id);
    JobStateForTest::Force(*job, JobIdle);
    core->StopJob(id);
    core->ProcessMessages();
    EXPECT_FALSE(core->HasJob(id));
}

}  // namespace
}  // namespace qb::test
