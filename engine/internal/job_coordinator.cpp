// The job's coordinator thread: probe, first pieces, the end of the last worker, retries.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>

#include "engine/internal/file_version.h"
#include "engine/internal/job_checksum.h"
#include "engine/internal/http_protocol.h"
#include "engine/internal/job.h"
#include "engine/job_columns.h"
#include "engine/internal/job_log.h"
#include "engine/job_owner.h"
#include "engine/url_credentials.h"
#include "engine/profile_store.h"
#include "engine/internal/readfile.h"
#include "engine/internal/retry_after.h"
#include "resources/string_table.h"

namespace qb {

file::file(JobOwner* owner) : owner_(owner) {}

file::~file() {
    RequestStop();
    JoinThread();
    workers_.clear();
    probe_.reset();
    CloseLocalFile();
}

void file::JoinThread() { thread_.Join(); }

void file::StartThread() {
    // Every attempt of this run takes the job's own limit from here, so that a limit changed
    // while it runs outlasts a retry.
    ownRate_.store(LIMITRATE);
    threadRunning_ = true;
    const bool started = thread_.Start([this] {
        try {
            ThreadMain();
        } catch (...) {
            // Whatever went wrong, the view must learn that this run is over.
            if (const JobState now = State(); now != JobEnded && now != JobFinished) EndAttempt();
            PostJobEnded(false);
        }
        threadRunning_ = false;
    });
    if (!started) {
        // No thread (a process limit): the job ends with the reason instead of the process.
        threadRunning_ = false;
        EndAttempt();
        AttemptFailed({ErrorKind::Network, LoadString(IDS_CANT_CREATE_THREADS)});
        PostJobEnded(false);
        return;
    }
    Post(msg::JobStart{});
}

void file::PostJobEnded(bool finished) {
    if (endPosted_.exchange(true)) return;
    endedFinished_ = finished;
    owner_->PostToView(msg::JobEnded{JobId(JOBID), finished});
}

void file::ThreadMain() {
    retriesLeft = static_cast<int>(RETRY >= 0 ? std::min<int64_t>(RETRY, 65535) : owner_->SettingsSnapshot().RETRY);
    // Each run may start over once on a file that changed on the server.
    versionState_ = VersionUnchanged;
    Message m;
    while (!quit_) {
        if (queue_.Get(m, std::chrono::seconds(1))) Dispatch(m);
        else if (State() == JobDownloading && workerCount.load() > 0) {
            SyncToDisk();
            // The limit may have changed since the last tick: the connections follow it.
            ShedWorkersOver(ConnectionsTheLimitFeeds(rateLimit.rate()));
            AddHelpersIfSlow();
        }
    }
    // Seconds of this job, summed over all runs, and the end of its place in the queue: the run's
    // end is one transaction.
    COSTTIME = costTime.load();
    ProfileStore& store = owner_->store();
    const bool leaves = endPosted_.load() && owner_->LeavesQueueAtEnd(endedFinished_.load());
    const bool stored = store.WriteTogether([&] {
        store.Put(URLNAME, job_key::COSTTIME, COSTTIME);
        return !leaves || store.DeleteKey(URLNAME, job_key::QUEUED);
    });
    queueLeft = leaves && stored;
}

void file::Dispatch(const Message& m) {
    std::visit(Overloaded{
                   [&](const msg::JobStart&) { OnJobStart(); },
                   [&](const msg::ProbeDone& d) { OnProbeDone(d.worker, d.result); },
                   [&](const msg::WorkerDone& d) { OnWorkerDone(d.worker, d.stopped); },
                   [&](const msg::JobFailed&) { OnJobFailed(); },
                   [&](const msg::JobDone&) { OnJobDone(); },
                   [&](const msg::ConnUp&) { ++connections; },
                   [&](const msg::ConnDown&) { --connections; },
                   [&](const msg::Quit&) { quit_ = true; },
                   [](const auto&) {},
               },
               m);
}

void file::PostStatusLine(const std::string& text) { owner_->PostToView(msg::JobStatusLine{JobId(JOBID), text}); }

void file::PostLocalFile(const std::string& path) { owner_->PostToView(msg::JobLocalFile{JobId(JOBID), path}); }

void file::PostFigures(msg::JobFigures figures) {
    figures.job = JobId(JOBID);
    owner_->PostToView(std::move(figures));
}

std::string file::StatusText(uint32_t id) const {
    std::string text = LoadString(id);
    if (url.protocol == ProtocolHttps && (settings_.INSECURETLS || insecureTls)) text += " (" + LoadString(IDS_INSECURE_ON) + ")";
    return text;
}

void file::RequestStop() {
    stopRequested = true;
    StopWorkers();
}

void file::StopWorkers() {
    std::lock_guard<std::mutex> lock(listLock_);
    if (probe_) probe_->StopWorker();
    for (const auto& w : workers_) w->StopWorker();
}

readfile* file::MakeProbe() {
    auto made = std::make_unique<readfile>(this, true);
    readfile* p = made.get();
    std::lock_guard<std::mutex> lock(listLock_);
    probe_ = std::move(made);
    return p;
}

void file::DropProbe() {
    std::unique_ptr<readfile> gone;
    {
        std::lock_guard<std::mutex> lock(listLock_);
        gone = std::move(probe_);
    }
    // Joined and its connections closed outside the lock: a stop must not wait for them.
}

void file::PlaySound(const std::string& name) {
    if (LiveSettings()->USESOUND && !name.empty()) owner_->sound().Play(name);
}

void file::RefreshLiveSettings(const DownloadSettings& fresh) {
    // Before the run's first attempt has taken its copy there is nothing to refresh: that copy is
    // taken from the list's settings, which already hold the new values.
    auto current = live_.load();
    if (!current) return;
    auto next = std::make_shared<DownloadSettings>(*current);
    CopyLiveSettings(*next, fresh);
    // A proxy the profile sets from now on replaces the environment's, and the other way round.
    if (auto env = envProxy_.load()) ApplyEnvironmentProxy(*next, env->proxy, env->protocol);
    const uint32_t global = next->LIMITRATE;
    live_.store(std::move(next));
    rateLimit.SetRate(EffectiveRate(ownRate_.load(), global));
}

void file::SetOwnRate(int64_t bytesPerSecond) {
    ownRate_.store(bytesPerSecond);
    // Before the attempt has taken its copy of the settings, it sets the limit from ownRate_
    // itself once it has.
    if (auto live = live_.load()) rateLimit.SetRate(EffectiveRate(bytesPerSecond, live->LIMITRATE));
}

bool file::ChooseEnvironmentProxy() {
    envProxy_.store(nullptr);
    if (!UsesEnvironmentProxy(settings_)) return true;
    auto proxy = ProxyForJob(url.protocol, url.host, url.port);
    if (!proxy) return true;
    if (!proxy->Supported()) {
        // Going direct past a proxy the user set would send what was meant for it elsewhere.
        AttemptFailed({ErrorKind::Protocol, FormatString(LoadString(IDS_ENV_PROXY_UNSUPPORTED), {proxy->variable + "=" + MaskedProxyUrl(proxy->text)})});
        return false;
    }
    ApplyEnvironmentProxy(settings_, *proxy, url.protocol);
    envProxy_.store(std::make_shared<const ChosenProxy>(ChosenProxy{*proxy, url.protocol}));
    live_.store(std::make_shared<const DownloadSettings>(settings_));
    return true;
}

void file::ChooseNetrcLogin() {
    netrcLogin_.reset();
    if (!settings_.NETRC || UrlHasLogin(URLNAME)) return;
    // Credentials the user gave the job (HTTP authorization asked for, an FTP login other than the
    // default one) are the job's; ~/.netrc stands in only where there are none.
    const bool ftp = url.protocol == ProtocolFtp;
    if (ftp ? (USER != settings_.FTPFILEUSER || PASS != settings_.FTPFILEPASS) : HTTPUSEAUTH != 0) return;
    const auto entries = ReadUserNetrc();
    if (!entries) return;
    auto login = FindNetrcLogin(*entries, url.host);
    if (login && !login->login.empty()) netrcLogin_ = std::move(login);
}

void file::WriteLog(int kind) { WriteJobLog(*this, downloaded.load(), kind); }

void file::OnJobStart() {
    NoteFailure({});  // nothing has failed in this attempt yet
    SetLength(LENGTH);
    settings_ = owner_->SettingsSnapshot();
    live_.store(std::make_shared<const DownloadSettings>(settings_));
    rateLimit.SetRate(EffectiveRate(ownRate_.load(), settings_.LIMITRATE));
    PlaySound(LiveSettings()->SOUND1);
    if (REALURLNAME.empty()) REALURLNAME = URLNAME;
    if (!ParseJobUrl(REALURLNAME, url)) {
        AttemptFailed({ErrorKind::Protocol, LoadString(IDS_URL_FORMATION)});
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    if (url.protocol == ProtocolOther) {
        AttemptFailed({ErrorKind::Protocol, LoadString(IDS_UNSUPPORTED_PROTOCOL)});
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    if (!ChooseEnvironmentProxy()) {
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    ChooseNetrcLogin();
    sources.Reset(url, REALURLNAME, MIRRORS, DROPPED);
    if (url.pathWasEmpty && LOCALFILE.empty()) LOCALFILE = "noname.html";
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    // Every block arrived in an earlier run, which ended before it cut the trailer off: nothing
    // is left to fetch.
    if (HasMap() && map_.AllPresent() && MapOnDisk()) {
        if (!OpenLocalFile(false)) {
            AttemptFailed(LocalFileFailure(errno));
            return FailureExit();
        }
        BeginDownloading();
        return OnWorkerDone(nullptr, false);
    }
    StartProbe();
}

void file::StartProbe() {
    PostStatusLine(StatusText(IDS_CONNECTING));
    probeStarted_ = std::chrono::steady_clock::now();
    readfile* p = MakeProbe();
    if (stopRequested) p->StopWorker();
    // Before the probe runs: its session may take the job on to Downloading at once. From
    // Downloading, the file changed and the probe asks for the new version.
    if (State() == JobDownloading) BeginReprobing();
    else BeginProbing();
    if (!p->Start(static_cast<size_t>(LiveSettings()->STACKSIZE) * 1024)) {
        DropProbe();
        AttemptFailed({ErrorKind::Network, LoadString(IDS_CANT_CREATE_THREADS)});
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    p->Post(msg::WorkerRun{});
}

void file::FailureExit() {
    CloseLocalFile();
    DropProbe();
    EndAttempt();
    Post(msg::JobFailed{});
}

void file::OnProbeDone(readfile* worker, int result) {
    worker->Join();
    setupSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - probeStarted_).count();
    if (result == ProbeStopped) {
        AttemptFailed({ErrorKind::Stopped, LoadString(IDS_STOPPED)});
        DropProbe();
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    if (result == ProbeFailed) {
        // The probe has said why; one that broke off without a word (a reply of endless lines)
        // had a connection that brought nothing usable.
        if (RunErrorKind() == ErrorKind::None) NoteFailure({ErrorKind::Network, ""});
        DropProbe();
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    if (result == ProbeCompleted) {
        DropProbe();
        if (!CheckFinishedFile(*this)) {
            EndAttempt();
            Post(msg::JobFailed{});
            return;
        }
        // A file that came in one stream keeps the server's time as a file in pieces does.
        if (!FILETIME.empty() && MFILETIME) SetFileTimeFromHeader();
        FinishAttempt();
        Post(msg::JobDone{});
        return;
    }
    if (!(HasMap() ? PrepareResume(worker) : PrepareNewDownload(worker))) return;
    // After a start over the row keeps saying why the download began again.
    PostStatusLine(StatusText(versionState_.load() == VersionRestarted ? IDS_DOWNLOADING_NEW_VERSION : IDS_DOWNLOADING));
    PostFigures({.resume = ISCONTINUE != 0});
    StartWorkers(worker);
    DropProbe();
}

namespace {
// A probe that took this long to its answer (a login that waits on purpose, a far server) makes
// every further connection cost as much.
constexpr double kSlowSetupSeconds = 0.5;
}  // namespace

uint32_t file::ConnectionCap() const {
    uint32_t cap = std::min(std::max<uint32_t>(1, MAXNUM), ConnectionsTheLimitFeeds(rateLimit.rate()));
    // With mirrors no one server gets more than its share.
    if (sources.Count() > 1) cap = std::min<uint32_t>(cap, static_cast<uint32_t>(std::max(1, sources.UsableCount()) * PerSourceCap()));
    return cap;
}

int file::PerSourceCap() const {
    return sources.Count() > 1 ? static_cast<int>(std::clamp<uint32_t>(LiveSettings()->SOURCECONN, 1, 64)) : INT32_MAX;
}

std::unique_ptr<readfile> file::MakeWorker(int source) {
    if (source == 0) {
        sources.Take(0);
    } else {
        source = sources.Choose(PerSourceCap());
        if (source < 0) return nullptr;
    }
    return std::make_unique<readfile>(this, false, source);
}

void file::DropSource(int index, const std::string& why) {
    if (!sources.Drop(index, why)) return;
    // Kept with the job, so a resumed run does not ask that mirror again.
    if (index > 0) owner_->store().Put(URLNAME, job_key::DROPPED, sources.DroppedText());
}

uint32_t file::ConnectionsWorthOpening() const {
    const uint32_t maxnum = ConnectionCap();
    if (!settings_.ADAPTIVE) return maxnum;
    // FTP: a login the probe found slow is paid by each further connection; the probe's own
    // carries the file from its start, and helpers follow once the rate says they are worth
    // their login.
    if (url.protocol == ProtocolFtp && setupSeconds_.load() >= kSlowSetupSeconds) return 1;
    // A connection costs a handshake and a request (over FTP a login), worth it only for a share
    // of at least this much: a small file comes in one request.
    constexpr int64_t kWorthwhileShare = 1 << 20;
    const int64_t missing = std::max<int64_t>(0, LENGTH - downloaded.load());
    return static_cast<uint32_t>(std::clamp<int64_t>(missing / kWorthwhileShare, 1, maxnum));
}

bool file::CheckDiskSpace() {
    const std::string path = LOCALFILE;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs vfs{};
    if (::statvfs(dir.c_str(), &vfs) != 0) return true;  // the open says what is wrong
    const std::optional<uint64_t> free = FreeBytes(vfs.f_blocks, vfs.f_bavail, vfs.f_frsize);
    if (!free) return true;  // the file system keeps no count: the writes say when it is full
    const uint64_t available = *free;
    // Blocks the file holds already count as room: a new download truncates them, a resumed one
    // keeps its content where it is.
    struct stat st{};
    uint64_t held = 0;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) held = static_cast<uint64_t>(st.st_blocks) * 512;
    const uint64_t total = static_cast<uint64_t>(LENGTH) + BlockCount(LENGTH);
    const uint64_t missing = total - std::min<uint64_t>(total, static_cast<uint64_t>(downloaded.load()));
    const uint64_t need = HasMap() && MapOnDisk() ? missing : total;
    if (need <= available + held) return true;
    AttemptFailed({ErrorKind::LocalFile, FormatString(LoadString(IDS_NO_DISK_SPACE), {path, std::to_string(need), std::to_string(available + held)})});
    return false;
}

bool file::PrepareNewDownload(readfile* probe) {
    ProfileStore& store = owner_->store();
    const int64_t size = probe->probeSize;
    const int64_t recorded = LENGTH;
    // The content and its trailer of one byte per block must fit a file offset.
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max() / 1025 * 1024;
    if (size < 0 || size > kLargest) {
        AttemptFailed({ErrorKind::Protocol, LoadString(IDS_FILE_TOO_LARGE)});
        FailureExit();
        return false;
    }
    SetLength(size);
    downloaded = 0;
    FreeMap();
    FILETIME = probe->probeFileTime;
    ETAG = probe->probeEtag;
    if (!CheckDiskSpace()) {
        FailureExit();
        return false;
    }
    if (!AllocateMap()) {
        AttemptFailed({ErrorKind::Network, LoadString(IDS_MEMORY_ERROR)});
        FailureExit();
        return false;
    }
    const uint32_t maxnum = ConnectionsWorthOpening();
    if (THREADSIZE == 0) {
        uint64_t n = MapLength();
        THREADSIZE = static_cast<uint32_t>(std::min<uint64_t>(n / maxnum + (n % maxnum ? 1 : 0), UINT32_MAX));
    }
    // A record that names the length of a file about to be truncated forgets it first: killed
    // before the new length is stored, the truncated file could otherwise be just that long and
    // pass for finished.
    if (recorded > 0 && !store.Put(URLNAME, job_key::LENGTH, int64_t{-1})) {
        AttemptFailed({ErrorKind::LocalFile, store.WriteFailureText()});
        FailureExit();
        return false;
    }
    // The all-missing map goes in at once and only then does the record learn the length: a run
    // killed in between leaves a job that starts over, never one whose length promises a trailer
    // the file does not hold. Room for the content and the trailer is asked for first.
    const bool ok = OpenLocalFile(true) && (ReserveLocalFile(), WriteWholeMap());
    if (!ok) {
        // Whether the next attempt may fare better is the error's (RetriesRun).
        AttemptFailed(LocalFileFailure(errno));
        FailureExit();
        return false;
    }
    const bool stored = store.WriteTogether([&] {
        store.Put(URLNAME, job_key::THREADSIZE, THREADSIZE);
        store.Put(URLNAME, job_key::ISCONTINUE, ISCONTINUE);
        store.Put(URLNAME, job_key::FILETIME, FILETIME);
        store.Put(URLNAME, job_key::ETAG, ETAG);
        store.Put(URLNAME, job_key::LENGTH, LENGTH);
        return true;
    });
    if (!stored) {
        // A download whose record cannot be kept would be lost to the next run: it does not start.
        AttemptFailed({ErrorKind::LocalFile, store.WriteFailureText()});
        FailureExit();
        return false;
    }
    return true;
}

bool file::PrepareResume(readfile* probe) {
    // The same size is not enough: a validator the server gave before and gives again must match.
    // The blocks of another version are worthless for this one: the download starts over.
    if (IsAnotherVersion({ETAG, FILETIME, LENGTH}, {probe->probeEtag, probe->probeFileTime, probe->probeSize}))
        return StartOverOnNewVersion(probe);
    // The pieces ask with the probe's validators; one the record lacks (a server that began to
    // send it) is kept from now on.
    if ((ETAG.empty() && !probe->probeEtag.empty()) || (FILETIME.empty() && !probe->probeFileTime.empty())) {
        if (ETAG.empty()) ETAG = probe->probeEtag;
        if (FILETIME.empty()) FILETIME = probe->probeFileTime;
        ProfileStore& store = owner_->store();
        store.WriteTogether([&] {
            store.Put(URLNAME, job_key::FILETIME, FILETIME);
            store.Put(URLNAME, job_key::ETAG, ETAG);
            return true;
        });
    }
    if (!CheckDiskSpace()) {
        FailureExit();
        return false;
    }
    if (!OpenLocalFile(false)) {
        // A folder that is gone or cannot be written is said as such.
        const int error = errno;
        const bool folder = error == ENOENT || error == EACCES || error == EROFS || error == ENOTDIR || error == ENOSPC;
        // A link put in the file's place is never written through, now or on a retry.
        JobFailure failure = LocalFileFailure(error);
        if (!folder && error != ELOOP) failure.text = LoadString(IDS_CANT_RESUME);
        AttemptFailed(failure);
        FailureExit();
        return false;
    }
    // A file cut short since its trailer was read no longer holds what the map says.
    if (localFile_.Size() < LENGTH + static_cast<int64_t>(MapLength())) {
        CloseLocalFile();
        FreeMap();
        return PrepareNewDownload(probe);
    }
    return true;
}

void file::NoteFailure(const JobFailure& failure) {
    std::lock_guard<std::mutex> lock(errorLock_);
    errorKind = failure.kind;
    endedBy_ = failure.kind;
    systemError_ = failure.systemError;
    noRetry_ = failure.noRetry;
}

void file::AttemptFailed(const JobFailure& failure) {
    // A failure that ended the run already stands: its text is the one that explains it.
    if (!failed) NoteFailure(failure);
    PostStatusLine(failure.text);
}

void file::SetWorkerError(const JobFailure& failure) {
    std::lock_guard<std::mutex> lock(errorLock_);
    workerError_ = failure;
}

JobFailure file::WorkerError() {
    std::lock_guard<std::mutex> lock(errorLock_);
    return workerError_;
}

void file::FailJob(const JobFailure& failure) {
    if (failed.exchange(true)) return;
    NoteFailure(failure);
    PostStatusLine(failure.text);
    StopWorkers();
}

bool file::RetriesAfterFailure() {
    std::lock_guard<std::mutex> lock(errorLock_);
    return !noRetry_ && RetriesRun(endedBy_, systemError_);
}

bool file::SpawnWorker(readfile& w) {
    // One made while the pieces stop for another version of the file ends at once as well.
    if (stopRequested || versionState_.load() == VersionRestartPending) w.StopWorker();
    if (!w.Start(static_cast<size_t>(LiveSettings()->STACKSIZE) * 1024)) return false;
    w.Post(msg::WorkerRun{});
    return true;
}

bool file::ListAndSpawnWorker(std::unique_ptr<readfile> made) {
    readfile& w = *made;
    {
        std::lock_guard<std::mutex> list(listLock_);
        workers_.push_front(std::move(made));
        ++workerCount;
    }
    if (SpawnWorker(w)) return true;
    // Never started: nothing to join, so it goes under the lock.
    std::lock_guard<std::mutex> list(listLock_);
    workers_.pop_front();
    --workerCount;
    return false;
}

void file::StartWorkers(readfile* probe) {
    const uint32_t maxnum = ConnectionsWorthOpening();
    bool spawnFailed = false;
    {
        std::lock_guard<std::mutex> piece(pieceLock_);
        while (static_cast<uint32_t>(workerCount.load()) < maxnum && HasFreeBlockLocked()) {
            // The probe's answer is its server's: the piece that reads it is on the job's own URL.
            auto made = MakeWorker(probe ? 0 : -1);
            if (!made) break;
            readfile& w = *made;
            uint64_t first = 0, last = 0;
            NextPieceLocked(first, last);
            w.current = first;
            w.last = last;
            // The probe's answer carries the file from its first byte: the piece that starts there
            // reads it instead of asking again.
            if (probe && first == 0) w.TakeProbeAnswer(*probe);
            // Only the first piece can start at block 0.
            probe = nullptr;
            if (!ListAndSpawnWorker(std::move(made))) {
                spawnFailed = true;
                break;
            }
        }
    }
    BeginDownloading();
    // No worker at all: every block is present already (or a thread could not be made).
    if (workerCount.load() == 0) {
        if (spawnFailed) {
            AttemptFailed({ErrorKind::Network, LoadString(IDS_CANT_CREATE_THREADS)});
            {
                std::lock_guard<std::mutex> lock(fileLock_);
                if (MapOnDisk()) WriteMapChanges(false);
                CloseLocalFile();
            }
            EndAttempt();
            Post(msg::JobFailed{});
            return;
        }
        OnWorkerDone(nullptr, false);
    }
}

void file::AddHelpersIfSlow() {
    // The connections were opened for the shares worth one; a server slower than that share
    // suggests gets the rest of MAXNUM once the measured rates say the remainder takes long.
    constexpr double kWorthHelpingSeconds = 1.0;
    const int64_t limit = rateLimit.rate();
    const uint32_t maxnum = ConnectionCap();
    if (!settings_.ADAPTIVE || !PART || stopRequested || failed || versionState_.load() == VersionRestartPending) return;
    if (static_cast<uint32_t>(workerCount.load()) >= maxnum || wholeBodyReader_.load()) return;
    double remaining = 0, rate = 0;
    {
        std::lock_guard<std::mutex> list(listLock_);
        for (const auto& w : workers_) {
            if (w->Remaining() == 0 || w->Remaining() > map_.size()) continue;
            const double r = w->BlocksPerSecond();
            if (r < 0) return;  // not all measured yet
            remaining += static_cast<double>(w->Remaining());
            rate += r;
        }
    }
    // A helper's connection first costs what the probe's did.
    if (remaining == 0 || (rate > 0 && remaining / rate < kWorthHelpingSeconds + setupSeconds_.load())) return;
    // Under a speed limit the rest takes as long as the limit says once the connections at work
    // bring that much (their rates leave out the limit's waits): a helper would only share it.
    if (limit > 0 && rate * kBlockSize >= static_cast<double>(limit)) return;
    std::lock_guard<std::mutex> piece(pieceLock_);
    while (static_cast<uint32_t>(workerCount.load()) < maxnum) {
        auto made = MakeWorker();
        if (!made) return;
        readfile& w = *made;
        w.current = 1;  // no piece: it takes one over
        w.last = 0;
        if (!ListAndSpawnWorker(std::move(made))) return;
    }
}

void file::DeleteWorker(readfile* w) {
    w->Join();
    std::unique_ptr<readfile> gone;
    {
        std::lock_guard<std::mutex> lock(listLock_);
        for (auto it = workers_.begin(); it != workers_.end(); ++it)
            if (it->get() == w) {
                gone = std::move(*it);
                workers_.erase(it);
                break;
            }
        --workerCount;
    }
}

void file::OnWorkerDone(readfile* worker, bool stopped) {
    if (worker) {
        const bool sourceDropped = !sources.Usable(worker->Source());
        DeleteWorker(worker);
        if (sourceDropped) DROPPED = sources.DroppedText();
        // A dropped source's worker gave its piece back: a connection to another source takes it.
        if (sourceDropped && !stopped && !stopRequested && !failed && versionState_.load() == VersionUnchanged) {
            std::lock_guard<std::mutex> piece(pieceLock_);
            if (HasFreeBlockLocked()) {
                if (auto made = MakeWorker()) {
                    made->current = 1;  // no piece: it takes what was given back
                    made->last = 0;
                    ListAndSpawnWorker(std::move(made));
                }
            }
        }
        if (workerCount.load() > 0) {
            // Every block is in: workers still connecting or logging in have nothing left to fetch.
            bool all = false;
            {
                std::lock_guard<std::mutex> lock(fileLock_);
                all = map_.AllPresent();
            }
            if (all) StopWorkers();
            return;
        }
    }
    // Every worker has ended after a piece met another version: nothing writes any more.
    if (versionState_.load() == VersionRestartPending && !stopRequested && !failed) return RestartOnNewVersion();
    if (!map_.AllPresent() || downloaded.load() != LENGTH) {
        {
            std::lock_guard<std::mutex> lock(fileLock_);
            if (MapOnDisk()) WriteMapChanges(false);
            localFile_.SyncNow();
            CloseLocalFile();
        }
        // The workers gave up: the row says why, with the kind of what they met (each piece
        // judged that failure itself; the run's retry stays open). Workers that ended without a
        // word left blocks missing all the same: their connections did not bring them.
        const JobFailure why = WorkerError();
        if (!stopRequested && !failed) {
            if (!why.text.empty()) {
                PostStatusLine(why.text);
                errorKind = why.kind;
            } else if (RunErrorKind() == ErrorKind::None) {
                errorKind = ErrorKind::Network;
            }
        }
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    FinishRun();
}

void file::FinishRun() {
    JobFailure error;
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        // The map goes only from the file that was written, and only once it is gone for sure.
        // The system writes the rest back in its own time; a forced write of the whole file here
        // would cost seconds per gigabyte.
        if (!localFile_.StillAt(LOCALFILE)) error = {ErrorKind::LocalFile, LoadString(IDS_CANT_SAVE_FILE)};
        else if (!TruncateToLength()) error = LocalFileFailure(errno);
        CloseLocalFile();
    }
    if (error.kind != ErrorKind::None) {
        AttemptFailed(error);
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    if (!CheckFinishedFile(*this)) {
        EndAttempt();
        Post(msg::JobFailed{});
        return;
    }
    FreeMap();
    if (!FILETIME.empty() && MFILETIME) SetFileTimeFromHeader();
    FinishAttempt();
    Post(msg::JobDone{});
}

void file::SetFileTimeFromHeader() {
    time_t t = 0;
    if (!ParseLastModified(FILETIME, t)) return;
    struct timeval tv[2];
    tv[0].tv_sec = tv[1].tv_sec = t;
    tv[0].tv_usec = tv[1].tv_usec = 0;
    ::utimes(LOCALFILE.c_str(), tv);
}

void file::OnJobFailed() {
    if (!stopRequested) PlaySound(LiveSettings()->SOUND2);
    if (!stopRequested && retriesLeft > 0 && RetriesAfterFailure()) {
        --retriesLeft;
        // A resumable map stays: the next attempt resumes instead of destroying what is there.
        // A map never written whole into the file describes nothing on disk: start over.
        if (!ISCONTINUE || LENGTH <= 0 || !MapOnDisk()) FreeMap();
        BeginRetryWait();
        connections = 0;
        failed = false;
        SetWorkerError({});
        // A start over that a failure overtook is the next attempt's: its probe finds the change.
        int pending = VersionRestartPending;
        versionState_.compare_exchange_strong(pending, VersionUnchanged);
        ResetHandOut();
        DropProbe();
        workerCount = 0;
        // The pause a busy server named, else one that doubles with every attempt.
        const int64_t asked = retryAfterMs.exchange(-1);
        const int64_t pause = asked >= 0 ? asked : std::min<int64_t>(int64_t{2000} << std::min(retriesMade_, 20), kMaxRetryAfterMs);
        ++retriesMade_;
        if (pause <= 2000) PostStatusLine(LoadString(IDS_RETRY_WAIT));
        int64_t shown = -1;
        for (int64_t waited = 0; waited < pause && !stopRequested; waited += 50) {
            const int64_t left = (pause - waited + 999) / 1000;
            if (pause > 2000 && left != shown) {
                PostStatusLine(FormatString(LoadString(IDS_RETRY_WAIT_SECONDS), {std::to_string(left)}));
                shown = left;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (stopRequested) {
            EndAttempt();
            Post(msg::JobFailed{});
        } else {
            BeginStarting();
            Post(msg::JobStart{});
        }
        return;
    }
    // A local file that never received content is not left behind, so the next try takes the
    // same name instead of a renamed one.
    struct stat st{};
    if ((LENGTH <= 0 || !MapOnDisk()) && ::lstat(LOCALFILE.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(LOCALFILE.c_str());
    WriteLog(JobLogStop);
    Post(msg::Quit{});
    PostJobEnded(false);
}

void file::OnJobDone() {
    PlaySound(LiveSettings()->SOUND3);
    WriteLog(JobLogFinish);
    Post(msg::Quit{});
    PostJobEnded(true);
}

}  // namespace qb
