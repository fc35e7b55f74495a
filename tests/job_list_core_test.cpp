#include "fixture.h"

#include "engine/engine.h"
#include "engine/internal/job.h"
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
        store->WriteProfileString("MAIN", "PATH", sandbox.path() + "/");
        store->WriteProfileInt("MAIN", "ONLYADD", 1);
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
    store->WriteProfileString("http://h/done.bin", "LOCALFILE", sandbox.file("done.bin"));
    store->WriteProfileInt64("http://h/done.bin", "LENGTH", 3000);
    store->WriteProfileInt("http://h/done.bin", "ISCONTINUE", 1);
    store->WriteProfileInt("http://h/done.bin", "COSTTIME", 3725);
    store->WriteProfileString("http://h/done.bin", "COMMENT", "c1");
    store->WriteProfileString("http://h/new.bin", "LOCALFILE", sandbox.file("new.bin"));
    WriteFile(sandbox.file("half.bin"), std::string(3072, 'h') + "101");
    store->WriteProfileString("http://h/half.bin", "LOCALFILE", sandbox.file("half.bin"));
    store->WriteProfileInt64("http://h/half.bin", "LENGTH", 3072);
    store->WriteProfileInt("http://h/half.bin", "ISCONTINUE", 1);
    store->WriteProfileInt("http://h/half.bin", "COSTTIME", 360000);
    store->WriteProfileString("MAIN", "ALLFILE", "http://h/done.bin\nhttp://h/new.bin\nhttp://h/half.bin");
    auto core = Core();
    ASSERT_EQ(core->RowCount(), 3);
    using Cells = std::array<std::string, kJobColumnCount>;
    EXPECT_EQ(core->row(0).cells, (Cells{"http://h/done.bin", "Finished", "Yes", "3000", "3000", "100.0%", "", "01:02:05", "", "", "", sandbox.file("done.bin"), "c1"}));
    EXPECT_EQ(core->row(1).cells, (Cells{"http://h/new.bin", "Ready", "?", "0", "0", "0%", "", "00:00:00", "", "", "", sandbox.file("new.bin"), ""}));
    EXPECT_EQ(core->row(2).cells, (Cells{"http://h/half.bin", "Ready", "Yes", "3072", "2048", "66.7%", "", "100:00:00", "", "", "", sandbox.file("half.bin"), ""}));
    EXPECT_EQ(core->Status(0), JobStatus::Finished);
    EXPECT_EQ(core->Status(1), JobStatus::Ready);
    EXPECT_EQ(core->row(2).total, 3072);
    EXPECT_EQ(core->row(2).downloaded, 2048);
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(core->HasJob(r));
}

TEST_F(JobListCoreTest, AddJobFromUrlAppliesTheSchemeDefaultsAndKeepsPasswordsOutOfTheName) {
    store->WriteProfileInt("MAIN", "THREADNUM", 7);
    store->WriteProfileInt("MAIN", "THREADNUMFTP", 2);
    auto core = Core();
    int r = core->AddJobFromUrl("http://alice:s3cret@host/dir/file.zip", "note");
    ASSERT_EQ(r, 0);
    const std::string name = "http://alice@host/dir/file.zip";
    EXPECT_EQ(core->row(0).cells[ColUrl], name);
    EXPECT_EQ(core->row(0).cells[ColStatus], "Ready");
    EXPECT_EQ(core->row(0).cells[ColLocalFile], sandbox.path() + "/file.zip");
    EXPECT_EQ(core->row(0).cells[ColComment], "note");
    EXPECT_EQ(store->GetProfileString(name, "REALURLNAME", ""), "http://host/dir/file.zip");
    EXPECT_EQ(store->GetProfileString(name, "USER", ""), "alice");
    EXPECT_EQ(store->GetProfileString(name, "PASS", ""), "s3cret");
    EXPECT_EQ(store->GetProfileInt(name, "HTTPUSEAUTH", 0), 1u);
    EXPECT_EQ(store->GetProfileInt(name, "MAXNUM", 0), 7u);
    EXPECT_EQ(store->GetProfileString("MAIN", "ALLFILE", ""), name + "\n");
    // Known in another letter case, with or without the password: nothing is added.
    EXPECT_EQ(core->AddJobFromUrl("HTTP://alice:other@HOST/dir/file.zip", ""), -1);
    EXPECT_EQ(core->AddJobFromUrl("http://ALICE@host/DIR/file.zip", ""), -1);
    // FTP takes its own defaults; a user without a password keeps the default password.
    r = core->AddJobFromUrl("ftp://bob@ftp.example/pub/a.tar.gz", "");
    const std::string ftpName = "ftp://bob@ftp.example/pub/a.tar.gz";
    EXPECT_EQ(store->GetProfileString(ftpName, "USER", ""), "bob");
    EXPECT_EQ(store->GetProfileString(ftpName, "PASS", ""), "quillaby@example.org");
    EXPECT_EQ(store->GetProfileString(ftpName, "REALURLNAME", ""), "ftp://ftp.example/pub/a.tar.gz");
    EXPECT_EQ(store->GetProfileInt(ftpName, "MAXNUM", 0), 2u);
    // An https login stays on https: the password never goes out over plain HTTP.
    r = core->AddJobFromUrl("https://alice:s3cret@host/f", "");
    EXPECT_EQ(store->GetProfileString("https://alice@host/f", "REALURLNAME", ""), "https://host/f");
    EXPECT_EQ(store->GetProfileString("https://alice@host/f", "USER", ""), "alice");
    // An '@' in the path is not a login.
    r = core->AddJobFromUrl("http://host:81/a@b/c.txt", "");
    EXPECT_EQ(store->GetProfileString("http://host:81/a@b/c.txt", "REALURLNAME", "x"), "");
    // Another scheme gets none of the defaults.
    r = core->AddJobFromUrl("gopher://host/x", "");
    EXPECT_EQ(store->GetProfileInt("gopher://host/x", "MAXNUM", 9), 0u);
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
        EXPECT_EQ(core->AddJobFromUrl(url, ""), -1) << url;
    }
    EXPECT_EQ(core->RowCount(), 0);
    EXPECT_EQ(store->GetProfileString("MAIN", "ALLFILE", ""), "");
    EXPECT_EQ(store->GetProfileString("MAIN", "PATH", ""), sandbox.path() + "/");
    EXPECT_FALSE(store->HasKey("MAIN", "URLNAME"));
    EXPECT_FALSE(store->HasKey("noscheme/file", "URLNAME"));
    // Any scheme is a name; an unknown one fails only when the job runs.
    for (const char* url : {"gopher://h/f", "HTTP://h/main", "svn+ssh://h/x", "ftp://h/Tip"}) {
        EXPECT_TRUE(IsJobName(url)) << url;
        EXPECT_GE(core->AddJobFromUrl(url, ""), 0) << url;
    }
    EXPECT_EQ(core->RowCount(), 4);

    // A row named after the settings (kept from an older store) goes without taking them along.
    store->WriteProfileString("MAIN", "ALLFILE", "main\n");
    auto legacy = Core();
    legacy->DeleteJob(0);
    EXPECT_EQ(store->GetProfileString("MAIN", "PATH", ""), sandbox.path() + "/");
}

TEST_F(JobListCoreTest, ASecondJobNeverTakesTheFirstJobsFile) {
    for (uint32_t sameFile : {0u, 1u, 3u}) {
        store->WriteProfileInt("MAIN", "SAMEFILE", sameFile);
        auto core = Core();
        const std::string n = std::to_string(sameFile);
        const std::string first = sandbox.file("f" + n + ".zip");
        ASSERT_GE(core->AddJobFromUrl("http://a/f" + n + ".zip", ""), 0);
        WriteFile(first, "partial download of the first job");
        int r = core->AddJobFromUrl("http://b/f" + n + ".zip", "");
        ASSERT_GE(r, 0) << sameFile;
        EXPECT_EQ(core->row(r).cells[ColLocalFile], sandbox.file("f" + n + "_1.zip")) << sameFile;
        EXPECT_EQ(store->GetProfileString("http://b/f" + n + ".zip", "LOCALFILE", ""), sandbox.file("f" + n + "_1.zip"));
        EXPECT_EQ(ReadFile(first), "partial download of the first job") << sameFile;
        EXPECT_EQ(prompt.FixedPrompt::asked, 0);  // no overwrite question
    }
    // A file that is no job's, with a SAMEFILE beyond the three rules: used as it is, bytes kept.
    WriteFile(sandbox.file("kept.zip"), "the user's own file");
    auto core = Core();
    int r = core->AddJobFromUrl("http://a/kept.zip", "");
    ASSERT_GE(r, 0);
    EXPECT_EQ(core->row(r).cells[ColLocalFile], sandbox.file("kept.zip"));
    EXPECT_EQ(ReadFile(sandbox.file("kept.zip")), "the user's own file");
}

TEST_F(JobListCoreTest, QueueStopAndTheActiveLimit) {
    store->WriteProfileInt("MAIN", "TOTALREAD", 3);
    auto core = Core();
    for (int i = 0; i < 5; ++i) core->AddJobFromUrl("gopher://host/f" + std::to_string(i), "");
    for (int i = 0; i < 5; ++i) core->QueueJob(i);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(core->row(i).cells[ColStatus], "Waiting");
    // Stop on a Waiting job: "Stopped" at once, and the row gives up its job when the end arrives.
    core->StopJob(4);
    EXPECT_EQ(core->row(4).cells[ColStatus], "Stopped");
    EXPECT_TRUE(core->HasJob(4));
    core->ProcessMessages();
    EXPECT_FALSE(core->HasJob(4));
    // The first tick starts three jobs in list order; they end at once (unsupported scheme).
    core->OnSchedulerTick();
    EXPECT_NE(HeldJob(*core, 0)->state.load(), JobIdle);
    EXPECT_NE(HeldJob(*core, 2)->state.load(), JobIdle);
    EXPECT_EQ(HeldJob(*core, 3)->state.load(), JobIdle);
    ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->HasJob(0) && !core->HasJob(1) && !core->HasJob(2); },
                        std::chrono::seconds(10)));
    EXPECT_EQ(core->row(0).cells[ColStatus], "Can't support this protocol");
    core->OnSchedulerTick();
    ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->HasJob(3); }, std::chrono::seconds(10)));
}

TEST_F(JobListCoreTest, DeleteAsksFromTheLastSelectedRow) {
    auto core = Core();
    for (const char* n : {"gopher://h/a", "gopher://h/b", "gopher://h/c"}) core->AddJobFromUrl(n, "");
    for (int i = 0; i < 3; ++i) core->Select(i, true);
    prompt.answers = {DeleteAnswer::Yes, DeleteAnswer::Cancel};
    core->OnDelete();
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{"gopher://h/c", "gopher://h/b"}));
    ASSERT_EQ(core->RowCount(), 2);
    EXPECT_EQ(store->GetProfileString("MAIN", "ALLFILE", ""), "gopher://h/a\ngopher://h/b\n");
    EXPECT_FALSE(store->HasKey("gopher://h/c", "URLNAME"));
    prompt.answers = {DeleteAnswer::YesToAll};
    prompt.asked.clear();
    core->Select(0, true);
    core->Select(1, true);
    core->OnDelete();
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(core->RowCount(), 0);
    EXPECT_EQ(store->GetProfileString("MAIN", "ALLFILE", "x"), "");
}

TEST_F(JobListCoreTest, MovingRowsRewritesAllFile) {
    auto core = Core();
    for (const char* n : {"gopher://h/a", "gopher://h/b", "gopher://h/c"}) core->AddJobFromUrl(n, "");
    core->MoveJobRow(0, 2);
    EXPECT_EQ(store->GetProfileString("MAIN", "ALLFILE", ""), "gopher://h/b\ngopher://h/c\ngopher://h/a\n");
    core->MoveJobRow(2, 0);
    core->MoveJobRow(1, 1);
    EXPECT_EQ(store->GetProfileString("MAIN", "ALLFILE", ""), "gopher://h/a\ngopher://h/b\ngopher://h/c\n");
    auto again = Core();
    EXPECT_EQ(again->row(2).cells[ColUrl], "gopher://h/c");
}

TEST_F(JobListCoreTest, AJobKeepsItsIdAcrossMovesRenamesAndRestarts) {
    // A job stored before jobs had ids gets one at the first load, written once.
    store->WriteProfileString("http://h/old.bin", "LOCALFILE", sandbox.file("old.bin"));
    store->WriteProfileString("MAIN", "ALLFILE", "http://h/old.bin");
    std::string oldId;
    {
        auto core = Core();
        oldId = core->row(0).id;
        EXPECT_TRUE(IsJobId(oldId)) << oldId;
        EXPECT_EQ(store->GetProfileString("http://h/old.bin", "JOBID", ""), oldId);
        for (const char* n : {"gopher://h/a", "gopher://h/b"}) ASSERT_GE(core->AddJobFromUrl(n, ""), 0);
        EXPECT_NE(core->row(1).id, core->row(2).id);
        EXPECT_TRUE(IsJobId(core->row(1).id));
        core->MoveJobRow(0, 2);
        EXPECT_EQ(core->FindRowById(oldId), 2);
        EXPECT_EQ(core->Stat(2).id, oldId);
        EXPECT_EQ(core->Stat(2).url, "http://h/old.bin");
        EXPECT_EQ(core->FindRowById("0123456789abcdef"), -1);
        // A rename by Modify keeps the id under the new name.
        JobModifyFields f = ReadJobFields(core->store(), "http://h/old.bin");
        f.url = "http://h/renamed.bin";
        ASSERT_EQ(ModifyNewJob(*core, 2, f), ModifyResult::Done);
        EXPECT_EQ(store->GetProfileString("http://h/renamed.bin", "JOBID", ""), oldId);
    }
    auto again = Core();
    EXPECT_EQ(again->FindRowById(oldId), 2);
    EXPECT_EQ(again->row(2).cells[ColUrl], "http://h/renamed.bin");
}

// A dial-up layer that is there but never connects: Waiting jobs wait for the dial.
class UnconnectedDialUp : public DialUp {
public:
    bool Available() override { return true; }
};

TEST_F(JobListCoreTest, ScheduledStartInThePastQueuesEveryRowOnce) {
    store->WriteProfileInt("MAIN", "TIMEDOWNLOAD", 1);
    store->WriteProfileString("MAIN", "DOWNLOADTIME", "2001-2-3-4-5-6");
    store->WriteProfileInt("MAIN", "USEAUTODIAL", 1);  // nothing starts; only the queueing is seen
    auto core = Core();
    core->SetDialUp(std::make_unique<UnconnectedDialUp>());
    core->SetRecordQueued(true);
    core->AddJobFromUrl("gopher://h/a", "");
    EXPECT_TRUE(core->ScheduledStart().has_value());
    core->OnSchedulerTick();
    EXPECT_EQ(core->row(0).cells[ColStatus], "Waiting");
    EXPECT_FALSE(core->ScheduledStart().has_value());
    // Queued by the schedule, the job is marked as every queued job is.
    EXPECT_EQ(store->GetProfileInt("gopher://h/a", "QUEUED", 0), 1u);
    EXPECT_EQ(core->settings().TIMEDOWNLOAD, 0u);
    EXPECT_EQ(store->GetProfileInt("MAIN", "TIMEDOWNLOAD", 1), 0u);
    EXPECT_EQ(store->GetProfileString("MAIN", "DOWNLOADTIME", ""), "2001-2-3-4-5-6");
    core->StopJob(0);
    core->ProcessMessages();
    // A time that is not six numbers never fires.
    store->WriteProfileInt("MAIN", "TIMEDOWNLOAD", 1);
    store->WriteProfileString("MAIN", "DOWNLOADTIME", "soon");
    core->LoadSettings();
    core->OnSchedulerTick();
    EXPECT_FALSE(core->HasJob(0));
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
        for (int i = 0; i < 3; ++i) core->AddJobFromUrl("gopher://h/" + std::to_string(i), "");
        core->SetRecordQueued(true);
        for (int i = 0; i < 3; ++i) core->QueueJob(i);
        EXPECT_EQ(store->GetProfileInt("gopher://h/2", "QUEUED", 0), 1u);
        core->mutableSettings().TOTALREAD = c.totalRead;
        core->mutableSettings().USEAUTODIAL = c.autoDial;
        if (c.dialUpLayer) core->SetDialUp(std::make_unique<UnconnectedDialUp>());
        int dials = 0;
        core->SetCommandHandler([&](uint32_t id) { dials += id == ID_DIAL; });
        core->OnSchedulerTick();
        int started = 0;
        for (int i = 0; i < 3; ++i) started += HeldJob(*core, i)->state.load() != JobIdle;
        EXPECT_EQ(started, c.started) << c.totalRead << " " << c.autoDial;
        core->OnStopAll();
        ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->AnyJob(); }, std::chrono::seconds(10)));
        EXPECT_EQ(dials, c.dialUpLayer ? 1 : 0);
        store->DeleteKey("MAIN", "ALLFILE");
        store->DeleteKey("gopher://h/2", "QUEUED");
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
    core->AddJobFromUrl("gopher://h/running", "");
    core->QueueJob(0);
    file* job = HeldJob(*core, 0);
    ASSERT_NE(job, nullptr);
    job->state = JobDownloading;  // as a running job's coordinator leaves it
    job->SetLength(1000000);
    job->downloaded = 250000;
    job->costTime = 50;
    job->workerCount = 4;
    job->connections = 3;
    core->OnSchedulerTick();
    const auto& c = core->row(0).cells;
    EXPECT_EQ(c[ColDownload], "250000");
    EXPECT_EQ(c[ColProgress], "25.0%");
    EXPECT_EQ(c[ColBps], "5000");
    EXPECT_EQ(c[ColEstimated], "00:02:30");
    EXPECT_EQ(c[ColTotalTime], "00:00:50");
    EXPECT_EQ(c[ColThreads], "4");
    EXPECT_EQ(c[ColConnections], "3");
    EXPECT_EQ(job->costTime.load(), 51u);
    // No seconds counted yet: no new rate or estimate; unknown length: no progress.
    job->costTime = 0;
    job->SetLength(-1);
    job->downloaded = 999;
    core->OnSchedulerTick();
    EXPECT_EQ(c[ColBps], "5000");
    EXPECT_EQ(c[ColProgress], "25.0%");
    EXPECT_EQ(c[ColDownload], "999");
    job->state = JobEnded;
    core->StopJob(0);
    job->state = JobIdle;
    core->StopJob(0);
    core->ProcessMessages();
    EXPECT_FALSE(core->HasJob(0));
}

}  // namespace
}  // namespace qb::test
