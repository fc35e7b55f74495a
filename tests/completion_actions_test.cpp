// The actions after a run: their conditions and order, against real downloads from nginx.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/completion_actions.h"
#include "engine/settings.h"
#include "job_runner.h"
#include "platform/program_start.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

// Records what the actions asked for, in order.
class RecordingHost : public CompletionHost {
public:
    void StartScanner(const std::vector<std::string>& argv) override {
        events.push_back("scan");
        scanned = argv;
    }
    bool OpenHtmlLinks(const std::string& url, const std::string& file) override {
        events.push_back("html " + url);
        return true;
    }
    bool HangupCountdown() override {
        events.push_back("hangup-countdown");
        return hangupAnswer;
    }
    bool ShutdownCountdown() override {
        events.push_back("shutdown-countdown");
        return shutdownAnswer;
    }
    bool RequestShutdown() override {
        events.push_back("poweroff");
        return true;
    }
    void PlaySound(const std::string& name) override { events.push_back("sound " + name); }

    std::vector<std::string> events;
    std::vector<std::string> scanned;
    bool hangupAnswer = true;
    bool shutdownAnswer = true;
};

class ConnectedDialUp : public DialUp {
public:
    ConnectedDialUp() { current = "/line/1"; }
    bool Available() override { return true; }
};

class CompletionActionsTest : public FixtureTest {
protected:
    void SetUp() override {
        ::mkdir(sandbox.file("www").c_str(), 0755);
        ::mkdir(sandbox.file("dl").c_str(), 0700);
        for (const char* name : {"page.HTML", "page.htmx", "a.bin", "b.bin"})
            WriteFile(sandbox.file(std::string("www/") + name), std::string("<a href=x>") + name);
        store->WriteProfileInt("MAIN", main_key::RETRY, 0);
        nginx = NginxServer::Start(sandbox);
    }
    // Runs the files (a missing one fails) to their end with the given settings.
    std::vector<std::string> Run(const std::vector<std::string>& files, const std::function<void(DownloadSettings&)>& set,
                                 bool connected = false, bool shutdownAnswer = true) {
        // Each run starts from an empty list and an empty download folder.
        store->DeleteKey("MAIN", main_key::ALLFILE);
        for (auto& f : files) ::unlink(sandbox.file("dl/" + f).c_str());
        JobRunner run(*store, sandbox.file("dl") + "/");
        run.core().ChangeSettingsInMemory([&](DownloadSettings& s) { s.USESOUND = 1; });
        run.core().ChangeSettingsInMemory([&](DownloadSettings& s) { s.DIALTIMEHANGUP = 0; });  // the forced hang-up of the tick is not under test
        run.core().ChangeSettingsInMemory(set);
        if (connected) run.core().SetDialUp(std::make_unique<ConnectedDialUp>());
        RecordingHost host;
        host.shutdownAnswer = shutdownAnswer;
        CompletionActions actions(run.core(), host);
        run.core().SetCompletionActions(&actions);
        // The hang-up is a command posted to the view: it arrives after the actions have run.
        hangups = 0;
        run.core().SetCommandHandler([&](uint32_t id) { hangups += id == ID_HANGUP; });
        for (auto& f : files) run.Add(nginx->url("/files/" + f));
        EXPECT_TRUE(run.RunUntilIdle());
        run.core().ProcessMessages();
        rows.clear();
        for (const JobStat& st : run.core().Snapshot()) rows.push_back(st.url + " " + st.statusText);
        scanned = host.scanned;
        run.core().SetCompletionActions(nullptr);
        return host.events;
    }
    std::unique_ptr<NginxServer> nginx;
    std::vector<std::string> rows;
    std::vector<std::string> scanned;
    int hangups = 0;
};

TEST_F(CompletionActionsTest, LinksOfHtmlPagesByTheirEnding) {
    QB_REQUIRE_SERVER(nginx);
    auto on = [](DownloadSettings& s) { s.HTML = 1; };
    EXPECT_EQ(Run({"page.HTML"}, on), (std::vector<std::string>{"html " + nginx->url("/files/page.HTML")}));
    EXPECT_TRUE(Run({"page.htmx"}, on).empty());
    EXPECT_TRUE(Run({"nothing.html"}, on).empty()) << "a failed job gets no action on its file";
    EXPECT_TRUE(Run({"page.HTML"}, [](DownloadSettings& s) { s.HTML = 0; }).empty());
    for (auto [name, html] : {std::pair{"x.htm", true}, {"x.SHTML", true}, {"x.html", true}, {"x.htmx", false},
                              {"x.ht", false}, {"", false}})
        EXPECT_EQ(IsHtmlFileName(name), html) << name;
}

TEST_F(CompletionActionsTest, DeleteRemovesFinishedRowsOnlyAndTheScanComesFirst) {
    QB_REQUIRE_SERVER(nginx);
    auto events = Run({"a.bin", "nothing.bin", "page.HTML"}, [](DownloadSettings& s) {
        s.DELETE = 1;
        s.HTML = 1;
        s.RUNVIRUS = 1;
        s.VIRUS = "/opt/scan it/scanner";
        s.VIRUS1 = "--quiet \"--log=a b\"";
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].find(nginx->url("/files/nothing.bin")), 0u);
    EXPECT_NE(rows[0], nginx->url("/files/nothing.bin") + " Finished");
    // The jobs end in any order; each finished one is scanned before its links are offered.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "scan");
    EXPECT_EQ(std::count(events.begin(), events.end(), "scan"), 2);
    ASSERT_EQ(scanned.size(), 4u);
    EXPECT_EQ(scanned[0], "/opt/scan it/scanner");
    EXPECT_EQ(scanned[2], "--log=a b");
}

TEST_F(CompletionActionsTest, HangUpAndShutdownAfterTheLastJob) {
    QB_REQUIRE_SERVER(nginx);
    struct Case {
        bool connected, autoHangup, dialAutoHangup, shutdown, shutdownAnswer;
        std::vector<std::string> events;
        int hangups;
    };
    const Case cases[] = {
        {true, false, true, false, true, {}, 0},
        {true, true, true, false, true, {"hangup-countdown", "sound hangup.wav"}, 1},
        {true, true, false, false, true, {"hangup-countdown", "sound hangup.wav"}, 0},
        {false, false, true, true, true, {"shutdown-countdown", "poweroff", "sound shutdown.wav"}, 0},
        {false, false, true, true, false, {"shutdown-countdown"}, 0},
        {true, false, true, true, true,
         {"hangup-countdown", "sound hangup.wav", "shutdown-countdown", "poweroff", "sound shutdown.wav"}, 1},
    };
    for (const auto& c : cases) {
        // Two jobs, one failing, end close together: the countdowns come once, after the second.
        auto events = Run({"a.bin", "nothing.bin"}, [&](DownloadSettings& s) {
            s.USEAUTOHANGUP = c.autoHangup;
            s.DIALAUTOHANGUP = c.dialAutoHangup;
            s.AUTOSHUTDOWN = c.shutdown;
        }, c.connected, c.shutdownAnswer);
        EXPECT_EQ(events, c.events) << c.connected << c.autoHangup << c.dialAutoHangup << c.shutdown;
        EXPECT_EQ(hangups, c.hangups) << c.connected << c.autoHangup << c.dialAutoHangup << c.shutdown;
    }
}

TEST(ScannerArguments, FileNameStaysOneArgumentAndNoShellRuns) {
    Sandbox box;
    std::string script = box.file("scanner");
    WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
    ::chmod(script.c_str(), 0755);
    DownloadSettings s;
    s.VIRUS = script;
    s.VIRUS1 = "-r \"two words\" \"\"\"quoted\"\"\"";
    std::string name = box.file("a b \"c\"; touch " + box.file("pwned") + " $(id) 'd'.zip");
    ASSERT_TRUE(StartDetached(ScannerArguments(s, name)));
    ASSERT_TRUE(waitFor([&] { return ReadFile(script + ".out").find(".zip]") != std::string::npos; }, std::chrono::seconds(10)));
    EXPECT_EQ(ReadFile(script + ".out"), "[-r]\n[two words]\n[\"quoted\"]\n[" + name + "]\n");
    EXPECT_FALSE(FileExists(box.file("pwned")));
    EXPECT_FALSE(StartDetached({box.file("no-such-program")}));
    // VIRUS empty: clamscan where it is installed, else no scan at all.
    s.VIRUS.clear();
    auto argv = ScannerArguments(s, "f");
    EXPECT_EQ(argv.empty(), FindProgram("clamscan").empty());
}

TEST(SplitCommand, FollowsTheQtRule) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"  a   b ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"\"", {"\""}},
        {"\"a \"\"\"b\"\"\" c\"", {"a \"b\" c"}},
        {"x \"\" y", {"x", "y"}},
        {"; rm -rf ~", {";", "rm", "-rf", "~"}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SplitCommand(in), out) << in;
}

}  // namespace
}  // namespace qb::test
