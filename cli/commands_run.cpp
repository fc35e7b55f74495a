// run and get: the tick loop that drives the jobs, with a live view of the active ones.
#include <dirent.h>
#include <fcntl.h>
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
#include <string>

#include "cli/cli_context.h"
#include "cli/exit_status.h"
#include "cli/job_options.h"
#include "cli/progress_line.h"
#include "cli/terminal_completion.h"
#include "platform/profile_lock.h"
#include "platform/user_dirs.h"
#include "engine/checksum.h"
#include "engine/engine.h"
#include "engine/file_placement.h"
#include "engine/job_driver.h"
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
        : core_(*s.core),
          driver_(core_, DriverOptions{.followRedirects = true, .replaceMoved = get}),
          get_(get),
          quiet_(quiet),
          host_(allowShutdown, g_interrupts),
          actions_(core_, host_) {}

    JobDriver& driver() { return driver_; }

    // get -o -: the file's bytes are standard output's, so the status lines go to stderr too,
    // and the summary names standard output rather than the file it is gathered in.
    void ToStandardOutput() {
        results_ = stderr;
        shownFile_ = LoadString(IDS_CLI_STANDARD_OUTPUT);
    }

    // Runs until no row has a job. Returns true when every job that ran finished.
    bool Loop() {
        driver_.SetWake([this] { waker_.Wake(); });
        driver_.SetEndedHandler([this](const JobEnd& end) { OnEnded(end); });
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
        auto now = std::chrono::steady_clock::now();
        auto nextTick = now;
        NoteStarts();
        auto nextPlain = now + std::chrono::seconds(3);
        bool stopping = false;
        bool toldSchedule = false;
        if (core_.settings().USEAUTODIAL && !core_.dialUp().Available() && (core_.AnyJob() || SchedulePending()))
            std::fprintf(stderr, "%s\n", LoadString(IDS_CLI_NO_DIALUP).c_str());
        if (core_.settings().USESOUND) host_.Skipped(IDS_SKIPPED_SOUND);
        if (core_.settings().USEAUTOHANGUP) host_.Skipped(IDS_SKIPPED_HANGUP);
        // `run` also waits for a scheduled start that is still to come; Ctrl-C ends that wait.
        while (driver_.Busy() || (!stopping && SchedulePending())) {
            if (!toldSchedule && !driver_.Busy()) {
                toldSchedule = true;
                ClearLive();
                std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_CLI_SCHEDULE_WAIT), {ScheduleText()}).c_str());
            }
            if (g_interrupts.load() && !stopping) {
                stopping = true;
                interrupted_ = true;
                ClearLive();
                std::fprintf(stderr, "%s\n", LoadString(IDS_CLI_STOPPING_ALL).c_str());
                driver_.StopAll(true);
            }
            const auto due = driver_.Pump();
            now = std::chrono::steady_clock::now();
            if (due != nextTick) {  // the tick ran: the view follows it
                nextTick = due;
                NoteStarts();
                if (tty_) DrawLive();
                else if (!quiet_ && now >= nextPlain) {
                    PrintPlain();
                    nextPlain = now + std::chrono::seconds(3);
                }
            }
            if (!driver_.Busy() && (stopping || !SchedulePending())) break;
            waker_.WaitUntil(nextTick);
        }
        driver_.Drain();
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

    void OnEnded(const JobEnd& end) {
        const JobStat& st = end.stat;
        const bool finished = end.finished;
        const int number = st.order + 1;
        const bool isTarget = st.id == target;
        ClearLive();
        starts_.erase(st.id);
        if (isTarget) targetFinished = finished;
        // A job that moved and was followed has not failed: the job it became carries the
        // download on, and the outcome is that job's.
        const bool moved = !finished && end.followedBy;
        if (moved && isTarget) target = end.followedBy;
        // -q keeps a success silent; a job that did not finish is still said, on stderr. get's
        // stdout holds the line of the job that ended the download only: one that moved is said
        // with the progress.
        if (moved && get_) {
            if (!quiet_) std::fprintf(stderr, "%d  %s  %s\n", number, st.statusText.c_str(), st.url.c_str());
        } else if (!quiet_) {
            std::fprintf(results_, "%d  %s  %s\n", number, st.statusText.c_str(), st.url.c_str());
            std::fflush(results_);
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
        std::fprintf(stderr, "%s\n", SummaryLine(size, size - start.downloaded, seconds, shownFile_.empty() ? st.localFile : shownFile_).c_str());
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
    JobDriver driver_;
    bool get_;
    bool quiet_;
    std::FILE* results_ = stdout;
    std::string shownFile_;
    Waker waker_;
    TerminalCompletion host_;
    CompletionActions actions_;
    bool tty_ = false;
    int liveLines_ = 0;
    bool interrupted_ = false;
    bool allFinished_ = true;
    int failureStatus_ = kExitFailed;
    std::map<JobId, Start> starts_;
};

}  // namespace

int CmdRun(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {"--replace", "--keep", "--follow", "--no-follow", "-q", "--quiet", "--allow-shutdown"}, {}, a)) return kExitUsage;
    if (!a.words.empty()) return UsageError(IDS_CLI_TOO_MANY, a.words[0]);
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    ApplyAnswerFlags(a, *s.prompt);
    JobListCore& core = *s.core;
    core.Initialize(true);
    Runner runner(s, false, a.Has("-q") || a.Has("--quiet"), a.Has("--allow-shutdown"));
    runner.driver().RestoreQueued();
    const bool finished = runner.Loop();
    return runner.ExitStatus(finished, runner.FailureStatus());
}

namespace {

// A private folder for the file get -o - gathers before it goes to standard output; removed,
// with what is in it, when the command ends.
class StdoutFolder {
public:
    bool Make() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillaby-stdout-XXXXXX";
        if (!::mkdtemp(pattern.data())) return false;
        path_ = pattern;
        return true;
    }
    ~StdoutFolder() {
        if (path_.empty()) return;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ::unlink((path_ + "/" + e->d_name).c_str());
            ::closedir(d);
        }
        ::rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole file to standard output; an empty text, or why it could not be written.
std::string CopyToStandardOutput(const std::string& path) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::strerror(errno);
    // A reader that went away (| head) is a failed write here, not a signal that ends the program.
    ::signal(SIGPIPE, SIG_IGN);
    std::string failure;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(1, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                failure = std::strerror(errno);
                break;
            }
            done += w;
        }
        if (!failure.empty()) break;
    }
    ::close(in);
    return failure;
}

}  // namespace

int CmdGet(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    std::vector<std::string> valued = kRequestOptions;
    valued.insert(valued.end(), {"-o", "-O", "-n", "--comment", "--limit-rate"});
    valued.insert(valued.end(), kJobOptionsValued.begin(), kJobOptionsValued.end());
    valued.insert(valued.end(), kRunOptionsValued.begin(), kRunOptionsValued.end());
    if (!ParseArgs(argv, {"--follow", "--no-follow", "--insecure", "--replace", "--keep", "-q", "--quiet", "-c", "--continue", "--ask-password"},
                   valued, a))
        return kExitUsage;
    if (a.words.empty()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "URL");
    if (a.words.size() > 1) return UsageError(IDS_CLI_TOO_MANY, a.words[1]);
    if (!IsJobName(a.words[0])) return UsageError(IDS_URL_FORMATION, a.words[0]);
    if (!WellFormedUrl(a.words[0])) return UsageError(IDS_URL_FORMATION, a.words[0]);
    const bool quiet = a.Has("-q") || a.Has("--quiet");
    // -o and -O are one option: the last given counts. "-" is standard output.
    std::optional<std::string> output;
    for (const auto& [name, value] : a.options)
        if (name == "-o" || name == "-O") output = value;
    const bool toStdout = output && *output == "-";
    uint32_t connections = 0;
    if (auto n = a.Value("-n")) {
        const std::string& t = *n;
        bool digits = !t.empty() && t.size() <= 4 && t.find_first_not_of("0123456789") == std::string::npos;
        connections = digits ? static_cast<uint32_t>(std::stoul(t)) : 0;
        if (connections < 1 || connections > 1000) return UsageError(IDS_CLI_BAD_CONNECTIONS, t);
    }
    // Standard output takes the bytes in order, from one connection.
    if (toStdout) connections = 1;
    std::optional<int64_t> rate;
    if (auto r = a.Value("--limit-rate")) {
        rate = ParseRate(*r);
        if (!rate) return UsageError(IDS_CLI_BAD_RATE, *r);
    }
    RunOptions run;
    if (!TakeRunOptions(a, run)) return kExitUsage;
    JobRequest request;
    if (!TakeRequestOptions(a, a.words[0], request)) return kExitUsage;
    // Last, as --ask-password asks now: nothing else is left to refuse once it was typed.
    JobOptions options;
    if (!TakeJobOptions(a, options)) return kExitUsage;
    const bool requestGiven = !request.Empty();
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    s.prompt->redirectAnswer = true;  // get wants the file: it follows unless told --no-follow
    ApplyAnswerFlags(a, *s.prompt);
    JobListCore& core = *s.core;
    core.Initialize(false);
    // This run's time-outs; the stored settings stay as they are.
    if (run.readTimeoutMs || run.connectTimeoutMs) {
        core.SetSettingsOverride([run](DownloadSettings& d) {
            if (run.readTimeoutMs) d.READOUT = *run.readTimeoutMs;
            if (run.connectTimeoutMs) d.CONNECTOUT = *run.connectTimeoutMs;
        });
    }
    if (run.caFile) engine::TrustCaFile(*run.caFile);
    const std::string& url = a.words[0];
    // The job's own limit, digest, login and retries, kept in its record so that a resumed run
    // honours them too.
    bool storeRefused = false;
    auto applyJobOptions = [&](JobRecord& job, bool stored) {
        if (rate) job.LIMITRATE = *rate;
        if (requestGiven) ApplyRequest(job, request);
        ApplyJobOptions(job, options);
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
        if (options.Any() && !StoreJobOptions(*s.store, job, options)) storeRefused = true;
    };
    JobId id = core.FindByName(JobListCore::JobNameFromUrl(url));
    StdoutFolder gathering;
    if (id && toStdout) {
        // Its record and file are that job's; standard output gets a download of its own.
        Complain(FormatString(LoadString(IDS_CLI_STDOUT_KNOWN_JOB), {url, std::to_string(RowNumber(core, id))}));
        return kExitUsage;
    }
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
            std::FILE* to = !quiet ? stdout : finished ? nullptr : stderr;
            if (to) std::fprintf(to, "%d  %s  %s\n", RowNumber(core, id), st.statusText.c_str(), (finished ? st.localFile : st.url).c_str());
            return finished ? kExitOk : FailureExitStatus(st.error);
        }
    } else {
        std::optional<std::string> local;
        bool namedFile = false;
        if (toStdout) {
            if (!gathering.Make()) {
                Complain(FormatString(LoadString(IDS_CLI_CANT_MAKE_FOLDER), {"TMPDIR", std::strerror(errno)}));
                return kExitLocalFile;
            }
            local = ProposeLocalPath(JobListCore::JobNameFromUrl(url), "", "", "", gathering.path());
            if (!local) return UsageError(IDS_CLI_NOT_ADDED);
            // Kept through a redirect, so that the file stays in the private folder.
            namedFile = true;
        } else if (output) {
            local = *output;
            if (!local->empty() && (*local)[0] != '/') {
                // A name relative to --dir's folder, else to the working folder.
                char cwd[4096];
                if (options.folder) local = *options.folder + "/" + *local;
                else if (::getcwd(cwd, sizeof cwd)) local = std::string(cwd) + "/" + *local;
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
        } else if (options.folder) {
            local = FolderLocalFile(options, url, std::nullopt);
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
    Runner runner(s, true, quiet);
    if (toStdout) runner.ToStandardOutput();
    runner.target = id;
    runner.Loop();
    const auto last = core.Stat(runner.target);
    if (toStdout) {
        // Nothing of it is kept: no job to resume, no file. The bytes go out only once the
        // download is whole (and its digest checked), so a failure writes none.
        std::string failure;
        if (last && runner.targetFinished) failure = CopyToStandardOutput(last->localFile);
        core.DeleteJob(runner.target);
        if (!failure.empty()) {
            Complain(FormatString(LoadString(IDS_CLI_CANT_WRITE_STDOUT), {failure}));
            return kExitLocalFile;
        }
        return runner.ExitStatus(runner.targetFinished, runner.targetFailure);
    }
    // The local file, for a script to take; a download that failed before making it names none.
    struct stat made{};
    if (last && !quiet && (runner.targetFinished || ::stat(last->localFile.c_str(), &made) == 0))
        std::printf("%s\n", last->localFile.c_str());
    return runner.ExitStatus(runner.targetFinished, runner.targetFailure);
}

}  // namespace qb::cli
