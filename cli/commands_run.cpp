// run and get: the tick loop that drives the jobs, with a live view of the active ones.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "cli/cli_context.h"
#include "cli/exit_status.h"
#include "cli/progress_line.h"
#include "cli/terminal_completion.h"
#include "platform/profile_lock.h"
#include "platform/user_dirs.h"
#include "engine/checksum.h"
#include "engine/file_placement.h"
#include "engine/job_name.h"
#include "engine/rate_limit.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

std::atomic<int> g_interrupts{0};
void OnInterrupt(int) { g_interrupts.fetch_add(1); }

bool DumbTerminal() {
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

// Wakes the loop when an engine thread posts to the job list.
struct Waker {
    std::mutex m;
    std::condition_variable cv;
    bool pending = false;
    void Wake() {
        {
            std::lock_guard<std::mutex> l(m);
            pending = true;
        }
        cv.notify_one();
    }
    void WaitUntil(std::chrono::steady_clock::time_point t) {
        std::unique_lock<std::mutex> l(m);
        // Short slices so that a Ctrl-C is seen promptly.
        auto limit = std::min(t, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        cv.wait_until(l, limit, [&] { return pending; });
        pending = false;
    }
};

class Runner {
public:
    Runner(Session& s, bool get, bool quiet, bool allowShutdown = false)
        : core_(*s.core), get_(get), quiet_(quiet), host_(allowShutdown, g_interrupts), actions_(core_, host_) {}

    // Runs until no row has a job. Returns true when every job that ran finished.
    bool Loop() {
        core_.SetWakeHook([this] { waker_.Wake(); });
        core_.SetJobEndedHandler([this](const JobId& id, bool finished) { OnEnded(id, finished); });
        core_.SetCommandHandler([this](uint32_t id) { OnCommand(id); });
        // get fetches one file for the caller; only run acts on what it finished.
        if (!get_) core_.SetCompletionActions(&actions_);
        struct sigaction sa{};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
        // The live view goes to stderr, so stdout holds only the results a script reads. A
        // terminal that cannot move the cursor (TERM=dumb) gets the plain lines of a pipe.
        tty_ = !quiet_ && ::isatty(2) && !DumbTerminal();
        auto nextTick = std::chrono::steady_clock::now();
        NoteStarts();
        auto nextPlain = nextTick + std::chrono::seconds(3);
        bool stopping = false;
        bool toldSchedule = false;
        if (core_.settings().USEAUTODIAL && !core_.dialUp().Available() && (core_.AnyJob() || SchedulePending()))
            std::fprintf(stderr, "%s\n", LoadString(IDS_CLI_NO_DIALUP).c_str());
        if (core_.settings().USESOUND) host_.Skipped(IDS_SKIPPED_SOUND);
        if (core_.settings().USEAUTOHANGUP) host_.Skipped(IDS_SKIPPED_HANGUP);
        // `run` also waits for a scheduled start that is still to come; Ctrl-C ends that wait.
        while (core_.AnyJob() || (!stopping && SchedulePending())) {
            if (!toldSchedule && !core_.AnyJob()) {
                toldSchedule = true;
                ClearLive();
                std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_CLI_SCHEDULE_WAIT), {ScheduleText()}).c_str());
            }
            if (g_interrupts.load() && !stopping) {
                stopping = true;
                interrupted_ = true;
                core_.KeepQueuedWhenStopped(true);
                ClearLive();
                std::fprintf(stderr, "%s\n", LoadString(IDS_CLI_STOPPING_ALL).c_str());
                core_.OnStopAll();
            }
            core_.ProcessMessages();
            auto now = std::chrono::steady_clock::now();
            if (now >= nextTick) {
                core_.OnSchedulerTick();
                NoteStarts();
                nextTick += std::chrono::seconds(1);
                if (nextTick < now) nextTick = now + std::chrono::seconds(1);
                if (tty_) DrawLive();
                else if (!quiet_ && now >= nextPlain) {
                    PrintPlain();
                    nextPlain = now + std::chrono::seconds(3);
                }
            }
            if (!core_.AnyJob() && (stopping || !SchedulePending())) break;
            waker_.WaitUntil(nextTick);
        }
        core_.ProcessMessages();
        core_.SetCompletionActions(nullptr);
        ClearLive();
        return allFinished_;
    }

    // The exit status for an end: done, else an interrupt (the progress is kept), else what the
    // failure's kind gives.
    int ExitStatus(bool finished, int failure) const {
        if (finished) return kExitOk;
        if (interrupted_) return kExitInterrupted;
        return failure;
    }
    // Of the jobs that failed, the status that says the most (WeightierFailure).
    int FailureStatus() const { return failureStatus_; }

    // For get: the job whose end decides the exit status (a followed redirect replaces it).
    JobId target;
    bool targetFinished = false;
    int targetFailure = kExitFailed;  // the status its run's failure gives

private:
    // get runs its one job; only run takes the schedule's start of all jobs as work to wait for.
    bool SchedulePending() const { return !get_ && core_.ScheduledStart().has_value(); }

    std::string ScheduleText() const {
        std::time_t t = core_.ScheduledStart().value_or(0);
        std::tm tm{};
        char buf[64] = {};
        if (!::localtime_r(&t, &tm) || !std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm)) return core_.settings().DOWNLOADTIME;
        return buf;
    }

    void OnEnded(const JobId& id, bool finished) {
        const JobStat st = *core_.Stat(id);
        const int number = RowNumber(core_, id);
        const bool isTarget = id == target;
        ClearLive();
        starts_.erase(id);
        if (isTarget) targetFinished = finished;
        // A job interrupted by Ctrl-C stays queued for the next run; one that finished or gave up
        // does not.
        if (finished || !interrupted_) core_.SetQueued(id, false);
        // A job that moved and was followed has not failed: the job it became carries the
        // download on, and the outcome is that job's. get follows once the job that moved has
        // ended: it goes first, so the job it becomes may take the local file it named.
        bool moved = false;
        if (get_ && isTarget && followed_ && !core_.HasJob(id)) {
            JobListCore::PendingJob next = std::move(*followed_);
            followed_.reset();
            core_.DeleteJob(id);
            moved = !interrupted_ && AddFollowed(next);
        } else if (!get_) {
            moved = followedFrom_.erase(id) > 0 && !finished;
        }
        // -q keeps a success silent; a job that did not finish is still said, on stderr. get's
        // stdout holds the line of the job that ended the download only: one that moved is said
        // with the progress.
        if (moved && get_) {
            if (!quiet_) std::fprintf(stderr, "%d  %s  %s\n", number, st.statusText.c_str(), st.url.c_str());
        } else if (!quiet_) {
            std::printf("%d  %s  %s\n", number, st.statusText.c_str(), st.url.c_str());
            std::fflush(stdout);
        } else if (!finished && !moved) {
            std::fprintf(stderr, "%d  %s  %s\n", number, st.statusText.c_str(), st.url.c_str());
        }
        if (finished && !quiet_) PrintSummary(st);
        if (!finished && !moved) {
            allFinished_ = false;
            const int failure = FailureExitStatus(st.error);
            failureStatus_ = WeightierFailure(failureStatus_, failure);
            if (isTarget) targetFailure = failure;
        }
    }

    // The job an accepted offer makes; for a redirect it inherits the moved job's options.
    JobId AddFollowed(const JobListCore::PendingJob& p) {
        auto job = p.origin ? core_.PrepareFollowedJob(p.url, *p.origin) : core_.PrepareJobFromUrl(p.url, p.comment, std::nullopt);
        if (!job) return {};
        if (!p.origin) ApplyRequest(*job, p.request);
        const JobId id = core_.AddJob(*job, true);
        if (!id) return {};  // the store's refusal is said already
        if (p.origin && p.origin->insecure) core_.SetInsecure(id, true);
        if (get_) target = id;
        return id;
    }

    void OnCommand(uint32_t id) {
        if (id != ID_NEWJOB) return;
        JobListCore::PendingJob p;
        if (!core_.TakePendingJob(p)) return;
        if (get_) {
            followed_ = std::move(p);
            return;
        }
        // The offer comes before the moved job's end; a redirect whose new job could not be made
        // stays the moved job's failure.
        const JobId from = p.origin ? core_.FindByName(p.origin->record.URLNAME) : JobId{};
        if (AddFollowed(p) && from) followedFrom_.insert(from);
    }

    // Where each running job stood when this run first saw it, for the closing summary.
    struct Start {
        std::chrono::steady_clock::time_point at;
        int64_t downloaded;
    };

    static JobFigures Figures(const JobStat& st) {
        JobFigures f;
        f.url = st.url;
        f.status = st.statusText;
        f.total = st.total;
        f.downloaded = st.downloaded;
        f.rate = st.rate;
        f.connections = st.connections;
        return f;
    }

    void NoteStarts() {
        for (const JobStat& st : core_.Snapshot())
            if (st.held) starts_.try_emplace(st.id, Start{std::chrono::steady_clock::now(), st.downloaded});
    }

    void PrintSummary(const JobStat& st) {
        auto now = std::chrono::steady_clock::now();
        auto it = starts_.find(st.id);
        Start start = it != starts_.end() ? it->second : Start{now, 0};
        const int64_t size = st.downloaded;
        const double seconds = std::chrono::duration<double>(now - start.at).count();
        std::fprintf(stderr, "%s\n", SummaryLine(size, size - start.downloaded, seconds, st.localFile).c_str());
        std::fflush(stderr);
    }

    void DrawLive() {
        ClearLive();
        // One line per job that fits the terminal: a line that wraps would leave a stale copy
        // of itself above the next redraw.
        winsize ws{};
        size_t width = ::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col : 80;
        for (const JobStat& st : core_.Snapshot()) {
            if (!st.held) continue;
            std::fprintf(stderr, "%s\n", ProgressLine(Figures(st), width).c_str());
            ++liveLines_;
        }
        std::fflush(stderr);
    }

    void ClearLive() {
        if (!tty_) return;
        for (; liveLines_ > 0; --liveLines_) std::fprintf(stderr, "\033[1A\033[2K");
        std::fflush(stderr);
    }

    void PrintPlain() {
        for (const JobStat& st : core_.Snapshot())
            if (st.held) std::fprintf(stderr, "%s\n", ProgressLine(Figures(st), 0).c_str());
        std::fflush(stderr);
    }

    JobListCore& core_;
    bool get_;
    bool quiet_;
    Waker waker_;
    TerminalCompletion host_;
    CompletionActions actions_;
    bool tty_ = false;
    int liveLines_ = 0;
    bool interrupted_ = false;
    bool allFinished_ = true;
    int failureStatus_ = kExitFailed;
    std::optional<JobListCore::PendingJob> followed_;  // get: the offer taken, made once the moved job ends
    std::set<JobId> followedFrom_;  // run: the jobs whose redirect became a job, until they end
    std::map<JobId, Start> starts_;
};

}  // namespace

int CmdRun(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {"--replace", "--keep", "--follow", "--no-follow", "-q", "--allow-shutdown"}, {}, a)) return kExitUsage;
    if (!a.words.empty()) return UsageError(IDS_CLI_TOO_MANY, a.words[0]);
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    ApplyAnswerFlags(a, *s.prompt);
    JobListCore& core = *s.core;
    core.Initialize(true);
    // The queue of the last run, taken up with one read of the store; the marks of the jobs that
    // finished meanwhile go in one transaction.
    std::vector<JobId> queued, over;
    for (const JobStat& st : core.Snapshot())
        if (st.queued) queued.push_back(st.id);
    core.QueueJobs(queued);
    for (const JobId& id : queued)
        if (!core.HasJob(id)) over.push_back(id);
    core.SetQueuedMany(over, false);
    Runner runner(s, false, a.Has("-q"), a.Has("--allow-shutdown"));
    const bool finished = runner.Loop();
    return runner.ExitStatus(finished, runner.FailureStatus());
}

int CmdGet(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    std::vector<std::string> valued = kRequestOptions;
    valued.insert(valued.end(), {"-o", "-n", "--comment", "--limit-rate", "--checksum"});
    if (!ParseArgs(argv, {"--follow", "--no-follow", "--insecure", "--replace", "--keep", "-q"}, valued, a))
        return kExitUsage;
    if (a.words.empty()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "URL");
    if (a.words.size() > 1) return UsageError(IDS_CLI_TOO_MANY, a.words[1]);
    if (!IsJobName(a.words[0])) return UsageError(IDS_URL_FORMATION, a.words[0]);
    if (!WellFormedUrl(a.words[0])) return UsageError(IDS_URL_FORMATION, a.words[0]);
    uint32_t connections = 0;
    if (auto n = a.Value("-n")) {
        const std::string& t = *n;
        bool digits = !t.empty() && t.size() <= 4 && t.find_first_not_of("0123456789") == std::string::npos;
        connections = digits ? static_cast<uint32_t>(std::stoul(t)) : 0;
        if (connections < 1 || connections > 1000) return UsageError(IDS_CLI_BAD_CONNECTIONS, t);
    }
    std::optional<int64_t> rate;
    if (auto r = a.Value("--limit-rate")) {
        rate = ParseRate(*r);
        if (!rate) return UsageError(IDS_CLI_BAD_RATE, *r);
    }
    std::optional<ExpectedDigest> checksum;
    if (auto c = a.Value("--checksum")) {
        checksum = ParseChecksum(*c);
        if (!checksum) return UsageError(IDS_CLI_BAD_CHECKSUM, *c);
    }
    JobRequest request;
    if (!TakeRequestOptions(a, a.words[0], request)) return kExitUsage;
    const bool requestGiven = !request.Empty();
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    s.prompt->redirectAnswer = true;  // get wants the file: it follows unless told --no-follow
    ApplyAnswerFlags(a, *s.prompt);
    JobListCore& core = *s.core;
    core.Initialize(false);
    const std::string& url = a.words[0];
    // The job's own limit and digest, kept in its record so that a resumed run honours them too.
    bool storeRefused = false;
    auto applyJobOptions = [&](JobRecord& job, bool stored) {
        if (rate) job.LIMITRATE = *rate;
        if (checksum) job.CHECKSUM = ChecksumText(*checksum);
        if (requestGiven) ApplyRequest(job, request);
        if (!stored) return;
        if (requestGiven) {
            // Given again for a known job: the new ones replace what it had, and last.
            const bool ok = s.store->WriteTogether([&] {
                bool all = true;
                for (const auto& [key, value] : {std::pair{job_key::COOKIE, job.COOKIE}, {job_key::REFERER, job.REFERER},
                                                 {job_key::USERAGENT, job.USERAGENT}, {job_key::HEADERS, job.HEADERS}})
                    all = all && (value.empty() ? s.store->DeleteKey(job.URLNAME, key) : s.store->WriteProfileString(job.URLNAME, key, value));
                return all;
            });
            if (!ok) storeRefused = true;
        }
        if (rate && !s.store->Put(job.URLNAME, job_key::LIMITRATE, *rate)) storeRefused = true;
        if (checksum && !s.store->Put(job.URLNAME, job_key::CHECKSUM, job.CHECKSUM)) storeRefused = true;
    };
    JobId id = core.FindByName(JobListCore::JobNameFromUrl(url));
    if (id) {
        core.QueueJob(id);
        core.EditWaitingJob(id, [&](JobRecord& job) { applyJobOptions(job, true); });
        // A download whose record cannot be kept does not start.
        if (storeRefused || !core.StoreFailure().empty()) {
            if (storeRefused) Complain(s.store->WriteFailureText());
            return kExitFailed;
        }
        if (!core.HasJob(id)) {
            const JobStat st = *core.Stat(id);
            const bool finished = st.status == JobStatus::Finished;
            // As at a run's end: -q says only what did not finish, on stderr. A finished job names
            // its file; one that could not start, its URL.
            std::FILE* to = !a.Has("-q") ? stdout : finished ? nullptr : stderr;
            if (to) std::fprintf(to, "%d  %s  %s\n", RowNumber(core, id), st.statusText.c_str(), (finished ? st.localFile : st.url).c_str());
            return finished ? kExitOk : FailureExitStatus(st.error);
        }
    } else {
        std::optional<std::string> local;
        bool namedFile = false;
        if (auto o = a.Value("-o")) {
            local = *o;
            if (!local->empty() && (*local)[0] != '/') {
                char cwd[4096];
                if (::getcwd(cwd, sizeof cwd)) local = std::string(cwd) + "/" + *local;
            }
            // A folder (an existing one, or any path ending in '/') receives the file under the
            // name the URL gives it; the existing-file rules then judge that path as usual.
            struct stat st{};
            if (!local->empty() && (local->back() == '/' || (::stat(local->c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
                // A folder that is not there yet is made, as the user named it as one.
                if (!MakeDirs(*local, 0755)) {
                    Complain(FormatString(LoadString(IDS_CLI_CANT_MAKE_FOLDER), {*local, std::strerror(errno)}));
                    return kExitLocalFile;
                }
                local = ProposeLocalPath(JobListCore::JobNameFromUrl(url), "", "", "", *local);
            } else {
                namedFile = true;
            }
        }
        auto job = core.PrepareJobFromUrl(url, a.Value("--comment").value_or(""), local);
        if (!job) return UsageError(IDS_CLI_NOT_ADDED);
        if (connections) job->MAXNUM = connections;
        if (namedFile) job->GIVENFILE = 1;
        applyJobOptions(*job, false);
        id = core.AddJob(*job, true);
        if (!id || !core.StoreFailure().empty()) return kExitFailed;  // the store's refusal is said already
    }
    if (a.Has("--insecure")) core.SetInsecure(id, true);
    Runner runner(s, true, a.Has("-q"));
    runner.target = id;
    runner.Loop();
    // The local file, for a script to take; a download that failed before making it names none.
    const auto last = core.Stat(runner.target);
    struct stat made{};
    if (last && !a.Has("-q") && (runner.targetFinished || ::stat(last->localFile.c_str(), &made) == 0))
        std::printf("%s\n", last->localFile.c_str());
    return runner.ExitStatus(runner.targetFinished, runner.targetFailure);
}

}  // namespace qb::cli
