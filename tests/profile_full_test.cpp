// A profile whose file system is full: every command that must write the store says so, exits 1,
// prints nothing as done and changes nothing; the store stays sound for when there is room again.
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/job_list_core.h"
#include "fixture.h"
#include "resources/string_table.h"

namespace qb::test {
namespace {

class ProfileFullTest : public FixtureTest {
protected:
    void SetUp() override {
        store.reset();
        ::mkdir(tiny.c_str(), 0700);
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system for the profile needs root";
        ASSERT_EQ(::mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=512k,mode=0700"), 0) << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        sqlite3_close(held);
        if (mounted) ::umount2(tiny.c_str(), MNT_DETACH);
    }

    std::vector<std::string> Cli(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--profile", profile});
        return args;
    }

    // Empties the write-ahead log, so that every later write needs room the file system lacks,
    // then takes the rest of that room. The connection stays open until the room is given back,
    // as a running program's would, so the log and its index are not removed at its close.
    void FillUp() {
        ASSERT_EQ(sqlite3_open((profile + "/profile.db").c_str(), &held), SQLITE_OK);
        sqlite3_exec(held, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
        const std::string block(4096, 'x');
        FILE* f = std::fopen((tiny + "/fill").c_str(), "w");
        ASSERT_NE(f, nullptr);
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }

    std::string IntegrityCheck() const {
        sqlite3* db = nullptr;
        sqlite3_open((profile + "/profile.db").c_str(), &db);
        std::string result;
        sqlite3_exec(db, "PRAGMA integrity_check;", [](void* out, int, char** v, char**) {
            *static_cast<std::string*>(out) = v[0] ? v[0] : "";
            return 0;
        }, &result, nullptr);
        sqlite3_close(db);
        return result;
    }

    const std::string tiny = sandbox.file("tiny");
    const std::string profile = tiny + "/profile";
    const std::string downloads = sandbox.file("dl");
    bool mounted = false;
    sqlite3* held = nullptr;
};

TEST_F(ProfileFullTest, NothingIsReportedDoneThatTheStoreDidNotTake) {
    ::mkdir(downloads.c_str(), 0755);
    ASSERT_EQ(RunCli(Cli({"set", "PATH", downloads})).status, 0);
    ASSERT_EQ(RunCli(Cli({"add", "http://127.0.0.1:9/kept.bin"})).status, 0);
    FillUp();
    const std::string refusal = FormatString(LoadString(IDS_CANT_WRITE_PROFILE), {profile + "/profile.db", std::strerror(ENOSPC)});

    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"add", {"add", "http://127.0.0.1:9/a.bin"}},
        {"batch", {"batch", "http://127.0.0.1:9/f*.bin", "1", "200"}},
        {"add -i", {"add", "-i", "-"}},
        {"delete", {"delete", "1", "--yes"}},
        {"set", {"set", "THREADNUM", "5"}},
        {"get", {"get", "http://127.0.0.1:9/g.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult r = RunCli(Cli(c.args), "http://127.0.0.1:9/i1.bin\nhttp://127.0.0.1:9/i2.bin\n");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
    }
    // No job began a download, and no file of one that was not stored is left.
    EXPECT_FALSE(FileExists(downloads + "/g.bin"));
    EXPECT_FALSE(FileExists(downloads + "/a.bin"));

    // The desktop program's list is told through its prompt and stays as it was.
    {
        auto s = ProfileStore::Open(profile);
        ASSERT_TRUE(s);
        FixedPrompt prompt;
        SilentSound sound;
        JobListCore core(*s, prompt, sound);
        core.Initialize(false);
        ASSERT_EQ(core.JobCount(), 1);
        EXPECT_FALSE(core.AddJobsFromUrls({{"http://127.0.0.1:9/d1.bin", ""}, {"http://127.0.0.1:9/d2.bin", ""}}, true));
        EXPECT_EQ(prompt.lastMessage, refusal);
        EXPECT_EQ(prompt.lastKind, PromptKind::Error);
        EXPECT_EQ(core.JobCount(), 1);
        EXPECT_FALSE(core.DeleteJob(core.StatAt(0).id));
        EXPECT_EQ(core.JobCount(), 1);
    }

    ASSERT_EQ(::unlink((tiny + "/fill").c_str()), 0);
    EXPECT_EQ(IntegrityCheck(), "ok");
    const CliResult list = RunCli(Cli({"list", "--json"}));
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("kept.bin"), std::string::npos) << list.out;
    for (const char* absent : {"a.bin", "f1.bin", "i1.bin", "g.bin", "d1.bin"})
        EXPECT_EQ(list.out.find(absent), std::string::npos) << absent << " in " << list.out;
    // With room again the same commands work.
    EXPECT_EQ(RunCli(Cli({"add", "http://127.0.0.1:9/a.bin"})).out, "2\n");
}

}  // namespace
}  // namespace qb::test
