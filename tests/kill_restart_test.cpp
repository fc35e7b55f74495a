// quillaby-cli get killed while its job starts over on a file that changed on the server: in the
// resumed run that finds the change at its probe, or in one whose pieces meet it. Whatever moment
// the kill lands on (the record forgetting the old length, the truncation, the new map, the new
// record, the first blocks), the next get ends with exactly the new version.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int kTrials = 24;
constexpr int kParallel = 4;
constexpr int kResumeRuns = 3;
constexpr auto kRunLimit = std::chrono::seconds(20);

// The moment the kill waits for is seen from outside, so it lands on the same step however fast
// the machine is; the delay after it is spun, not slept (the steps last well under a millisecond).
template <typename Predicate>
bool SpinUntil(Predicate done, std::chrono::seconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string RunTrial(int index, unsigned seed) {
    std::mt19937 gen(seed);
    // A file of 1025 * k bytes replaced by one of 1024 * k: the new file with its map is exactly
    // as long as the old record's length, the case a record that still named it would take for
    // finished. Every other trial replaces it by a file of a random length.
    const int64_t k = std::uniform_int_distribution<int64_t>(1500, 3000)(gen);
    const int64_t size = 1025 * k;
    const int64_t newLength = index % 2 ? 1024 * k : std::uniform_int_distribution<int64_t>(size / 2, 2 * size)(gen);
    const bool withinTheRun = index % 4 >= 2;
    const int connections = std::uniform_int_distribution<int>(2, 8)(gen);
    const std::string content = RandomBytes(static_cast<size_t>(size), seed);
    std::ostringstream report;
    report << "trial " << index << " (seed " << seed << "): " << size << " bytes replaced by " << newLength << ", -n "
           << connections << (withinTheRun ? ", the pieces meet the change" : ", the probe meets the change");

    Sandbox box;
    ::mkdir(box.file("run").c_str(), 0700);
    ::mkdir(box.file("dl").c_str(), 0700);
    // About half a second a run.
    const int64_t rate = size / connections * 2;
    auto server = FaultServer::Start({.body = content, .knobs = {.trickleBytesPerSec = rate, .etag = "\"v1\""}});
    if (!server) return report.str() + ": the fault server did not start";
    const std::string local = box.file("dl/data.bin");
    const std::vector<std::string> args = {"--profile", box.file("profile"), "get", server->url("/data.bin"), "-o", local,
                                           "-n", std::to_string(connections)};
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + box.file("run")};

    {
        // Some blocks of the first version, then the kill.
        BackgroundCli first(args, env);
        SpinUntil([&] { return server->bodyBytesSent() >= size / 3 || first.Exited(); }, std::chrono::seconds(10));
        first.Signal(SIGKILL);
        first.Wait();
    }
    const int seen = server->requestCount();
    // Between the runs, or after the resumed run's probe: its first piece meets the change (a
    // later one might never come, the run finishing the old version first).
    const int from = seen + (withinTheRun ? 2 : 1);
    server->update([&](FaultKnobs& kn) {
        kn.secondVersionFrom = from;
        kn.secondLength = newLength;
        kn.secondEtag = "\"v2\"";
    });
    const microseconds delay(std::uniform_int_distribution<int64_t>(0, withinTheRun ? 20000 : 6000)(gen));
    {
        BackgroundCli second(args, env);
        SpinUntil([&] { return server->requestCount() >= from || second.Exited(); }, std::chrono::seconds(10));
        const auto anchored = Clock::now();
        SpinUntil([&] { return Clock::now() >= anchored + delay; }, std::chrono::seconds(1));
        second.Signal(SIGKILL);
        report << "; killed " << delay.count() << " us after request " << from << ", exit status " << second.Wait();
    }
    // A resumed run may bring the rest of the first version before it asks again (a slow machine,
    // one connection carrying it all): then no answer was of the second version, and the file may
    // stay the first version, whole.
    const bool changeSeen = server->requestCount() >= from;
    int status = -1;
    for (int run = 1; run <= kResumeRuns && status != 0; ++run) {
        CliResult r = RunCli(args, "", env, kRunLimit);
        status = r.status;
        report << "; run " << run << ": exit status " << r.status;
        if (r.status != 0) report << " (" << r.out << r.err << ")";
    }
    const std::string want = FaultServer::SecondVersionOf(content, newLength);
    if (status == 0 && (ReadFile(local) == want || (!changeSeen && ReadFile(local) == content))) return "";
    if (!changeSeen) report << "; no answer of the second version before the kill";
    report << "; the file: " << DescribeLocalFile(local, newLength, want);
    // The requests since the first kill, as the server saw them.
    const auto requests = server->requests();
    for (size_t i = static_cast<size_t>(seen); i < requests.size(); ++i) {
        std::string brief = requests[i].substr(0, requests[i].find("\r\n"));
        for (const char* name : {"\r\nRange: ", "\r\nIf-Range: "})
            if (size_t at = requests[i].find(name); at != std::string::npos)
                brief += " |" + requests[i].substr(at + 2, requests[i].find("\r\n", at + 2) - at - 2);
        report << "\n  request " << i + 1 << ": " << brief;
    }
    return report.str();
}

TEST(KillRestartTest, KilledWhileStartingOverOnANewVersionTheNextGetFinishesIt) {
    const unsigned seed = std::random_device{}();
    std::printf("[ seed     ] %u\n", seed);
    std::vector<std::string> failures(kTrials);
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kParallel; ++i)
        threads.emplace_back([&] {
            for (int n; (n = next.fetch_add(1)) < kTrials;) failures[static_cast<size_t>(n)] = RunTrial(n, seed + static_cast<unsigned>(n));
        });
    for (auto& t : threads) t.join();
    for (const std::string& f : failures) EXPECT_TRUE(f.empty()) << f;
}

}  // namespace
}  // namespace qb::test
