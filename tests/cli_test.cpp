#include "engine/settings.h"
#include "fixture.h"
#include "quillaby_version.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engine/settings.h"

namespace qb::test {
namespace {

class CliTest : public FixtureTest {
protected:
    void SetUp() override {
        store.reset();  // the CLI is the only writer in these tests
        ASSERT_EQ(Cli({"set", "PATH", sandbox.path() + "/dl/"}).status, 0);
        ::mkdir((sandbox.path() + "/dl").c_str(), 0700);
        ASSERT_EQ(Cli({"set", "ONLYADD", "1"}).status, 0);
    }
    CliResult Cli(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--profile", profileDir()});
        return RunCli(args, input);
    }
};

TEST_F(CliTest, AddListAndDelete) {
    auto r = Cli({"add", "http://u:pw@example.invalid/dir/a.zip", "--comment", "first"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(Cli({"add", "http://example.invalid/dir/"}).out, "2\n");
    r = Cli({"list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"URL\": \"http://u@example.invalid/dir/a.zip\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Status\": \"Ready\""), std::string::npos);
    EXPECT_NE(r.out.find("\"Local file\": \"" + sandbox.path() + "/dl/noname.html\""), std::string::npos);
    EXPECT_NE(r.out.find("\"Comment\": \"first\""), std::string::npos);
    // Numbers are JSON numbers; a figure not known yet is null.
    EXPECT_NE(r.out.find("\"Total\": 0, \"Download\": 0, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Bps\": null, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Threads\": null, \"Connections\": null, "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("pw"), std::string::npos);
    r = Cli({"list"});
    EXPECT_NE(r.out.find("Estimated time"), std::string::npos);
    // Adding a known URL again changes nothing.
    r = Cli({"add", "HTTP://u:other@EXAMPLE.invalid/dir/a.zip"});
    EXPECT_EQ(r.status, 2);
    // Not on a terminal, delete needs --yes.
    EXPECT_EQ(Cli({"delete", "1"}).status, 2);
    r = Cli({"delete", "http://u:pw@example.invalid/dir/a.zip", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"list", "--json"});
    EXPECT_EQ(r.out.find("a.zip"), std::string::npos);
    EXPECT_EQ(Cli({"delete", "5", "--yes"}).status, 2);
    // The store holds no password in clear.
    std::string raw = ReadFile(profileDir() + "/profile.db") + ReadFile(profileDir() + "/profile.db-wal");
    EXPECT_EQ(raw.find(":pw@"), std::string::npos);
}

TEST_F(CliTest, ShowWithoutAKeyListsEverySettingWithPasswordsMasked) {
    ASSERT_EQ(Cli({"set", "HTTPFILEPASS", "hunter2"}).status, 0);
    ASSERT_EQ(Cli({"set", "SURFIX", "ZIP\\nHTML"}).status, 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show"}, {"show", "--all"}}) {
        auto r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\nTHREADNUM=30\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nSURFIX=ZIP\\nHTML\\n\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nHTTPFILEPASS=*******\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
        EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), AllSettings().size());
    }
    auto r = Cli({"show", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_NE(r.out.find("\"THREADNUM\": 30,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"SURFIX\": \"ZIP\\nHTML\\n\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"HTTPFILEPASS\": \"*******\""), std::string::npos) << r.out;
    EXPECT_NE(Cli({"show", "--reveal"}).out.find("HTTPFILEPASS=hunter2\n"), std::string::npos);
}

TEST_F(CliTest, HelpAndVersion) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"help"}}) {
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* command : {"add URL", "list", "delete", "show", "set KEY", "start", "stop", "run", "get URL"})
            EXPECT_NE(r.out.find(std::string("\n  ") + command), std::string::npos) << command;
        EXPECT_NE(r.out.find("exit status: 0"), std::string::npos) << r.out;
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"help", "get"}, {"get", "--help"}}) {
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("quillaby-cli [--profile DIR] get URL [-o FILE]"), 0u) << r.out;
        EXPECT_EQ(r.out.find("  list"), std::string::npos) << r.out;
    }
    EXPECT_EQ(RunCli({"help", "nosuch"}).status, 2);
    auto r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("quillaby-cli ") + QUILLABY_VERSION + "\n");
}

TEST_F(CliTest, ExistingFileRules) {
    WriteFile(sandbox.path() + "/dl/b.zip", "old");
    // SAMEFILE 2 (the default) picks a free name and reserves it.
    ASSERT_EQ(Cli({"add", "http://example.invalid/b.zip"}).status, 0);
    EXPECT_TRUE(FileExists(sandbox.path() + "/dl/b_1.zip"));
    ASSERT_EQ(Cli({"set", "SAMEFILE", "0"}).status, 0);
    EXPECT_EQ(Cli({"add", "http://example.invalid/x/b.zip", "--keep"}).status, 2);
    EXPECT_EQ(ReadFile(sandbox.path() + "/dl/b.zip"), "old");
    EXPECT_EQ(Cli({"add", "http://example.invalid/x/b.zip", "--replace"}).status, 0);
    EXPECT_EQ(ReadFile(sandbox.path() + "/dl/b.zip"), "");
    ASSERT_EQ(Cli({"set", "SAMEFILE", "1"}).status, 0);
    WriteFile(sandbox.path() + "/dl/c.zip", "old");
    EXPECT_EQ(Cli({"add", "http://example.invalid/y/c.zip"}).status, 2);
    // b.zip is now the job x/b.zip's file: renamed, not cancelled.
    EXPECT_EQ(Cli({"add", "http://example.invalid/y/b.zip"}).status, 0);
    EXPECT_TRUE(FileExists(sandbox.path() + "/dl/b_2.zip"));
}

TEST_F(CliTest, TextsThatAreNoUrlAreRefusedBeforeAnythingIsStored) {
    for (const std::string url : {"main", "MAIN", "Tip", "a\nb", "http://h/a\nb", "http://h/a\rb", "noscheme/file",
                                  "http://", "http://h:99999/f", "ftp://h:x/f", "https://[::1/f"}) {
        for (const char* command : {"add", "get"}) {
            auto r = Cli({command, url});
            EXPECT_EQ(r.status, 2) << command << " " << url;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find("Error in URL formation"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(Cli({"list", "--json"}).out, "[]\n");
    EXPECT_EQ(Cli({"show", "PATH"}).out, sandbox.path() + "/dl/\n");
    auto r = Cli({"add", "gopher://h/f"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CliTest, ASecondJobOfTheSameFileNameGetsItsOwnFile) {
    const std::string dl = sandbox.path() + "/dl/";
    ASSERT_EQ(Cli({"set", "SAMEFILE", "0"}).status, 0);
    ASSERT_EQ(Cli({"add", "http://a.invalid/same.zip"}).status, 0);
    WriteFile(dl + "same.zip", "first job's bytes");
    // No question, whatever the answer flags say: the file is another job's.
    auto r = Cli({"add", "http://b.invalid/same.zip", "--replace"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Cli({"list", "--json"}).out.find("\"Local file\": \"" + dl + "same_1.zip\""), std::string::npos);
    // get -o naming that file, through another spelling of its path: a new name too.
    r = Cli({"get", "gopher://h/x", "-o", dl + ".//same.zip"});
    EXPECT_EQ(r.status, 7);  // no such scheme
    const std::string list = Cli({"list", "--json"}).out;
    EXPECT_NE(list.find("same_2.zip\""), std::string::npos) << list;
    EXPECT_EQ(ReadFile(dl + "same.zip"), "first job's bytes");
}

TEST_F(CliTest, ShowAndSetFollowTheSettingsTable) {
    struct Case { std::vector<std::string> args; int status; std::string out; };
    const Case cases[] = {
        {{"show", "THREADNUM"}, 0, "30\n"},
        {{"show", "threadnum"}, 0, "30\n"},
        {{"show", "AGENT"}, 0, "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)\n"},
        {{"show", "FRONTCOLOR"}, 0, "0x000000FF\n"},
        {{"show", "COL3"}, 0, "80\n"},
        {{"show", "HTTPPASS"}, 0, "****\n"},
        {{"show", "HTTPPASS", "--reveal"}, 0, "KOBE\n"},
        {{"show", "NOSUCHKEY"}, 2, ""},
        {{"show", "THREADNUM", "PATH"}, 2, ""},
        {{"set", "THREADNUM", "12"}, 0, ""},
        {{"show", "THREADNUM"}, 0, "12\n"},
        {{"set", "THREADNUM", "twelve"}, 2, ""},
        {{"set", "THREADNUM", "99999999999"}, 2, ""},
        {{"set", "THREADNUM", "-1"}, 2, "from 1 to 1000"},
        {{"set", "THREADNUM", "1001"}, 2, "from 1 to 1000"},
        {{"set", "READOUT", "0"}, 2, "READOUT must be a whole number from 1 to 4294967295"},
        {{"set", "TOTALREAD", "10000"}, 0, ""},
        {{"show", "THREADNUM"}, 0, "12\n"},
        {{"set", "DELETE", "7"}, 0, ""},
        {{"show", "DELETE"}, 0, "1\n"},
        {{"set", "DOWNLOADTIME", "2030-1-2-3-4-5"}, 0, ""},
        {{"set", "DOWNLOADTIME", "tomorrow"}, 2, ""},
        {{"show", "DOWNLOADTIME"}, 0, "2030-1-2-3-4-5\n"},
        {{"set", "SURFIX", "zip\\nmp3"}, 0, ""},
        {{"show", "SURFIX"}, 0, "zip\nmp3\n"},
        {{"set", "WINDOWX", "-20"}, 0, ""},
        {{"set", "NOSUCHKEY", "1"}, 2, ""},
        {{"set", "AGENT"}, 2, ""},
        {{"frobnicate"}, 2, ""},
    };
    for (const auto& c : cases) {
        auto r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << r.err;
        if (c.status == 0 && c.args[0] == "show") {
            EXPECT_EQ(r.out, c.out) << c.args[1];
        }
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;  // the range, where one is refused
        }
    }
}

TEST_F(CliTest, ALockFileThatCannotBeOpenedSaysWhyAndIsNoOtherProcess) {
    ASSERT_EQ(::mkdir((profileDir() + "/runner.lock").c_str(), 0700), 0);
    for (std::vector<std::string> args : {std::vector<std::string>{"run"}, {"start", "--all"}, {"add", "http://h.invalid/a"}}) {
        auto r = Cli(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find(profileDir() + "/runner.lock: Is a directory"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("in use"), std::string::npos) << r.err;
    }
}

TEST_F(CliTest, AnUnreadableProfileIsOneClearError) {
    Sandbox other;
    WriteFile(other.file("profile.db"), std::string(8192, 'z'));
    auto r = RunCli({"--profile", other.path(), "list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("profile"), std::string::npos) << r.err;
}

TEST_F(CliTest, ADamagedStoreIsRefusedUntilTheUserAgreesToKeepItAside) {
    Sandbox other;
    const std::string db = other.file("profile.db");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT);", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    const std::string bytes = ReadFile(db);
    const std::string dl = other.file("dl");
    ::mkdir(dl.c_str(), 0700);
    for (const auto& args : std::vector<std::vector<std::string>>{{"add", "http://example.invalid/a.zip"}, {"show", "PATH"}, {"list"}}) {
        std::vector<std::string> full = {"--profile", other.path()};
        full.insert(full.end(), args.begin(), args.end());
        auto r = RunCli(full);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find(db + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--reset-profile"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(db), bytes);
    // start holds the runner's lock on the profile before it opens the store.
    auto r = RunCli({"--profile", other.path(), "--reset-profile", "start", "--all"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(db + ".damaged-"), std::string::npos) << r.err;
    std::vector<std::string> kept;
    auto keptAside = [&] {
        kept.clear();
        for (const auto& e : std::filesystem::directory_iterator(other.path()))
            if (e.path().filename().string().rfind("profile.db.damaged-", 0) == 0) kept.push_back(e.path().string());
        return kept.size();
    };
    ASSERT_EQ(keptAside(), 1u);
    EXPECT_EQ(ReadFile(kept[0]), bytes);
    // The fresh store works; the option changes nothing once the store is sound.
    ASSERT_EQ(RunCli({"--profile", other.path(), "--reset-profile", "set", "PATH", dl + "/"}).status, 0);
    r = RunCli({"--profile", other.path(), "--reset-profile", "add", "http://example.invalid/a.zip"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    r = RunCli({"--profile", other.path(), "list", "--json"});
    EXPECT_NE(r.out.find("a.zip"), std::string::npos) << r.out;
    EXPECT_EQ(keptAside(), 1u);
}

}  // namespace
}  // namespace qb::test
