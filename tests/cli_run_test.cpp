// quillaby-cli get and run: downloads, Ctrl-C, SIGKILL at any moment, one runner per profile.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <filesystem>
#include <random>
#include <thread>

#include "cli/command_table.h"
#include "cli/progress_line.h"
#include "engine/settings.h"
#include "fixture.h"
#include "platform/file_digest.h"
#include "platform/profile_lock.h"
#include "servers/servers.h"
#include "tls_certs.h"

extern char** environ;

namespace qb::test {
namespace {

class CliRunTest : public CliFixtureTest {
protected:
    void SetUp() override {
        CliFixtureTest::SetUp();
        std::mt19937 gen(11);
        content.resize(6 * 1024 * 1024 + 333);
        for (auto& c : content) c = static_cast<char>(gen());
        WriteFile(sandbox.file("www/big.bin"), content);
    }
    std::string content;
};

TEST_F(CliRunTest, GetFollowsARedirectByDefaultAndLeavesOneJob) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string moved = nginx->url("/moved/big.bin");
    EXPECT_EQ(Cli({"get", moved, "--no-follow", "-o", dl + "/refused.bin"}).status, 8);
    ASSERT_EQ(Cli({"delete", moved, "--yes"}).status, 0);
    auto r = Cli({"get", moved, "-o", dl + "/moved.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // stdout: the line of the job that fetched the file, and the file; the move is said with the
    // progress.
    EXPECT_EQ(r.out, "1  Finish  " + nginx->url("/files/big.bin") + "\n" + dl + "/moved.bin\n");
    EXPECT_NE(r.err.find("Error: URL has moved to   " + nginx->url("/files/big.bin") + "  " + moved + "\n"), std::string::npos) << r.err;
    auto list = Cli({"list", "--json"});
    EXPECT_EQ(list.out.find("\"URL\": \"" + moved), std::string::npos) << list.out;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '{'), 1) << list.out;
    EXPECT_NE(list.out.find(nginx->url("/files/big.bin")), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(moved), std::string::npos) << "the comment names the old URL: " << list.out;
}

TEST_F(CliRunTest, GetThroughARedirectKeepsItsFileAndChecksumAndALoopEnds) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string moved = nginx->url("/moved/big.bin");
    // The digest asked for is checked on the file the redirect led to, at the name given.
    auto r = Cli({"get", moved, "-o", dl + "/kept.bin", "-n", "3", "--limit-rate", "1G", "--checksum", "md5=00000000000000000000000000000000"});
    EXPECT_EQ(r.status, 14) << r.out << r.err;
    EXPECT_NE(r.out.find("Checksum mismatch"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadFile(dl + "/kept.bin") == content);
    ASSERT_EQ(Cli({"delete", nginx->url("/files/big.bin"), "--yes"}).status, 0);
    const auto sha = FileDigestHex(sandbox.file("www/big.bin"), "sha256", nullptr);
    ASSERT_TRUE(sha.has_value());
    r = Cli({"get", moved, "-o", dl + "/named.bin", "--checksum", "sha256=" + *sha});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), dl + "/named.bin\n");
    EXPECT_TRUE(ReadFile(dl + "/named.bin") == content);
    EXPECT_FALSE(FileExists(dl + "/big.bin"));

    // A server that redirects every request to itself: the download stops at the tenth hop.
    auto loop = FaultServer::Start({.body = "", .knobs = {.status = 302}});
    ASSERT_TRUE(loop);
    loop->update([&](FaultKnobs& k) { k.location = loop->url("/loop"); });
    r = Cli({"get", loop->url("/start"), "-o", dl + "/loop.bin"});
    EXPECT_EQ(r.status, 7) << r.out << r.err;
    // The last job's line only, and no file, as none was made; the ten moves are on stderr.
    EXPECT_EQ(r.out, "2  Error: Too many redirections  " + loop->url("/loop") + "\n");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 10) << r.err;
    EXPECT_FALSE(FileExists(dl + "/loop.bin"));
}

TEST_F(CliRunTest, GetDownloadsAndAgainIsFinished) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    auto r = Cli({"get", nginx->url("/files/big.bin"), "-n", "16", "-o", dl + "/out.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/out.bin") == content);
    // stdout: the final status line and the local file, nothing else; the summary is on stderr.
    EXPECT_EQ(r.out, "1  Finish  " + nginx->url("/files/big.bin") + "\n" + dl + "/out.bin\n");
    EXPECT_NE(r.err.find(cli::FormatSize(static_cast<int64_t>(content.size())) + " in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("): " + dl + "/out.bin\n"), std::string::npos) << r.err;
    WriteFile(sandbox.file("www/q.bin"), "quiet");
    r = Cli({"get", nginx->url("/files/q.bin"), "-q"});
    EXPECT_EQ(r.status, 0);
    // -q: nothing at all on success, neither the progress and summary nor the status and file.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dl + "/q.bin"), "quiet");
    r = Cli({"get", nginx->url("/files/q.bin"), "-q"});  // already finished: silent too
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // A failure is still said, on stderr.
    r = Cli({"get", nginx->url("/files/none.bin"), "-q"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Error: HTTP/1.1 404 Not Found"), std::string::npos) << r.err;
    r = Cli({"get", nginx->url("/files/big.bin")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Finished"), std::string::npos) << r.out;
    EXPECT_EQ(Cli({"get", nginx->url("/files/big.bin"), "-n", "0"}).status, 2);
    // A failure names no local file that is not there.
    r = Cli({"get", nginx->url("/files/nothing.bin")});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, "4  Error: HTTP/1.1 404 Not Found  " + nginx->url("/files/nothing.bin") + "\n");
    EXPECT_FALSE(FileExists(dl + "/nothing.bin"));
}

// A path tells files apart by case: each URL is its own job and its own file; a host in
// another case is the same job.
TEST_F(CliRunTest, GetOfAPathInAnotherCaseFetchesThatFile) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    ::mkdir(sandbox.file("www/d").c_str(), 0755);
    WriteFile(sandbox.file("www/d/case.txt"), "lower");
    WriteFile(sandbox.file("www/d/CASE.txt"), "UPPER");
    ::mkdir((dl + "/lo").c_str(), 0755);
    ::mkdir((dl + "/up").c_str(), 0755);
    auto r = Cli({"get", nginx->url("/files/d/case.txt"), "-o", dl + "/lo/"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = Cli({"get", nginx->url("/files/d/CASE.txt"), "-o", dl + "/up/"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "2  Finish  " + nginx->url("/files/d/CASE.txt") + "\n" + dl + "/up/CASE.txt\n");
    EXPECT_EQ(ReadFile(dl + "/lo/case.txt"), "lower");
    EXPECT_EQ(ReadFile(dl + "/up/CASE.txt"), "UPPER");
    std::string upperHost = nginx->url("/files/d/case.txt");
    upperHost.replace(0, 4, "HTTP");
    r = Cli({"get", upperHost});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "1  Finished  " + dl + "/lo/case.txt\n");
    EXPECT_EQ(Cli({"add", nginx->url("/files/d/Case.txt")}).status, 0);
    std::string upperCase = nginx->url("/files/d/CASE.txt");
    upperCase.replace(0, 4, "HTTP");
    EXPECT_EQ(Cli({"add", upperCase}).status, 2);
}

TEST_F(CliRunTest, RunEndsWithTheStatusOfTheFailureThatSaysTheMost) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/a.bin"), "server's");
    ASSERT_EQ(Cli({"set", "RETRY", "0"}).status, 0);
    ASSERT_EQ(Cli({"add", nginx->url("/files/missing.bin")}).status, 0);
    auto r = Cli({"run"});
    EXPECT_EQ(r.status, 8) << r.out << r.err;  // the server refused it
    // A link in the place of the second job's file: a local file that cannot be written outranks
    // the download that failed.
    ASSERT_EQ(Cli({"add", nginx->url("/files/a.bin")}).status, 0);
    ::unlink((dl + "/a.bin").c_str());
    ASSERT_EQ(::symlink(sandbox.file("elsewhere").c_str(), (dl + "/a.bin").c_str()), 0);
    ASSERT_EQ(Cli({"start", "--all"}).status, 0);
    r = Cli({"run"});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("404"), std::string::npos) << "both jobs ran: " << r.out;
    EXPECT_FALSE(FileExists(sandbox.file("elsewhere")));
}

TEST_F(CliRunTest, RunThatFollowedEveryRedirectToItsFileEndsWithZero) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/c.bin"), "sea");
    ASSERT_EQ(Cli({"add", nginx->url("/moved/big.bin"), nginx->url("/moved/c.bin")}).status, 0);
    auto r = Cli({"run", "--follow"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Both new locations were fetched; the moved jobs are still said, and stay listed.
    for (const char* name : {"/files/big.bin", "/files/c.bin"}) {
        EXPECT_NE(r.out.find("  Finish  " + nginx->url(name) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Error: URL has moved to   " + nginx->url(name)), std::string::npos) << r.out;
    }
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    const std::string list = Cli({"list", "--json"}).out;
    size_t finished = 0;
    for (size_t at = list.find("\"Status\": \"Finished\""); at != std::string::npos; at = list.find("\"Status\": \"Finished\"", at + 1)) ++finished;
    EXPECT_EQ(finished, 2u) << list;
    // Refused, a move is the run's failure.
    WriteFile(sandbox.file("www/d.bin"), "dee");
    ASSERT_EQ(Cli({"add", nginx->url("/moved/d.bin")}).status, 0);
    EXPECT_EQ(Cli({"run", "--no-follow"}).status, 8);
}

TEST_F(CliRunTest, SixteenRedirectsAtOnceAllBecomeDownloads) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    constexpr int kJobs = 16;
    ASSERT_EQ(Cli({"set", "TOTALREAD", std::to_string(kJobs)}).status, 0);
    std::vector<std::string> add = {"add"};
    for (int i = 0; i < kJobs; ++i) {
        WriteFile(nginx->root() + "/r" + std::to_string(i) + ".bin", RandomBytes(30000 + i, 40 + i));
        add.push_back(nginx->url("/moved/r" + std::to_string(i) + ".bin"));
    }
    ASSERT_EQ(Cli(add).status, 0);
    auto r = Cli({"run", "--follow"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The moved jobs stay listed with their files' names, so each new job's file is named beside.
    std::multiset<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(dl)) made.insert(ReadFile(entry.path().string()));
    for (int i = 0; i < kJobs; ++i) {
        const std::string name = "r" + std::to_string(i) + ".bin";
        EXPECT_NE(r.out.find("  Finish  " + nginx->url("/files/" + name) + "\n"), std::string::npos) << name << "\n" << r.out;
        EXPECT_EQ(made.count(ReadFile(nginx->root() + "/" + name)), 1u) << name << " is no file's bytes";
    }
    EXPECT_EQ(made.size(), static_cast<size_t>(kJobs)) << "no moved job leaves a file behind";
}

TEST_F(CliRunTest, AddedJobsRunInListOrder) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/b.bin"), "bee");
    ASSERT_EQ(Cli({"set", "TOTALREAD", "1"}).status, 0);
    ASSERT_EQ(Cli({"add", nginx->url("/files/big.bin")}).status, 0);
    ASSERT_EQ(Cli({"add", nginx->url("/files/b.bin")}).status, 0);
    ASSERT_EQ(Cli({"set", "ONLYADD", "1"}).status, 0);
    ASSERT_EQ(Cli({"add", nginx->url("/chunked/b.bin")}).status, 0);  // listed, not queued
    auto r = Cli({"run"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LT(r.out.find("big.bin"), r.out.find("/files/b.bin")) << r.out;
    EXPECT_EQ(r.out.find("/chunked/b.bin"), std::string::npos);
    EXPECT_TRUE(ReadFile(dl + "/big.bin") == content);
    EXPECT_EQ(ReadFile(dl + "/b.bin"), "bee");
    ASSERT_EQ(Cli({"start", "3"}).status, 0);
    EXPECT_EQ(Cli({"run"}).status, 0);
    EXPECT_EQ(ReadFile(dl + "/b_1.bin"), "bee");
}

TEST_F(CliRunTest, KilledAtAnyMomentResumesToAnIdenticalFile) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 400 * 1024});
    QB_REQUIRE_SERVER(nginx);
    const std::string url = nginx->url("/slow/big.bin");
    std::mt19937 gen(5);
    for (int round = 0; round < 4; ++round) {
        BackgroundCli get(Args({"get", url, "-n", "4"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + gen() % 900));
        get.Signal(SIGKILL);
        get.Wait();
    }
    // Nothing holds the profile after a kill; the same get resumes and finishes the file.
    auto r = Cli({"get", url});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/big.bin") == content);
}

TEST_F(CliRunTest, CtrlCStopsEveryJobWithItsMapSavedAndOneRunnerHoldsTheProfile) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 300 * 1024});
    QB_REQUIRE_SERVER(nginx);
    const std::string url = nginx->url("/slow/big.bin");
    BackgroundCli get(Args({"get", url, "-n", "4"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A second runner, and job-list changes, are refused while the first runs.
    auto second = Cli({"run"});
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
    EXPECT_EQ(Cli({"add", nginx->url("/files/other.bin")}).status, 3);
    EXPECT_EQ(Cli({"show", "THREADNUM"}).status, 0);
    get.Signal(SIGINT);
    EXPECT_EQ(get.Wait(), 130);
    auto list = Cli({"list", "--json"});
    EXPECT_NE(list.out.find("\"Status\": \"Ready\""), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("\"Download\": 0,"), std::string::npos) << list.out;
    // The interrupted job is still queued: run picks it up and finishes it.
    auto r = Cli({"run"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/big.bin") == content);
}

}  // namespace
}  // namespace qb::test

#include "platform/instance_channel.h"

namespace qb::test {
namespace {

TEST_F(CliRunTest, AddHandsItsUrlOnlyToTheDesktopProgramOfItsProfile) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 200 * 1024});
    QB_REQUIRE_SERVER(nginx);
    // A desktop program on another profile listens: it must never get this profile's URL.
    const std::string otherProfile = sandbox.file("other-profile");
    ::mkdir(otherProfile.c_str(), 0700);
    std::unique_ptr<InstanceChannel> other;
    ASSERT_EQ(InstanceChannel::Listen(otherProfile, other), InstanceChannel::Listening);
    // Something holds the profile (here a runner; in real life the desktop program).
    BackgroundCli runner(Args({"get", nginx->url("/slow/big.bin")}));
    // The runner holds the profile from before it lists its job until it ends; list takes no hold.
    ASSERT_TRUE(waitFor([&] { return Cli({"list", "--json"}).out.find("big.bin") != std::string::npos; },
                        std::chrono::seconds(20)));
    auto r = Cli({"add", "http://example.invalid/not-for-the-other.zip"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(other->AcceptMessages(0).empty());

    std::unique_ptr<InstanceChannel> channel;
    ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);
    r = Cli({"add", "http://example.invalid/handed.zip", "--comment", "from the cli"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "handed over to the running quillaby\n");
    auto messages = channel->AcceptMessages(2000);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, static_cast<uint32_t>(kChannelAddJob));
    EXPECT_EQ(messages[0].strings, (std::vector<std::string>{"http://example.invalid/handed.zip", "from the cli"}));
    EXPECT_TRUE(other->AcceptMessages(0).empty());
    // Several URLs go over together, in their order.
    r = Cli({"add", "http://example.invalid/a.zip", "http://example.invalid/b.zip"});
    EXPECT_EQ(r.status, 0) << r.err;
    messages = channel->AcceptMessages(2000);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].strings[0], "http://example.invalid/a.zip");
    EXPECT_EQ(messages[1].strings[0], "http://example.invalid/b.zip");
    channel.reset();
    // With no desktop program listening, add refuses as before.
    EXPECT_EQ(Cli({"add", "http://example.invalid/other.zip"}).status, 3);
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// A time string `seconds` from now, local time, as DOWNLOADTIME holds it.
std::string TimeStringFromNow(int seconds) {
    std::time_t t = std::time(nullptr) + seconds;
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H-%M-%S", &tm);
    return buf;
}

TEST_F(CliRunTest, RunWaitsForTheScheduledStartAndKeepsWhatItQueued) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 300 * 1024});
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/b.bin"), "bee");
    ASSERT_EQ(Cli({"set", "ONLYADD", "1"}).status, 0);
    ASSERT_EQ(Cli({"add", nginx->url("/files/b.bin")}).status, 0);
    ASSERT_EQ(Cli({"set", "TIMEDOWNLOAD", "1"}).status, 0);
    // A start far ahead: run waits, and Ctrl-C ends the wait with the schedule still on.
    ASSERT_EQ(Cli({"set", "DOWNLOADTIME", "2099-1-1-0-0-0"}).status, 0);
    {
        BackgroundCli waiting(Args({"run"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        waiting.Signal(SIGINT);
        EXPECT_EQ(waiting.Wait(), 0);
    }
    EXPECT_EQ(Cli({"show", "TIMEDOWNLOAD"}).out, "1\n");
    EXPECT_NE(ReadFile(dl + "/b.bin"), "bee");
    // A start a moment ahead: run says it waits, then runs every job once the time comes.
    ASSERT_EQ(Cli({"set", "DOWNLOADTIME", TimeStringFromNow(2)}).status, 0);
    auto r = Cli({"run"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("waiting for the scheduled start at"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dl + "/b.bin"), "bee");
    EXPECT_EQ(Cli({"show", "TIMEDOWNLOAD"}).out, "0\n");
    // A job the schedule queued and Ctrl-C interrupted is still queued for the next run.
    ASSERT_EQ(Cli({"set", "THREADNUM", "2"}).status, 0);  // the rate limit is per connection
    ASSERT_EQ(Cli({"add", nginx->url("/slow/big.bin")}).status, 0);
    ASSERT_EQ(Cli({"set", "TIMEDOWNLOAD", "1"}).status, 0);
    ASSERT_EQ(Cli({"set", "DOWNLOADTIME", "2001-2-3-4-5-6"}).status, 0);
    {
        BackgroundCli run(Args({"run"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        run.Signal(SIGINT);
        EXPECT_EQ(run.Wait(), 130);
    }
    r = Cli({"run"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("big.bin"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadFile(dl + "/big.bin") == content);
}

TEST_F(CliRunTest, NoStoredSettingHoldsTheQueueBackForever) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    // Values `set` refuses, as an older or hand-edited store may hold them.
    struct Case { uint32_t totalRead; uint32_t autoDial; };
    const Case cases[] = {{0, 0}, {2147483649u, 0}, {3, 1}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "q" + std::to_string(n++) + ".bin";
        WriteFile(sandbox.file("www/" + name), name);
        ReopenStore();
        store->WriteProfileInt("MAIN", main_key::TOTALREAD, c.totalRead);
        store->WriteProfileInt("MAIN", main_key::USEAUTODIAL, c.autoDial);
        store.reset();
        ASSERT_EQ(Cli({"add", nginx->url("/files/" + name)}).status, 0);
        auto r = Cli({"run"});
        EXPECT_EQ(r.status, 0) << c.totalRead << ": " << r.out << r.err;
        EXPECT_EQ(ReadFile(dl + "/" + name), name);
        // Auto-dial with no dial-up networking to dial: said once, and the job ran anyway.
        EXPECT_EQ(r.err.find("no dial-up networking") != std::string::npos, c.autoDial != 0) << r.err;
    }
}

TEST_F(CliRunTest, GetIntoAFolderUsesTheUrlsFileName) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/b.bin"), "bee");
    auto r = Cli({"get", nginx->url("/files/b.bin"), "-o", dl});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/b.bin"), "bee");
    EXPECT_NE(r.out.find(dl + "/b.bin\n"), std::string::npos) << r.out;
    // Ending in '/', and a name already there: the existing-file rule renames as usual.
    r = Cli({"get", nginx->url("/chunked/b.bin"), "-o", dl + "/"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/b_1.bin"), "bee");
    EXPECT_FALSE(FileExists(dl + "_1"));
    // A folder that is not there yet is made, its parents too.
    r = Cli({"get", nginx->url("/nolength/b.bin"), "-o", dl + "/new/deeper/"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/new/deeper/b.bin"), "bee");
    struct stat st{};
    ASSERT_EQ(::stat((dl + "/new").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);
}

// The query is no part of the name; an escape in the path is decoded, as the server does.
TEST_F(CliRunTest, GetIntoAFolderNamesTheFileByItsPathNotItsQuery) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/small.txt"), "small");
    WriteFile(sandbox.file("www/file name.txt"), "spaced");
    auto r = Cli({"get", nginx->url("/files/small.txt?v=2"), "-o", dl + "/names/"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/names/small.txt"), "small");
    EXPECT_NE(r.out.find(dl + "/names/small.txt\n"), std::string::npos) << r.out;
    EXPECT_FALSE(FileExists(dl + "/names/2"));
    r = Cli({"get", nginx->url("/files/file%20name.txt?o=abc"), "-o", dl + "/names/"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/names/file name.txt"), "spaced");
    // A job added for later takes its name, in the default folder, by the same rule.
    ASSERT_EQ(Cli({"add", nginx->url("/files/c.tar.gz?sig=a%2Fb%3D")}).status, 0);
    auto list = Cli({"list", "--json"});
    EXPECT_NE(list.out.find("\"Local file\": \"" + dl + "/c.tar.gz\""), std::string::npos) << list.out;
}

// Every exit status against a failure of its kind, as a user meets it.
TEST_F(CliRunTest, ExitStatusesTellWhatWentWrong) {
    ::mkdir(sandbox.file("certs").c_str(), 0700);
    const TestCertificates certs = MakeTestCertificates(sandbox.file("certs"));
    ASSERT_TRUE(certs.ok) << certs.error;
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.tlsCert = certs.selfSignedCert, .tlsKey = certs.serverKey});
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/a.bin"), "server's");
    WriteFile(dl + "/plain.txt", "a file, not a folder");
    // A folder the job cannot write into: without the right to (or, for root, who has every
    // right, a file in its place).
    const std::string closed = dl + "/closed";
    if (::geteuid() == 0) WriteFile(closed, "a file");
    else ::mkdir(closed.c_str(), 0500);
    const int refusedPort = FreeLoopbackPort();
    ASSERT_GT(refusedPort, 0);
    // Each failure is the run's last word: no retry waits.
    ASSERT_EQ(Cli({"set", "RETRY", "0"}).status, 0);
    const std::string body = content.substr(0, 300 * 1024 + 517);
    struct Case {
        const char* what;
        int status;
        const char* said;  // on stderr or stdout
        std::function<void(FaultKnobs&)> knobs{};  // the fault server's, for a row that has none of its own
        std::function<std::vector<std::string>(const std::string& fault)> args{};
        bool held = false;
    };
    const std::string files = nginx->url("/files/a.bin");
    const Case cases[] = {
        {"a text that is no URL", 2, "Error in URL formation", {}, [](auto&) { return std::vector<std::string>{"get", "no-url"}; }},
        {"a bad number", 2, "connections", {}, [&](auto&) { return std::vector<std::string>{"get", files, "-n", "0"}; }},
        {"the profile is held", 3, "in use", {}, [&](auto&) { return std::vector<std::string>{"get", files}; }, true},
        {"a file where a folder must be made", 4, "cannot be made", {},
         [&](auto&) { return std::vector<std::string>{"get", files, "-o", dl + "/plain.txt/sub/"}; }},
        {"a folder that cannot be written", 4, "Error", {}, [&](auto&) { return std::vector<std::string>{"get", files, "-o", closed + "/a.bin"}; }},
        {"a self-signed certificate", 5, "Error", {}, [&](auto&) { return std::vector<std::string>{"get", nginx->tlsUrl("/files/a.bin")}; }},
        {"a transfer coding that cannot be undone", 7, "Error", [](FaultKnobs& k) { k.transferCodings = "chunked, another"; }},
        {"a 404", 8, "404", [](FaultKnobs& k) { k.status = 404; }},
        {"a redirect refused", 8, "Error: URL has moved to",
         [](FaultKnobs& k) {
             k.status = 302;
             k.location = "/elsewhere.bin";
         },
         [](const std::string& fault) { return std::vector<std::string>{"get", fault, "--no-follow"}; }},
        {"a 503", 9, "503", [](FaultKnobs& k) { k.status = 503; }},
        {"a name that does not exist", 10, "nosuch.invalid", {},
         [](auto&) { return std::vector<std::string>{"get", "http://nosuch.invalid/f.bin"}; }},
        {"a port nothing listens on", 11, "Error", {},
         [&](auto&) { return std::vector<std::string>{"get", "http://127.0.0.1:" + std::to_string(refusedPort) + "/f.bin"}; }},
        {"TLS to a plain HTTP port", 12, "Error", {},
         [&](auto&) { return std::vector<std::string>{"get", "https://127.0.0.1:" + std::to_string(nginx->port()) + "/files/a.bin"}; }},
        // Every answer is another version: the run starts over once, then gives up.
        {"a file that changes again after its start over", 13, "file has changed",
         [](FaultKnobs& k) {
             k.numberedEtag = true;
             k.closeAfterBytes = 100000;
         },
         [](const std::string& fault) { return std::vector<std::string>{"get", fault, "-n", "4"}; }},
        {"a checksum the file does not have", 14, "Checksum mismatch", {},
         [&](auto&) { return std::vector<std::string>{"get", nginx->url("/files/a.bin?sum"), "--checksum", "sha256=" + std::string(64, '0')}; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultServerOptions options;
        options.body = body;
        if (c.knobs) c.knobs(options.knobs);
        auto fault = FaultServer::Start(options);
        ASSERT_TRUE(fault);
        const std::string faultUrl = fault->url("/f" + std::to_string(n) + ".bin");
        std::vector<std::string> args = c.args ? c.args(faultUrl) : std::vector<std::string>{"get", faultUrl};
        // Each row's own local file, unless it names one.
        if (args.size() > 1 && args[1] != "no-url" && std::find(args.begin(), args.end(), "-o") == args.end())
            args.insert(args.end(), {"-o", dl + "/row" + std::to_string(n) + ".bin"});
        ++n;
        std::unique_ptr<ProfileLock> hold;
        std::string holder;
        if (c.held) {
            ASSERT_TRUE(hold = ProfileLock::TryAcquire(profileDir(), &holder));
        }
        auto r = Cli(args);
        hold.reset();
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
        // Every status the program ends with is one its manual lists.
        EXPECT_TRUE(std::any_of(cli::CliExitStatuses().begin(), cli::CliExitStatuses().end(),
                                [&](const cli::CliExitStatus& e) { return e.status == r.status; }));
        if (!args.empty() && args[0] == "get" && args.size() > 1 && args[1].find("://") != std::string::npos)
            Cli({"delete", args[1], "--yes"});
    }
    // Nothing is left of the folder that could not be made. (A link in the way is the symlink
    // test's.)
    EXPECT_EQ(ReadFile(dl + "/plain.txt"), "a file, not a folder");
}

// quillaby-cli with its stderr on a terminal (a pseudo-terminal here) whose kind is `term`; what
// the terminal was sent.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& term, int& status) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, slave, 2);
    std::vector<std::string> all = {QUILLABY_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TERM=", 5) != 0) envStore.emplace_back(*e);
    envStore.push_back("TERM=" + term);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, QUILLABY_CLI_PATH, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(slave);
    std::string out;
    if (rc == 0) {
        // The terminal's reads fail (EIO) once the program has closed its end.
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) out.append(buf, static_cast<size_t>(n));
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    ::close(master);
    return out;
}

TEST_F(CliRunTest, ADumbTerminalGetsPlainLinesWithoutCursorMoves) {
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 256 * 1024});
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/mid.bin"), content.substr(0, 1200 * 1024));
    for (const std::string term : {"xterm", "dumb"}) {
        int status = -1;
        const std::string url = nginx->url("/slow/mid.bin?" + term);
        const std::string seen = RunOnTerminal(Args({"get", url, "-o", dl + "/" + term + ".bin"}), term, status);
        ASSERT_EQ(status, 0) << seen;
        const bool escapes = seen.find('\033') != std::string::npos;
        // The live view of a real terminal moves the cursor; a dumb one gets the lines of a pipe.
        EXPECT_EQ(escapes, term != "dumb") << term << ": " << seen;
        EXPECT_NE(seen.find(term + ".bin"), std::string::npos) << "the closing summary: " << seen;
    }
}

}  // namespace
}  // namespace qb::test
