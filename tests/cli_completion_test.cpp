// quillaby-cli run and the actions after the last job: the scan, the removal, and logind's
// PowerOff (python3-dbusmock's logind template on a private system bus) behind --allow-shutdown.
#include <signal.h>
#include <sys/stat.h>

#include "fixture.h"
#include "servers/dbus_mock.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

// Each test starts from a profile that SetUp fills through the CLI: two small files queued from a
// local web server, with AUTOSHUTDOWN on. The test then runs the queue and judges it by exit
// status, standard error and the mock bus's log, where a shutdown shows up as a PowerOff call.
class CliCompletionTest : public FixtureTest {
protected:
    void SetUp() override {
        // The fixture's own store is let go first, so that the profile is written by the CLI
        // processes alone.
        store.reset();
        ::mkdir(sandbox.file("dl").c_str(), 0700);
        ::mkdir(sandbox.file("www").c_str(), 0755);
        WriteFile(sandbox.file("www/a.bin"), "first");
        WriteFile(sandbox.file("www/b.bin"), "second");
        nginx = NginxServer::Start(sandbox);
        bus = MockSystemBus::Start(sandbox);
        // Either server may be null here, and the lines below dereference both. Each test
        // therefore begins with QB_REQUIRE_SERVER for the two, before it touches them.
        if (!nginx || !bus) return;
        ASSERT_TRUE(bus->AddTemplate("logind", "org.freedesktop.login1"));
        ASSERT_EQ(Cli({"set", "PATH", sandbox.file("dl") + "/"}).status, 0);
        ASSERT_EQ(Cli({"set", "AUTOSHUTDOWN", "1"}).status, 0);
        ASSERT_EQ(Cli({"add", nginx->url("/files/a.bin")}).status, 0);
        ASSERT_EQ(Cli({"add", nginx->url("/files/b.bin")}).status, 0);
        ASSERT_EQ(Cli({"start", "--all"}).status, 0);
    }
    // Kept apart from Cli because BackgroundCli needs the same argument list. The profile option
    // goes in front of the command, as a global option.
    std::vector<std::string> Args(std::vector<std::string> a) {
        a.insert(a.begin(), {"--profile", profileDir()});
        return a;
    }
    CliResult Cli(std::vector<std::string> a) { return RunCli(Args(std::move(a))); }
    // Counts every occurrence of the word in the mock's log, so a test can tell one call from two
    // and not only whether there was any.
    int PowerOffCalls() {
        std::string log = ReadFile(bus->logPath("logind"));
        int n = 0;
        for (size_t at = log.find("PowerOff"); at != std::string::npos; at = log.find("PowerOff", at + 1)) ++n;
        return n;
    }
    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<MockSystemBus> bus;
};

TEST_F(CliCompletionTest, PowerOffOnceAfterBothJobsWhenAllowed) {
    QB_REQUIRE_SERVER(nginx);
    QB_REQUIRE_SERVER(bus);
    auto r = Cli({"run", "--allow-shutdown"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PowerOffCalls(), 1) << ReadFile(bus->logPath("logind"));
    EXPECT_NE(r.err.find("the computer shuts down in 10 seconds"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the computer shuts down in 0 seconds"), std::string::npos) << r.err;
}

TEST_F(CliCompletionTest, WithoutTheFlagShutdownIsSkippedAndSaidSo) {
    QB_REQUIRE_SERVER(nginx);
    QB_REQUIRE_SERVER(bus);
    // A second action is switched on, so the run has two to report as skipped.
    ASSERT_EQ(Cli({"set", "USESOUND", "1"}).status, 0);
    auto r = Cli({"run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("skipped: shutting the computer down"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("skipped: sounds"), std::string::npos) << r.err;
    EXPECT_EQ(PowerOffCalls(), 0);
}

TEST_F(CliCompletionTest, CtrlCInTheCountdownCallsNothing) {
    QB_REQUIRE_SERVER(nginx);
    QB_REQUIRE_SERVER(bus);
    std::string err = sandbox.file("err.txt");
    BackgroundCli run(Args({"run", "--allow-shutdown"}), {}, err);
    // The countdown opens with "in 10 seconds", which this text does not match. Seeing the 9 means
    // that it is running and has time left when the signal arrives.
    ASSERT_TRUE(waitFor([&] { return ReadFile(err).find("shuts down in 9") != std::string::npos; }, std::chrono::seconds(60)))
        << ReadFile(err);
    run.Signal(SIGINT);
    run.Wait();
    EXPECT_NE(ReadFile(err).find("shutdown cancelled"), std::string::npos) << ReadFile(err);
    EXPECT_EQ(PowerOffCalls(), 0);
}

TEST_F(CliCompletionTest, ScanAndRemovalOfFinishedJobs) {
    QB_REQUIRE_SERVER(nginx);
    QB_REQUIRE_SERVER(bus);
    std::string scanner = sandbox.file("scan.sh");
    // The script appends each argument on a line of its own to scan.sh.out, which shows how VIRUS1
    // was split: the quoted "all files" stays one argument, and now is the next.
    WriteFile(scanner, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.out\"\n");
    ::chmod(scanner.c_str(), 0755);
    ASSERT_EQ(Cli({"set", "AUTOSHUTDOWN", "0"}).status, 0);
    ASSERT_EQ(Cli({"set", "RUNVIRUS", "1"}).status, 0);
    ASSERT_EQ(Cli({"set", "VIRUS", scanner}).status, 0);
    ASSERT_EQ(Cli({"set", "VIRUS1", "\"all files\" now"}).status, 0);
    ASSERT_EQ(Cli({"set", "DELETE", "1"}).status, 0);
    // This file was never written to www, so the job fails. It is number 3, after the two from
    // SetUp.
    ASSERT_EQ(Cli({"add", nginx->url("/files/missing.bin")}).status, 0);
    ASSERT_EQ(Cli({"start", "3"}).status, 0);
    auto r = Cli({"run"});
    EXPECT_EQ(r.status, 8) << r.err;
    auto list = Cli({"list"});
    // DELETE took the finished job off the list, while the failed one stays.
    EXPECT_EQ(list.out.find("a.bin"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("missing.bin"), std::string::npos) << list.out;
    ASSERT_TRUE(waitFor([&] { return ReadFile(scanner + ".out").size() > 40; }, std::chrono::seconds(10)));
    std::string seen = ReadFile(scanner + ".out");
    EXPECT_NE(seen.find("all files\nnow\n" + sandbox.file("dl/a.bin") + "\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find(sandbox.file("dl/b.bin")), std::string::npos) << seen;
    EXPECT_EQ(seen.find("missing"), std::string::npos) << seen;
    EXPECT_EQ(PowerOffCalls(), 0);
}

}  // namespace
}  // namespace qb::test
