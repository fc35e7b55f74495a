// A job's state: the table of its steps, what a refused step leaves, and the steps real runs take
// as QUILLABY_DEBUG shows them.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "job_state_access.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

TEST(JobStateTest, TheTableAllowsTheStepsOfARunAndNoOther) {
    // One row per state left, one column per state entered, in the enum's order; 'x': allowed.
    //                                      to: I S P D E F R
    const char* const expected[kJobStateCount] = {".x..x..",   // Idle
                                                  "..xxx..",   // Starting
                                                  "...xx..",   // Probing
                                                  "..x.xx.",   // Downloading
                                                  "......x",   // Ended
                                                  ".......",   // Finished
                                                  ".x..x.."};  // RetryWait
    for (int from = 0; from < kJobStateCount; ++from)
        for (int to = 0; to < kJobStateCount; ++to)
            EXPECT_EQ(JobStepAllowed(JobState(from), JobState(to)), expected[from][to] == 'x')
                << JobStateName(from) << " -> " << JobStateName(to);
    // A value outside the enum is no state to leave or to enter.
    EXPECT_FALSE(JobStepAllowed(JobState(kJobStateCount), JobEnded));
    EXPECT_FALSE(JobStepAllowed(JobIdle, JobState(-1)));
}

TEST(JobStateTest, ARefusedStepLeavesTheStateAsItWasAndIsCounted) {
    file job;
    job.URLNAME = "http://127.0.0.1/refused.bin";
    const uint64_t before = RefusedJobStateSteps();
    EXPECT_FALSE(job.BeginDownloading());  // a waiting job has no probe that could have said so
    EXPECT_EQ(job.State(), JobIdle);
    EXPECT_TRUE(job.BeginStarting());
    EXPECT_FALSE(job.BeginStarting());
    EXPECT_EQ(job.State(), JobStarting);
    JobStateForTest::Force(job, JobFinished);
    EXPECT_FALSE(job.EndWaiting());
    EXPECT_FALSE(JobStateForTest::Step(job, JobRetryWait));
    EXPECT_EQ(job.State(), JobFinished);
    EXPECT_EQ(RefusedJobStateSteps(), before + 4);
    ExpectRefusedJobStateSteps(4);

    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 19;
    when.tm_hour = 1;
    when.tm_min = 2;
    when.tm_sec = 3;
    EXPECT_EQ(FormatJobStateStep(job.URLNAME, JobFinished, JobRetryWait, true, when),
              "Time:  December 19,2026 01:02:03  URL:  http://127.0.0.1/refused.bin  State:  Finished -> RetryWait  refused");
    EXPECT_EQ(FormatJobStateStep(job.URLNAME, JobProbing, JobDownloading, false, when),
              "Time:  December 19,2026 01:02:03  URL:  http://127.0.0.1/refused.bin  State:  Probing -> Downloading");
}

TEST(JobStateTest, OfOneStepAskedByThreadsAtOnceOnlyOneIsTaken) {
    // Each is judged against the state it really leaves: once one took Probing -> Downloading,
    // the others would leave Downloading for Downloading, which the table refuses.
    constexpr int kThreads = 4, kRounds = 50;
    const uint64_t before = RefusedJobStateSteps();
    for (int round = 0; round < kRounds; ++round) {
        file job;
        JobStateForTest::Force(job, JobProbing);
        std::atomic<bool> go{false};
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                if (job.BeginDownloading()) ++taken;
            });
        go = true;
        for (auto& t : threads) t.join();
        ASSERT_EQ(taken.load(), 1) << "round " << round;
        EXPECT_EQ(job.State(), JobDownloading);
    }
    EXPECT_EQ(RefusedJobStateSteps(), before + kRounds * (kThreads - 1));
    ExpectRefusedJobStateSteps(kRounds * (kThreads - 1));
}

// The steps the debug lines on `err` show for the job named `url`, as "From -> To".
std::vector<std::string> StepsOf(const std::string& err, const std::string& url) {
    std::vector<std::string> steps;
    std::istringstream lines(err);
    const std::string mark = "  URL:  " + url + "  State:  ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(mark);
        if (line.rfind("Time:  ", 0) == 0 && at != std::string::npos) steps.push_back(line.substr(at + mark.size()));
    }
    return steps;
}

class JobStateRunTest : public CliFixtureTest {};

TEST_F(JobStateRunTest, QuillabyDebugShowsEveryStepOfADownloadAndOfAFailure) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/a.bin"), RandomBytes(300 * 1024));
    const std::string url = nginx->url("/files/a.bin");
    auto r = Cli({"get", url, "-n", "4", "-o", dl + "/a.bin"}, {"QUILLABY_DEBUG=1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    using Steps = std::vector<std::string>;
    EXPECT_EQ(StepsOf(r.err, url),
              (Steps{"Idle -> Starting", "Starting -> Probing", "Probing -> Downloading", "Downloading -> Finished"}))
        << r.err;
    EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
    // A refusal asking again cannot change: the attempt ends at the probe, with no retry.
    const std::string missing = nginx->url("/files/none.bin");
    r = Cli({"get", missing}, {"QUILLABY_DEBUG=1"});
    EXPECT_EQ(r.status, 8) << r.out << r.err;
    EXPECT_EQ(StepsOf(r.err, missing), (Steps{"Idle -> Starting", "Starting -> Probing", "Probing -> Ended"})) << r.err;
    // Without QUILLABY_DEBUG nothing of it is said.
    WriteFile(sandbox.file("www/b.bin"), "bee");
    r = Cli({"get", nginx->url("/files/b.bin"), "-o", dl + "/b.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("State:  "), std::string::npos) << r.err;
}

TEST_F(JobStateRunTest, ARetriedAttemptWaitsAndStartsAgain) {
    FaultServerOptions options;
    options.body = RandomBytes(64 * 1024);
    options.knobs.status = 503;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    const std::string url = server->url();
    const std::string errPath = sandbox.file("err.txt");
    BackgroundCli get(Args({"get", url, "-o", dl + "/r.bin"}), {"QUILLABY_DEBUG=1"}, errPath);
    // The first answer is busy; the next attempt finds the file.
    ASSERT_TRUE(waitFor([&] { return server->requestCount() >= 1; }, std::chrono::seconds(20)));
    server->update([](FaultKnobs& k) { k.status = 0; });
    ASSERT_EQ(get.Wait(), 0) << ReadFile(errPath);
    EXPECT_EQ(ReadFile(dl + "/r.bin"), options.body);
    using Steps = std::vector<std::string>;
    EXPECT_EQ(StepsOf(ReadFile(errPath), url),
              (Steps{"Idle -> Starting", "Starting -> Probing", "Probing -> Ended", "Ended -> RetryWait",
                     "RetryWait -> Starting", "Starting -> Probing", "Probing -> Downloading", "Downloading -> Finished"}))
        << ReadFile(errPath);
}

TEST_F(JobStateRunTest, AStopDuringARetrysPauseEndsTheAttempt) {
    FaultServerOptions options;
    options.body = "x";
    options.knobs.status = 503;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    const std::string url = server->url();
    const std::string errPath = sandbox.file("err.txt");
    BackgroundCli get(Args({"get", url, "-o", dl + "/s.bin"}), {"QUILLABY_DEBUG=1"}, errPath);
    ASSERT_TRUE(waitFor([&] { return ReadFile(errPath).find("State:  Ended -> RetryWait") != std::string::npos; },
                        std::chrono::seconds(20)))
        << ReadFile(errPath);
    get.Signal(SIGINT);
    get.Wait();
    using Steps = std::vector<std::string>;
    EXPECT_EQ(StepsOf(ReadFile(errPath), url), (Steps{"Idle -> Starting", "Starting -> Probing", "Probing -> Ended",
                                                      "Ended -> RetryWait", "RetryWait -> Ended"}))
        << ReadFile(errPath);
}

}  // namespace
}  // namespace qb::test
