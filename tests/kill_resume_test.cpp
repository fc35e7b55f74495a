// quillaby-cli get killed with SIGKILL at any moment of a download, from its first milliseconds
// to its last, then run again: the job always ends finished with the server's bytes.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "engine/job_record.h"
#include "engine/settings.h"
#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kTrials = 50;
// Trials in flight at once, each with its own server, sandbox and profile.
constexpr int kParallel = 5;
constexpr int kResumeRuns = 3;
// A healthy resume takes about a second; this bounds one that hangs or waits out its retries.
constexpr auto kRunLimit = std::chrono::seconds(15);
// Trials not begun by then are reported, not run: an engine that hangs every resume must not
// keep the test past its time-out and lose the report with it.
constexpr auto kBudget = std::chrono::seconds(150);
// What an uninterrupted run should take; each trial's trickle rate is set from it.
constexpr double kRunSeconds = 0.5;

// QUILLABY_TEST_SEED repeats the trials of an earlier run (their kill moments land on other
// instructions, though: the timing is the machine's).
unsigned TestSeed() {
    if (const char* s = std::getenv("QUILLABY_TEST_SEED"); s && *s) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

std::string Millis(microseconds t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f ms", static_cast<double>(t.count()) / 1000.0);
    return buf;
}

// waitFor's 10 ms steps are too coarse here: the moments between the store's writes and the
// file's last well under a millisecond, and even a short sleep oversleeps by more than that; so
// `spin` polls without sleeping (for the first milliseconds of a run only).
template <typename Predicate>
bool WaitFinely(Predicate done, std::chrono::seconds timeout, bool spin) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end) return false;
        if (spin) std::this_thread::yield();
        else std::this_thread::sleep_for(microseconds(100));
    }
    return true;
}

// The job's record as the store holds it, for the failure message.
struct StoredJob {
    std::string text;
    int64_t length = 0;
    std::string localFile;
};

StoredJob ReadStoredJob(const std::string& profile) {
    StoredJob job;
    auto none = [](const char* why) { return StoredJob{why, 0, ""}; };
    if (!FileExists(profile + "/profile.db")) return none("no profile.db");
    auto store = ProfileStore::Open(profile);
    if (!store) return none("profile.db cannot be opened");
    const std::string all = store->GetProfileString("MAIN", main_key::ALLFILE, "");
    if (all.empty()) return none("ALLFILE empty (no job)");
    const std::string name = all.substr(0, all.find('\n'));
    if (!store->HasKey(name, job_key::URLNAME)) return none("ALLFILE names the job, its section has no URLNAME");
    job.length = store->GetProfileInt64(name, job_key::LENGTH, 0);
    job.localFile = store->GetProfileString(name, job_key::LOCALFILE, "");
    job.text = "LENGTH " + std::to_string(job.length);
    for (const IntKey& key : {job_key::THREADSIZE, job_key::ISCONTINUE, job_key::MAXNUM, job_key::PART, job_key::PARTSIZE, job_key::QUEUED}) {
        if (store->HasKey(name, key)) job.text += std::string(" ") + key.name() + " " + std::to_string(store->GetProfileInt(name, key, 0));
        else job.text += std::string(" ") + key.name() + " absent";
    }
    job.text += " LOCALFILE " + (job.localFile.empty() ? std::string("empty") : job.localFile);
    return job;
}

// The last lines of a run's output, on one line.
std::string Tail(const std::string& out, int lines = 3) {
    size_t pos = out.size();
    while (pos > 0 && out[pos - 1] == '\n') --pos;
    for (int i = 0; i < lines && pos != std::string::npos && pos > 0; ++i) pos = out.rfind('\n', pos - 1);
    std::string t = out.substr(pos == std::string::npos ? 0 : pos + 1);
    std::replace(t.begin(), t.end(), '\n', '|');
    return t;
}

// What a kill waits for before its delay runs: the start, or a moment seen from outside.
enum class Anchor { Spawn, LocalFileCreated, FirstRequest, BytesSent };

const char* AnchorName(Anchor a) {
    switch (a) {
        case Anchor::Spawn: return "the start";
        case Anchor::LocalFileCreated: return "the local file's creation";
        case Anchor::FirstRequest: return "the probe's request";
        case Anchor::BytesSent: return "a share of the bytes sent";
    }
    return "";
}

struct Trial {
    int index = 0;
    unsigned seed = 0;
    int connections = 0;
    size_t size = 0;
    int64_t rate = 0;  // bytes a second on each connection
    const char* phase = "";
    Anchor anchor = Anchor::Spawn;
    double share = 0;       // of the file's bytes, for BytesSent
    microseconds delay{0};  // after the anchor
};

struct Outcome {
    bool passed = false;
    bool endedBeforeKill = false;
    bool renamed = false;
    int runs = 0;
    std::string report;
};

// One download in its own sandbox and profile against its own trickled server.
class TrialSandbox {
public:
    explicit TrialSandbox(const Trial& t) : trial_(t), content_(RandomBytes(t.size, t.seed)) {
        ::mkdir(sandbox_.file("run").c_str(), 0700);
        ::mkdir(sandbox_.file("dl").c_str(), 0700);
        server_ = FaultServer::Start({.body = content_, .knobs = {.trickleBytesPerSec = t.rate}});
    }
    bool ready() const { return server_ != nullptr; }
    // True once the anchor's moment has come.
    bool Reached(Anchor a) const {
        switch (a) {
            case Anchor::Spawn: return true;
            case Anchor::LocalFileCreated: return FileExists(local());
            case Anchor::FirstRequest: return server_->requestCount() >= 1;
            case Anchor::BytesSent:
                return static_cast<double>(server_->bodyBytesSent()) >= trial_.share * static_cast<double>(content_.size());
        }
        return true;
    }
    std::vector<std::string> args() const {
        return {"--profile", profile(), "get", server_->url("/data.bin"), "-o", local(), "-n", std::to_string(trial_.connections)};
    }
    std::vector<std::string> env() const { return {"XDG_RUNTIME_DIR=" + sandbox_.file("run")}; }
    std::string profile() const { return sandbox_.file("profile"); }
    std::string local() const { return sandbox_.file("dl/data.bin"); }
    const std::string& content() const { return content_; }
    // The job's local file: the store's, else the one asked for.
    std::string JobFile() const {
        std::string stored = ReadStoredJob(profile()).localFile;
        return stored.empty() ? local() : stored;
    }
    std::string State() const {
        StoredJob job = ReadStoredJob(profile());
        std::string text = "store: " + job.text + "; " + DescribeLocalFile(job.localFile.empty() ? local() : job.localFile, job.length, content_);
        if (!job.localFile.empty() && job.localFile != local())
            text += "; the file asked for: " + DescribeLocalFile(local(), job.length, content_);
        return text;
    }

private:
    Trial trial_;
    Sandbox sandbox_;
    std::string content_;
    std::unique_ptr<FaultServer> server_;
};

Outcome RunTrial(const Trial& t) {
    Outcome o;
    std::ostringstream report;
    report << "trial " << t.index << " (seed " << t.seed << "): -n " << t.connections << ", " << t.size << " bytes at "
           << t.rate << " B/s a connection, SIGKILL " << Millis(t.delay) << " after " << AnchorName(t.anchor);
    if (t.anchor == Anchor::BytesSent) report << " (" << static_cast<int>(t.share * 100) << "%)";
    report << ", phase " << t.phase;
    TrialSandbox box(t);
    if (!box.ready()) {
        o.report = report.str() + ": the fault server did not start";
        return o;
    }
    {
        BackgroundCli first(box.args(), box.env());
        const auto start = Clock::now();
        const bool early = t.anchor != Anchor::BytesSent && t.anchor != Anchor::Spawn;
        const bool reached =
            WaitFinely([&] { return box.Reached(t.anchor) || first.Exited(); }, std::chrono::seconds(10), early) &&
            box.Reached(t.anchor);
        const auto anchored = Clock::now();
        if (early) WaitFinely([&] { return Clock::now() >= anchored + t.delay; }, std::chrono::seconds(1), true);
        else std::this_thread::sleep_until(anchored + t.delay);
        first.Signal(SIGKILL);
        const auto killed = Clock::now();
        const int status = first.Wait();
        o.endedBeforeKill = status != 128 + SIGKILL;
        report << "\n  killed run: anchor " << (reached ? "seen" : "never seen") << " at "
               << Millis(std::chrono::duration_cast<microseconds>(anchored - start)) << ", killed at "
               << Millis(std::chrono::duration_cast<microseconds>(killed - start)) << ", exit status " << status
               << (o.endedBeforeKill ? " (it ended before the kill)" : "");
    }
    report << "\n  after the kill: " << box.State();
    int status = -1;
    for (int run = 1; run <= kResumeRuns && status != 0; ++run) {
        const auto start = Clock::now();
        CliResult r = RunCli(box.args(), "", box.env(), kRunLimit);
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        status = r.status;
        o.runs = run;
        report << "\n  run " << run << ": exit status " << r.status << " after " << took.count() << " ms"
               << (r.timedOut ? " (killed at the time limit)" : "") << ", output: " << Tail(r.out);
        if (!r.err.empty()) report << ", stderr: " << Tail(r.err);
    }
    // A kill between the new job's empty local file and its record leaves a file of that name
    // and no job: the next get then places its file beside it, as for any existing file.
    const std::string jobFile = box.JobFile();
    o.renamed = jobFile != box.local();
    if (o.renamed) report << "\n  the job's file is " << jobFile << "; the file asked for, left beside it, holds "
                            << FileSize(box.local()) << " bytes";
    const bool identical = ReadFile(jobFile) == box.content();
    // Nothing ends a healthy run before the server has sent all but its last bytes.
    const bool endedEarly = o.endedBeforeKill && t.anchor == Anchor::BytesSent && t.share < 0.95;
    if (endedEarly) report << "\n  the killed run ended before that share of the bytes was sent";
    o.passed = status == 0 && identical && !endedEarly;
    if (!o.passed) report << "\n  at the end: " << box.State();
    o.report = report.str();
    return o;
}

// Kills spread over a run: half in the first milliseconds (start-up, the new job's store writes,
// the probe, the size and the first map written), where a kill has the most to break and the
// moments are shortest; many in the middle; some near or after the end. The moments are anchored
// on what can be seen from outside, so that they land on the same step of the program however
// fast the machine is.
Trial PlanTrial(int index, unsigned seed, milliseconds runTime) {
    std::mt19937 gen(seed);
    Trial t;
    t.index = index;
    t.seed = seed;
    t.connections = std::uniform_int_distribution<int>(4, 16)(gen);
    t.size = std::uniform_int_distribution<size_t>(2 << 20, 4 << 20)(gen);
    t.rate = static_cast<int64_t>(static_cast<double>(t.size) / t.connections / kRunSeconds);
    const double run = static_cast<double>(std::chrono::duration_cast<microseconds>(runTime).count());
    auto between = [&](double from, double to) {
        return microseconds(static_cast<int64_t>(std::uniform_real_distribution<double>(from, to)(gen)));
    };
    auto set = [&](const char* phase, Anchor anchor, double from, double to) {
        t.phase = phase;
        t.anchor = anchor;
        t.delay = between(from, to);
    };
    switch (index % 10) {
        case 0: set("start", Anchor::Spawn, 0, 15000); break;
        case 1:
        case 3: set("new job stored", Anchor::LocalFileCreated, 0, 800); break;
        case 2:
        case 4: set("probe", Anchor::FirstRequest, 0, 1000); break;
        case 9:
            if (index / 10 % 2) {
                set("end", Anchor::Spawn, 0.85 * run, 1.1 * run);
            } else {
                set("last blocks", Anchor::BytesSent, 0, 40000);
                t.share = 0.97;
            }
            break;
        default:
            set("middle", Anchor::BytesSent, 0, 0);
            t.share = std::uniform_real_distribution<double>(0.03, 0.9)(gen);
            break;
    }
    return t;
}

TEST(KillResumeTest, KilledAtARandomMomentTheNextGetFinishesAnIdenticalFile) {
    const unsigned seed = TestSeed();
    std::printf("[ seed     ] QUILLABY_TEST_SEED=%u\n", seed);
    RecordProperty("seed", std::to_string(seed));

    // An uninterrupted run of a middling trial: it must finish, and it tells where "the end" is.
    Trial calibration = PlanTrial(-1, seed, milliseconds(0));
    calibration.connections = 10;
    calibration.rate = static_cast<int64_t>(static_cast<double>(calibration.size) / calibration.connections / kRunSeconds);
    milliseconds runTime{0};
    {
        TrialSandbox box(calibration);
        ASSERT_TRUE(box.ready());
        const auto start = Clock::now();
        CliResult r = RunCli(box.args(), "", box.env(), kRunLimit);
        runTime = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        ASSERT_EQ(r.status, 0) << r.out << r.err << "\n" << box.State();
        ASSERT_TRUE(ReadFile(box.local()) == box.content()) << box.State();
    }
    std::printf("[ run time ] %lld ms uninterrupted\n", static_cast<long long>(runTime.count()));

    std::vector<Outcome> outcomes(kTrials);
    std::vector<char> begun(kTrials, 0);  // not vector<bool>: the threads set neighbouring entries
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    const auto deadline = Clock::now() + kBudget;
    for (int i = 0; i < kParallel; ++i) {
        threads.emplace_back([&] {
            for (int n; Clock::now() < deadline && (n = next.fetch_add(1)) < kTrials;) {
                begun[static_cast<size_t>(n)] = 1;
                try {
                    outcomes[static_cast<size_t>(n)] = RunTrial(PlanTrial(n, seed + static_cast<unsigned>(n), runTime));
                } catch (const std::exception& e) {
                    outcomes[static_cast<size_t>(n)].report = "trial " + std::to_string(n) + ": " + e.what();
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    int failed = 0, endedBeforeKill = 0, renamed = 0;
    const int notRun = static_cast<int>(std::count(begun.begin(), begun.end(), 0));
    EXPECT_EQ(notRun, 0) << "trials not begun within " << kBudget.count() << " s";
    std::map<int, int> runsNeeded;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (!begun[i]) continue;
        const Outcome& o = outcomes[i];
        endedBeforeKill += o.endedBeforeKill;
        renamed += o.renamed;
        if (o.passed) {
            ++runsNeeded[o.runs];
            // Finished in the end, but a run after the kill gave up first, or the file moved: worth reading.
            if (o.runs > 1 || o.renamed) std::printf("[ note     ] %s\n", o.report.c_str());
        } else {
            ++failed;
            ADD_FAILURE() << o.report;
        }
    }
    std::printf("[ trials   ] %d of %d failed; %d ended before their kill; %d placed beside a left-over file;", failed, kTrials,
                endedBeforeKill, renamed);
    for (auto [runs, count] : runsNeeded) std::printf(" %d finished after %d run(s);", count, runs);
    std::printf("\n");
}

}  // namespace
}  // namespace qb::test
