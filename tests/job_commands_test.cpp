/*
 * Checks the commands that edit a job list and its bookmarks, judging them by what ends up in the
 * profile store as well as by the live objects. A job's settings sit in a section named by its
 * URL, and ALLFILE in MAIN holds those names in row order, so renaming a job has to move a section
 * and replace one line in place. Tests add jobs through a list from Core, change them by id, then
 * read the store back or build another list on it to stand for a restart.
 */
#include "fixture.h"

#include "engine/engine.h"
#include "engine/bookmarks.h"
#include "engine/internal/job.h"
#include "engine/job_cells.h"
#include "engine/job_list_core.h"
#include "engine/job_modify.h"
#include "engine/prompt.h"
#include "resources/string_table.h"

namespace qb::test {
namespace {

class JobCommandsTest : public FixtureTest {
protected:
    void SetUp() override {
        // Written before a list exists, since Core initializes its list from this store. With
        // ONLYADD at 1 an added job is left unstarted and can still be modified; the test of a
        // queued job sets it to 0.
        store->WriteProfileString("MAIN", main_key::PATH, sandbox.path() + "/");
        store->WriteProfileInt("MAIN", main_key::ONLYADD, 1);
    }
    // Each call builds a separate list over the same store, so a second call shows what survives a
    // restart: only what was written to the store carries over.
    std::unique_ptr<JobListCore> Core() {
        auto c = engine::NewJobList(*store, prompt, sound, false);
        c->Initialize(false);
        return c;
    }
    std::vector<std::string> AllFile() { return SplitLines(store->GetProfileString("MAIN", main_key::ALLFILE, "")); }
    // A final line feed adds no empty entry, but an empty line in between is kept: "a\n\nb\n"
    // gives "a", "" and "b".
    static std::vector<std::string> SplitLines(const std::string& s) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < s.size()) {
            size_t lf = s.find('\n', at);
            if (lf == std::string::npos) lf = s.size();
            out.push_back(s.substr(at, lf - at));
            at = lf + 1;
        }
        return out;
    }
    // Members rather than locals of Core, so they outlive the lists a test body holds.
    FixedPrompt prompt;
    SilentSound sound;
};

TEST_F(JobCommandsTest, ModifyOfAStartedJobKeepsItsRowAndBlocks) {
    auto core = Core();
    for (const char* u : {"http://h/a.zip", "http://h/b.zip", "http://h/c.zip"}) ASSERT_TRUE(core->AddJobFromUrl(u, ""));
    const std::string name = "http://h/b.zip", local = store->GetProfileString(name, job_key::LOCALFILE, "");
    // Half of a 5000-byte file, with the trailer that says which 1 KiB blocks are there.
    const std::string bytes = std::string(2048, 'x') + std::string(2952, '\0') + "11000";
    // 5000 bytes take five blocks of 1 KiB, the last one 904 bytes long, hence five marks. The two
    // that are set stand for 2 * 1024 = 2048 bytes, the count the reloaded job must report at the
    // end.
    WriteFile(local, bytes);
    store->WriteProfileInt64(name, job_key::LENGTH, 5000);
    store->WriteProfileInt(name, job_key::ISCONTINUE, 1);
    store->WriteProfileString(name, job_key::ETAG, "\"e1\"");
    // The first list was built before the progress was written, so a new one is needed to load the
    // job as started.
    core = Core();
    ASSERT_TRUE(JobHasStarted(*store, name));
    const JobId id = core->StatAt(1).id;
    EXPECT_EQ(ModifyStartedJob(*core, id, 7, 9), ModifyResult::Done);
    EXPECT_EQ(core->Stat(id)->statusText, LoadString(IDS_READY));
    EXPECT_EQ(core->Stat(id)->order, 1);
    EXPECT_EQ(store->GetProfileInt(name, job_key::THREADSIZE, 0), 7u);
    EXPECT_EQ(store->GetProfileInt(name, job_key::MAXNUM, 0), 9u);
    EXPECT_EQ(store->GetProfileInt64(name, job_key::LENGTH, 0), 5000);
    EXPECT_EQ(store->GetProfileString(name, job_key::ETAG, ""), "\"e1\"");
    EXPECT_EQ(ReadFile(local), bytes);
    EXPECT_EQ(AllFile(), (std::vector<std::string>{"http://h/a.zip", name, "http://h/c.zip"}));
    file reloaded(core.get());
    // Loading the job again from the store and its file proves that the change of settings left
    // the progress usable.
    EXPECT_EQ(reloaded.LoadJob(name), 2);
    EXPECT_EQ(reloaded.downloaded.load(), 2048);
}

TEST_F(JobCommandsTest, ModifyOfANewJobRenamesItInPlace) {
    auto core = Core();
    for (const char* u : {"http://h/a.zip", "http://h/b.zip", "http://h/c.zip"}) ASSERT_TRUE(core->AddJobFromUrl(u, ""));
    const JobId id = core->StatAt(1).id;
    // Unlike the settings below, this belongs to the job's past run and must not follow it to the
    // new name.
    store->WriteProfileInt("http://h/b.zip", job_key::COSTTIME, 77);
    // The job's own limit and digest, and the -o mark, are the user's: a rename keeps them.
    store->Put("http://h/b.zip", job_key::LIMITRATE, int64_t{4096});
    store->Put("http://h/b.zip", job_key::CHECKSUM, std::string("sha256=") + std::string(64, 'a'));
    store->Put("http://h/b.zip", job_key::GIVENFILE, 1);
    store->Put("http://h/b.zip", job_key::RETRY, int64_t{0});
    JobRecord f = ReadJobRecord(*store, "http://h/b.zip");
    EXPECT_EQ(f.URLNAME, "http://h/b.zip");

    // Another job's name, its scheme and host in any letter case, is refused and changes nothing.
    f.URLNAME = "HTTP://H/c.zip";
    EXPECT_EQ(ModifyNewJob(*core, id, f), ModifyResult::SameName);
    f.URLNAME = "http://h/new.zip";
    f.LOCALFILE.clear();
    // An empty local file name stops the change before the rename, although the new URL by itself
    // is free.
    EXPECT_EQ(ModifyNewJob(*core, id, f), ModifyResult::Unchanged);
    EXPECT_EQ(core->Stat(id)->url, "http://h/b.zip");

    f.LOCALFILE = sandbox.file("elsewhere.zip");
    f.COMMENT = "moved";
    f.MAXNUM = 3;
    EXPECT_EQ(ModifyNewJob(*core, id, f), ModifyResult::Done);
    EXPECT_EQ(AllFile(), (std::vector<std::string>{"http://h/a.zip", "http://h/new.zip", "http://h/c.zip"}));
    EXPECT_FALSE(store->HasKey("http://h/b.zip", job_key::URLNAME));
    EXPECT_EQ(store->GetProfileString("http://h/new.zip", job_key::LOCALFILE, ""), f.LOCALFILE);
    EXPECT_EQ(store->GetProfileInt("http://h/new.zip", job_key::MAXNUM, 0), 3u);
    EXPECT_FALSE(store->HasKey("http://h/new.zip", job_key::COSTTIME));  // read back with its default
    EXPECT_EQ(store->GetProfileInt64("http://h/new.zip", job_key::LIMITRATE, -1), 4096);
    EXPECT_EQ(store->GetProfileString("http://h/new.zip", job_key::CHECKSUM, ""), "sha256=" + std::string(64, 'a'));
    EXPECT_EQ(store->GetProfileInt("http://h/new.zip", job_key::GIVENFILE, 0), 1u);
    // Zero is a stored choice here; reading with a default of -1 tells it from a key the rename
    // lost.
    EXPECT_EQ(store->GetProfileInt64("http://h/new.zip", job_key::RETRY, -1), 0);
    EXPECT_FALSE(store->HasKey("http://h/new.zip", job_key::MAXREDIRECT));
    EXPECT_FALSE(FileExists(f.LOCALFILE));                        // the file is made when the job starts
    const JobStat moved = *core->Stat(id);
    EXPECT_EQ(moved.url, "http://h/new.zip");
    EXPECT_EQ(FormatJobCell(moved, ColComment), "moved");
    EXPECT_EQ(FormatJobCell(moved, ColLocalFile), f.LOCALFILE);

    // The job's own name in another letter case is no other job.
    f.URLNAME = "http://h/NEW.zip";
    EXPECT_EQ(ModifyNewJob(*core, id, f), ModifyResult::Done);
    EXPECT_EQ(AllFile()[1], "http://h/NEW.zip");
    // The renamed job keeps its id through a restart, in its place.
    auto again = Core();
    EXPECT_EQ(again->StatAt(1).url, "http://h/NEW.zip");
    EXPECT_EQ(again->StatAt(1).id, id);
    EXPECT_EQ(store->GetProfileString("http://h/NEW.zip", job_key::URLNAME, ""), "http://h/NEW.zip");
}

TEST_F(JobCommandsTest, ModifyRefusesAQueuedJob) {
    // Overrides SetUp before the list is built, so that the added job is queued instead of left
    // waiting for a start.
    store->WriteProfileInt("MAIN", main_key::ONLYADD, 0);
    auto core = Core();
    const JobId id = core->AddJobFromUrl("http://127.0.0.1:9/a.zip", "");
    ASSERT_TRUE(core->HasJob(id));
    EXPECT_EQ(ModifyStartedJob(*core, id, 1, 1), ModifyResult::NotModifiable);
    // An id that no job has gets the same answer as a queued job, so callers can't tell the two
    // apart by the result.
    EXPECT_EQ(ModifyStartedJob(*core, JobId("0123456789abcdef"), 1, 1), ModifyResult::NotModifiable);
    EXPECT_EQ(ModifyNewJob(*core, id, ReadJobRecord(*store, "http://127.0.0.1:9/a.zip")), ModifyResult::NotModifiable);
    core->OnStopAll();
}

TEST_F(JobCommandsTest, BookmarksSurviveARestartAndFollowTheirLists) {
    {
        Bookmarks b;
        b.Load(*store);
        EXPECT_TRUE(b.MenuNames().empty());
        // Names run from name0 to name16, one more than the menu shows, so the last entry tests
        // that the menu's limit does not cut what is stored.
        for (int i = 0; i < 17; ++i) ASSERT_TRUE(b.Append("name" + std::to_string(i), "http://h/" + std::to_string(i)));
        // Names are kept one to a line, so a line feed inside one would shift the names after it
        // away from their URLs.
        EXPECT_FALSE(b.Append("two\nlines", "http://h/x"));
        ASSERT_TRUE(b.Save(*store));
    }
    ReopenStore();
    Bookmarks b;
    b.Load(*store);
    std::vector<std::string> menu = b.MenuNames();
    ASSERT_EQ(menu.size(), Bookmarks::kMenuItems);
    EXPECT_EQ(menu[15], "name15");
    std::string url;
    EXPECT_TRUE(b.UrlAt(2, url));
    EXPECT_EQ(url, "http://h/2");
    EXPECT_TRUE(b.UrlAt(16, url));  // stored beyond the menu, still there for the editor
    EXPECT_FALSE(b.UrlAt(17, url));
    EXPECT_TRUE(b.namesText().ends_with("name16\n"));

    // Lists of different lengths written by something else: the editor pairs them by position.
    b.SetTexts("one\ntwo\nthree", "http://h/1\n");
    std::vector<std::string> names, urls;
    b.Entries(names, urls);
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://h/1", "", ""}));
    // Names have three lines and URLs only one, so Append must fill the URL list up to three
    // before adding. Otherwise the new URL would land at position 1, beside "two", instead of at 3
    // beside "four". It also has to end the unfinished line "three" first.
    ASSERT_TRUE(b.Append("four", "http://h/4"));
    EXPECT_EQ(b.namesText(), "one\ntwo\nthree\nfour\n");
    EXPECT_TRUE(b.UrlAt(3, url));
    EXPECT_EQ(url, "http://h/4");
}

}  // namespace
}  // namespace qb::test
