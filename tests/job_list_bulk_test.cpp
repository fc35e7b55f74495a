// Commands over many jobs at once: the store holds exactly what the list shows afterwards, ALLFILE
// in the list's order, and a process killed in the middle of one leaves all of it or none.
#include <signal.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "fixture.h"

#include "engine/engine.h"
#include "engine/job_list_core.h"
#include "engine/job_record.h"
#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"

namespace qb::test {
namespace {

class ManyJobsTest : public FixtureTest {
protected:
    void SetUp() override {
        store->WriteProfileString(kMainSection, main_key::PATH, sandbox.path() + "/");
        store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
        core = engine::NewJobList(*store, prompt, sound, false);
        core->Initialize(false);
    }
    void TearDown() override {
        core->OnStopAll();
        core->ProcessMessages();
    }
    // Jobs http://127.0.0.1:9/jN.bin for N in [0, n), added in one operation.
    std::vector<JobId> Add(int n) {
        std::vector<std::pair<std::string, std::string>> items;
        for (int i = 0; i < n; ++i) items.emplace_back("http://127.0.0.1:9/j" + std::to_string(i) + ".bin", "");
        auto ids = core->AddJobsFromUrls(items, false);
        EXPECT_TRUE(ids);
        return ids ? *ids : std::vector<JobId>{};
    }
    static std::string Name(int i) { return "http://127.0.0.1:9/j" + std::to_string(i) + ".bin"; }
    // The list as the store holds it, and the list as the core shows it.
    std::vector<std::string> StoredList() { return SplitLineList(store->Get(kMainSection, main_key::ALLFILE)); }
    std::vector<std::string> ShownList() {
        std::vector<std::string> out;
        for (const JobStat& st : core->Snapshot()) out.push_back(st.url);
        return out;
    }
    std::set<std::string> StoredSections() {
        std::set<std::string> out;
        for (const auto& [section, key] : store->AllKeys())
            if (section != kMainSection) out.insert(section);
        return out;
    }
    // The store and the core agree: ALLFILE is the shown list, every listed job has its section
    // and no other section is left, and each job's place is its order.
    void ExpectConsistent() {
        const auto shown = ShownList();
        EXPECT_EQ(StoredList(), shown);
        EXPECT_EQ(StoredSections(), std::set<std::string>(shown.begin(), shown.end()));
        for (int r = 0; r < core->JobCount(); ++r) EXPECT_EQ(core->OrderOf(core->StatAt(r).id), r);
    }

    FixedPrompt prompt{true};
    SilentSound sound;
    std::unique_ptr<JobListCore> core;
};

// Counts what the view is told.
struct Told : JobListObserver {
    int removed = 0, moved = 0, reordering = 0, reordered = 0;
    void JobRemoved(int, const JobId&) override { ++removed; }
    void JobMoved(int, int) override { ++moved; }
    void JobsReordering() override { ++reordering; }
    void JobsReordered() override { ++reordered; }
};

TEST_F(ManyJobsTest, DeletingManyLeavesExactlyTheRestInOrderAndTellsTheViewOnce) {
    const auto ids = Add(12);
    core->QueueJob(ids[7]);  // held: not deleted, and it ends nothing
    Told told;
    core->SetObserver(&told);
    const auto deleted = core->DeleteJobs({ids[10], ids[1], ids[7], ids[4], JobId("0123456789abcdef"), ids[1], ids[11]});
    core->SetObserver(nullptr);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, 4u);
    EXPECT_EQ(ShownList(), (std::vector<std::string>{Name(0), Name(2), Name(3), Name(5), Name(6), Name(7), Name(8), Name(9)}));
    EXPECT_TRUE(core->HasJob(ids[7]));
    ExpectConsistent();
    EXPECT_EQ(told.removed, 0);
    EXPECT_EQ(told.reordering, 1);
    EXPECT_EQ(told.reordered, 1);
    // Nothing to delete changes nothing and tells nothing.
    core->SetObserver(&told);
    EXPECT_EQ(core->DeleteJobs({ids[7], ids[1]}), std::optional<size_t>(0));
    core->SetObserver(nullptr);
    EXPECT_EQ(told.reordering, 1);
    ExpectConsistent();
    // The rest still adds and deletes one by one.
    EXPECT_TRUE(core->AddJobFromUrl(Name(1), ""));
    EXPECT_TRUE(core->DeleteJob(ids[0]));
    ExpectConsistent();
}

TEST_F(ManyJobsTest, MovingManyKeepsTheirOrderAndStoresTheListOnce) {
    const auto ids = Add(8);
    struct Case {
        std::vector<int> moved;
        int to;
        std::vector<int> after;
    };
    // Each case starts from the order the one before left.
    const std::vector<Case> cases = {
        {{6, 1, 3}, 0, {1, 3, 6, 0, 2, 4, 5, 7}},
        {{1, 7}, 3, {3, 6, 0, 1, 7, 2, 4, 5}},
        {{3, 5}, 99, {6, 0, 1, 7, 2, 4, 3, 5}},  // past the end: at the end
        {{0}, -4, {0, 6, 1, 7, 2, 4, 3, 5}},
        {{6, 1, 7, 2, 4, 3, 5, 0}, 0, {0, 6, 1, 7, 2, 4, 3, 5}},  // all of them: as they were
    };
    for (const Case& c : cases) {
        std::vector<JobId> moving;
        for (int i : c.moved) moving.push_back(ids[static_cast<size_t>(i)]);
        Told told;
        core->SetObserver(&told);
        core->MoveJobs(moving, c.to);
        core->SetObserver(nullptr);
        std::vector<std::string> want;
        for (int i : c.after) want.push_back(Name(i));
        EXPECT_EQ(ShownList(), want) << "moved to " << c.to;
        EXPECT_EQ(told.moved, 0);
        ExpectConsistent();
    }
}

TEST_F(ManyJobsTest, QueueingAndStoppingManyWritesEveryMarkTogether) {
    core->SetRecordQueued(true);
    const auto ids = Add(40);
    std::vector<JobId> some(ids.begin() + 5, ids.begin() + 35);
    ASSERT_TRUE(core->QueueJobs(some));
    for (size_t i = 0; i < ids.size(); ++i) {
        const bool in = i >= 5 && i < 35;
        EXPECT_EQ(core->HasJob(ids[i]), in) << i;
        EXPECT_EQ(store->HasKey(Name(static_cast<int>(i)), job_key::QUEUED), in) << i;
        EXPECT_EQ(core->Stat(ids[i])->queued, in) << i;
    }
    core->StopJobs(some);
    core->ProcessMessages();
    for (const JobId& id : some) EXPECT_EQ(core->Status(id), JobStatus::Stopped);
    ASSERT_TRUE(core->SetQueuedMany(some, false));
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_FALSE(store->HasKey(Name(static_cast<int>(i)), job_key::QUEUED)) << i;
    ExpectConsistent();
}

TEST_F(ManyJobsTest, MessagesAndTheTickWaitForADeletionInTwoHalves) {
    const auto ids = Add(300);
    JobListCore::Deletion d = core->PrepareDeletion(std::vector<JobId>(ids.begin(), ids.begin() + 250));
    ASSERT_EQ(d.ids.size(), 250u);
    // Meanwhile a job is added: it is listed after the ones that stay, whatever the deletion does.
    const JobId late = core->AddJobFromUrl("http://127.0.0.1:9/late.bin", "");
    ASSERT_TRUE(late);
    EXPECT_EQ(core->ProcessMessages(), 0);
    size_t reports = 0, last = 0;
    std::thread storing([&] {
        core->StoreDeletion(d, [&](size_t done, size_t total) {
            ++reports;
            last = done;
            EXPECT_EQ(total, 250u);
        });
    });
    storing.join();
    EXPECT_TRUE(d.stored);
    EXPECT_GE(reports, 2u);
    EXPECT_EQ(last, 250u);
    core->FinishDeletion(d);
    ASSERT_EQ(core->JobCount(), 51);
    EXPECT_EQ(core->StatAt(50).id, late);
    ExpectConsistent();
}

TEST_F(ManyJobsTest, AnAddKnowsTheFilesOfTheListAsTheyChange) {
    // Two URLs of one file name in separate adds: the second gets a name of its own.
    const JobId a = core->AddJobFromUrl("http://127.0.0.1:9/a/same.bin", "");
    const JobId b = core->AddJobFromUrl("http://127.0.0.1:9/b/same.bin", "");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(core->Stat(a)->localFile, sandbox.path() + "/same.bin");
    EXPECT_NE(core->Stat(b)->localFile, core->Stat(a)->localFile);
    // Once the first job is gone (its empty file too), its file is free again for a new job.
    ASSERT_EQ(core->DeleteJobs({a}), std::optional<size_t>(1));
    ::unlink((sandbox.path() + "/same.bin").c_str());
    const JobId c = core->AddJobFromUrl("http://127.0.0.1:9/c/same.bin", "");
    ASSERT_TRUE(c);
    EXPECT_EQ(core->Stat(c)->localFile, sandbox.path() + "/same.bin");
}

TEST_F(ManyJobsTest, ASectionReadTogetherStillReadsTheOthers) {
    store->WriteProfileString("http://h/one", job_key::COMMENT, "first");
    store->WriteProfileString("http://h/two", job_key::COMMENT, "second");
    store->ReadSectionTogether("HTTP://H/ONE", [&] {
        EXPECT_EQ(store->Get("http://h/one", job_key::COMMENT), "first");
        EXPECT_EQ(store->Get("http://h/two", job_key::COMMENT), "second");
        EXPECT_FALSE(store->HasKey("http://h/one", job_key::LENGTH));
        EXPECT_EQ(store->Get("http://h/none", job_key::COMMENT), "");
    });
}

// The size of a file; 0 when there is none.
off_t SizeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// quillaby-cli delete of thousands of jobs killed while it writes: trial k kills it once the
// store's log has grown by k * 128 KiB (the transaction's pages, then its commit), or lets it end
// when it writes less. The store then lists every job with its section, or none and no section.
TEST_F(ManyJobsTest, ABulkDeleteKilledInTheMiddleLeavesAllOrNone) {
    constexpr int kJobs = 4000;
    std::vector<std::string> rows;
    for (int i = 1; i <= kJobs; ++i) rows.push_back(std::to_string(i));
    int killed = 0;
    for (int trial = 0; trial < 8; ++trial) {
        Sandbox box;
        const std::string dir = box.file("profile");
        {
            auto s = ProfileStore::Open(dir);
            ASSERT_TRUE(s);
            std::string all;
            ASSERT_TRUE(s->WriteTogether([&] {
                for (int i = 0; i < kJobs; ++i) {
                    s->Put(Name(i), job_key::URLNAME, Name(i));
                    s->Put(Name(i), job_key::JOBID, NewJobId());
                    s->Put(Name(i), job_key::LOCALFILE, box.file("j" + std::to_string(i)));
                    s->Put(Name(i), job_key::COMMENT, std::string(40, 'c'));
                    s->Put(Name(i), job_key::LENGTH, int64_t{12345});
                    all += Name(i) + "\n";
                }
                return s->Put(kMainSection, main_key::ALLFILE, all);
            }));
        }
        const std::string log = dir + "/profile.db-wal";
        const off_t before = SizeOf(log);
        std::vector<std::string> args = {"--profile", dir, "delete", "--yes"};
        args.insert(args.end(), rows.begin(), rows.end());
        BackgroundCli cli(args);
        bool kill = false;
        while (!cli.Exited()) {
            if (SizeOf(log) > before + off_t{trial} * 128 * 1024) {
                kill = true;
                break;
            }
        }
        if (kill) {
            cli.Signal(SIGKILL);
            ++killed;
        }
        cli.Wait();
        auto s = ProfileStore::Open(dir);
        ASSERT_TRUE(s);
        const auto listed = SplitLineList(s->Get(kMainSection, main_key::ALLFILE));
        std::set<std::string> sections;
        for (const auto& [section, key] : s->AllKeys())
            if (section != kMainSection) sections.insert(section);
        EXPECT_TRUE((listed.size() == kJobs && sections.size() == kJobs) || (listed.empty() && sections.empty()))
            << "trial " << trial << (kill ? " killed" : " ended") << ": " << listed.size() << " listed, "
            << sections.size() << " sections";
    }
    EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace qb::test
