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

#include "engine/checksum.h"
#include "engine/http_protocol.h"
#include "engine/job.h"
#include "engine/job_log.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "engine/readfile.h"
#include "engine/retry_after.h"
#include "resources/string_table.h"

namespace qb {

file::file(JobOwner* owner) : owner_(owner) {}

file::~file() {
    RequestStop();
    JoinThread();
    for (readfile* w : workers) delete w;
    workers.clear();
    delete probe;
    probe = nullptr;
    CloseLocalFile();
}

void file::JoinThread() {
    if (thread_.joinable()) thread_.join();
}

void file::StartThread() {
    threadRunning_ = true;
    try {
        thread_ = std::thread([this] {
            try {
                ThreadMain();
            } catch (...) {
                // Whatever went wrong, the view must learn that this run is over.
                PostJobEnded(false);
            }
            threadRunning_ = false;
        });
    } catch (...) {
        // No thread (a process limit): the job ends with the reason instead of the process.
        threadRunning_ = false;
        PostJobText(LoadString(IDS_CANT_CREATE_THREADS), 1);
        PostJobEnded(false);
        return;
    }
    Post(Message{WM_JOBSTART});
}

void file::PostJobEnded(bool finished) {
    if (endPosted_.exchange(true)) return;
    Message ended;
    ended.id = WM_JOBENDED;
    ended.wParam = this;
    ended.lParam = finished ? 1 : 0;
    owner_->PostToView(std::move(ended));
}

void file::ThreadMain() {
    retriesLeft = static_cast<int>(owner_->SettingsSnapshot().RETRY);
    Message m;
    while (!quit_) {
        if (queue_.Get(m, std::chrono::seconds(1))) Dispatch(m);
        else if (state.load() == JobDownloading && workerCount.load() > 0) SyncToDisk();
    }
    // Seconds of this job, summed over all runs.
    COSTTIME = costTime.load();
    owner_->store().WriteProfileInt(URLNAME, "COSTTIME", COSTTIME);
}

void file::Dispatch(const Message& m) {
    switch (m.id) {
    case WM_JOBSTART: OnJobStart(); break;
    case WM_PROBEDONE: OnProbeDone(static_cast<readfile*>(m.wParam), static_cast<int>(m.lParam)); break;
    case WM_WORKERDONE: OnWorkerDone(static_cast<readfile*>(m.wParam), static_cast<int>(m.lParam)); break;
    case WM_JOBFAILED: OnJobFailed(); break;
    case WM_JOBDONE: OnJobDone(); break;
    case WM_CONNUP: ++connections; break;
    case WM_CONNDOWN: --connections; break;
    case WM_QUIT: quit_ = true; break;
    default: break;
    }
}

void file::PostJobText(const std::string& text, int column) {
    Message m;
    m.id = WM_JOBTEXT;
    m.wParam = this;
    m.lParam = column;
    m.text = text;
    owner_->PostToView(std::move(m));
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
    std::lock_guard<std::mutex> lock(listLock);
    if (probe) probe->StopWorker();
    for (readfile* w : workers) w->StopWorker();
}

void file::PlaySound(const std::string& name) {
    if (LiveSettings()->USESOUND && !name.empty()) owner_->sound().Play(name);
}

void file::RefreshLiveSettings(const DownloadSettings& fresh) {
    auto next = std::make_shared<DownloadSettings>(*LiveSettings());
    next->PROXY = fresh.PROXY;
    next->HTTPNO = fresh.HTTPNO;
    next->HTTPADDRESS = fresh.HTTPADDRESS;
    next->HTTPPORT = fresh.HTTPPORT;
    next->HTTPAUTH = fresh.HTTPAUTH;
    next->HTTPUSER = fresh.HTTPUSER;
    next->HTTPPASS = fresh.HTTPPASS;
    next->FTPNO = fresh.FTPNO;
    next->FTPADDRESS = fresh.FTPADDRESS;
    next->FTPPORT = fresh.FTPPORT;
    next->FTPAUTH = fresh.FTPAUTH;
    next->FTPUSER = fresh.FTPUSER;
    next->FTPPASS = fresh.FTPPASS;
    next->RETRY = fresh.RETRY;
    next->STACKSIZE = fresh.STACKSIZE;
    next->UPDATESIZE = fresh.UPDATESIZE;
    next->USESOUND = fresh.USESOUND;
    next->SOUND1 = fresh.SOUND1;
    next->SOUND2 = fresh.SOUND2;
    next->SOUND3 = fresh.SOUND3;
    next->SOUND4 = fresh.SOUND4;
    live_.store(std::move(next));
    rateLimit.SetRate(EffectiveRate(LIMITRATE, fresh.LIMITRATE));
}

void file::WriteLog(int kind) { WriteJobLog(*this, downloaded.load(), kind); }

void file::OnJobStart() {
    state = JobStarting;
    SetLength(LENGTH);
    settings_ = owner_->SettingsSnapshot();
    live_.store(std::make_shared<const DownloadSettings>(settings_));
    rateLimit.SetRate(EffectiveRate(LIMITRATE, settings_.LIMITRATE));
    PlaySound(LiveSettings()->SOUND1);
    if (REALURLNAME.empty()) REALURLNAME = URLNAME;
    if (!ParseJobUrl(REALURLNAME, url)) {
        PostJobText(LoadString(IDS_URL_FORMATION), 1);
        noRetry = true;
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    if (url.protocol == ProtocolOther) {
        PostJobText(LoadString(IDS_UNSUPPORTED_PROTOCOL), 1);
        noRetry = true;
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    if (url.pathWasEmpty && LOCALFILE.empty()) LOCALFILE = "noname.html";
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    // Every block arrived in an earlier run, which ended before it cut the trailer off: nothing
    // is left to fetch.
    if (HasMap() && map_.AllPresent() && MapOnDisk()) {
        if (!OpenLocalFile(false)) {
            PostJobText(FileErrorText(errno), 1);
            return FailureExit();
        }
        state = JobDownloading;
        return OnWorkerDone(nullptr, 0);
    }
    PostJobText(StatusText(IDS_CONNECTING), 1);
    auto* p = new readfile(this, true);
    {
        std::lock_guard<std::mutex> lock(listLock);
        probe = p;
    }
    if (stopRequested) p->StopWorker();
    if (!p->Start(static_cast<size_t>(LiveSettings()->STACKSIZE) * 1024)) {
        {
            std::lock_guard<std::mutex> lock(listLock);
            probe = nullptr;
        }
        delete p;
        PostJobText(LoadString(IDS_CANT_CREATE_THREADS), 1);
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    p->Post(Message{WM_WORKERRUN});
    state = JobProbing;
}

void file::FailureExit() {
    CloseLocalFile();
    {
        std::lock_guard<std::mutex> lock(listLock);
        delete probe;
        probe = nullptr;
    }
    state = JobEnded;
    Post(Message{WM_JOBFAILED});
}

void file::OnProbeDone(readfile* worker, int result) {
    worker->Join();
    auto dropProbe = [&] {
        std::lock_guard<std::mutex> lock(listLock);
        delete probe;
        probe = nullptr;
    };
    if (result == ProbeStopped) {
        PostJobText(LoadString(IDS_STOPPED), 1);
        dropProbe();
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    if (result == ProbeFailed) {
        dropProbe();
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    if (result == ProbeCompleted) {
        dropProbe();
        if (!CheckFinishedFile(*this)) {
            state = JobEnded;
            Post(Message{WM_JOBFAILED});
            return;
        }
        state = JobFinished;
        Post(Message{WM_JOBDONE});
        return;
    }
    if (!(HasMap() ? PrepareResume(worker) : PrepareNewDownload(worker))) return;
    dropProbe();
    PostJobText(StatusText(IDS_DOWNLOADING), 1);
    PostJobText(LoadString(ISCONTINUE ? IDS_YES : IDS_NO), 2);
    StartWorkers();
}

namespace {
// The value of a header line ("Name: value\r\n" -> "value").
std::string HeaderLineValue(const std::string& line) {
    std::string name, value;
    return SplitHeaderField(line, name, value) ? value : std::string();
}

}  // namespace

bool file::CheckDiskSpace() {
    const std::string path = LOCALFILE;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs vfs{};
    if (::statvfs(dir.c_str(), &vfs) != 0) return true;  // the open says what is wrong
    uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    // Blocks the file holds already count as room: a new download truncates them, a resumed one
    // keeps its content where it is.
    struct stat st{};
    uint64_t held = 0;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) held = static_cast<uint64_t>(st.st_blocks) * 512;
    const uint64_t total = static_cast<uint64_t>(LENGTH) + BlockCount(LENGTH);
    const uint64_t missing = total - std::min<uint64_t>(total, static_cast<uint64_t>(downloaded.load()));
    const uint64_t need = HasMap() && MapOnDisk() ? missing : total;
    if (need <= available + held) return true;
    PostJobText(FormatString(LoadString(IDS_NO_DISK_SPACE), {path, std::to_string(need), std::to_string(available + held)}), 1);
    noRetry = true;
    return false;
}

bool file::PrepareNewDownload(readfile* probe) {
    ProfileStore& store = owner_->store();
    const int64_t size = probe->probeSize;
    // The content and its trailer of one byte per block must fit a file offset.
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max() / 1025 * 1024;
    if (size < 0 || size > kLargest) {
        PostJobText(LoadString(IDS_FILE_TOO_LARGE), 1);
        noRetry = true;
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
        PostJobText(LoadString(IDS_MEMORY_ERROR), 1);
        FailureExit();
        return false;
    }
    uint32_t maxnum = std::max<uint32_t>(1, MAXNUM);
    if (THREADSIZE == 0) {
        uint64_t n = MapLength();
        THREADSIZE = static_cast<uint32_t>(std::min<uint64_t>(n / maxnum + (n % maxnum ? 1 : 0), UINT32_MAX));
    }
    // The all-missing map goes in at once (the content stays sparse) and only then does the
    // record learn the length: a run killed in between leaves a job that starts over, never one
    // whose length promises a trailer the file does not hold.
    bool ok = OpenLocalFile(true);
    if (ok) {
        std::lock_guard<std::mutex> lock(fileLock);
        ok = WriteMapChanges(true);
    }
    if (!ok) {
        const int error = errno;
        PostJobText(FileErrorText(error), 1);
        // No room or no right to write stays so for the next attempt; a missing folder may not.
        if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS) noRetry = true;
        FailureExit();
        return false;
    }
    store.WriteTogether([&] {
        store.WriteProfileInt(URLNAME, "THREADSIZE", THREADSIZE);
        store.WriteProfileInt(URLNAME, "ISCONTINUE", ISCONTINUE);
        store.WriteProfileString(URLNAME, "FILETIME", FILETIME);
        store.WriteProfileString(URLNAME, "ETAG", ETAG);
        store.WriteProfileInt64(URLNAME, "LENGTH", LENGTH);
        return true;
    });
    return true;
}

bool file::PrepareResume(readfile* probe) {
    // The same size is not enough: a validator the server gave before and gives again must match.
    const bool etagChanged = !ETAG.empty() && !probe->probeEtag.empty() && ETAG != probe->probeEtag;
    const std::string before = HeaderLineValue(FILETIME), now = HeaderLineValue(probe->probeFileTime);
    const bool timeChanged = !before.empty() && !now.empty() && before != now;
    if (probe->probeSize != LENGTH || etagChanged || timeChanged) {
        // Starting over would destroy the partial file; the text tells the user to delete the job.
        PostJobText(LoadString(IDS_FILE_CHANGED), 1);
        noRetry = true;
        FailureExit();
        return false;
    }
    if (!CheckDiskSpace()) {
        FailureExit();
        return false;
    }
    if (!OpenLocalFile(false)) {
        // A folder that is gone or cannot be written is said as such.
        const int error = errno;
        const bool folder = error == ENOENT || error == EACCES || error == EROFS || error == ENOTDIR || error == ENOSPC;
        PostJobText(folder ? FileErrorText(error) : LoadString(IDS_CANT_RESUME), 1);
        FailureExit();
        return false;
    }
    // A file cut short since its trailer was read no longer holds what the map says.
    struct stat st{};
    if (::fstat(fd_, &st) != 0 || st.st_size < LENGTH + static_cast<int64_t>(MapLength())) {
        CloseLocalFile();
        FreeMap();
        return PrepareNewDownload(probe);
    }
    return true;
}

void file::SetWorkerError(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorLock_);
    workerError_ = text;
}

std::string file::WorkerError() {
    std::lock_guard<std::mutex> lock(errorLock_);
    return workerError_;
}

void file::FailJob(const std::string& text, bool retry) {
    if (failed.exchange(true)) return;
    if (!retry) noRetry = true;
    PostJobText(text, 1);
    StopWorkers();
}

bool file::SpawnWorker(readfile* w) {
    if (stopRequested) w->StopWorker();
    if (!w->Start(static_cast<size_t>(LiveSettings()->STACKSIZE) * 1024)) return false;
    w->Post(Message{WM_WORKERRUN});
    return true;
}

void file::StartWorkers() {
    uint32_t maxnum = std::max<uint32_t>(1, MAXNUM);
    bool spawnFailed = false;
    {
        std::lock_guard<std::mutex> piece(pieceLock);
        while (static_cast<uint32_t>(workerCount.load()) < maxnum && HasFreeBlock()) {
            auto* w = new readfile(this, false);
            uint64_t first = 0, last = 0;
            NextPiece(first, last);
            w->current = first;
            w->last = last;
            {
                std::lock_guard<std::mutex> list(listLock);
                workers.push_front(w);
                ++workerCount;
            }
            if (!SpawnWorker(w)) {
                std::lock_guard<std::mutex> list(listLock);
                workers.remove(w);
                --workerCount;
                delete w;
                spawnFailed = true;
                break;
            }
        }
    }
    state = JobDownloading;
    // No worker at all: every block is present already (or a thread could not be made).
    if (workerCount.load() == 0) {
        if (spawnFailed) {
            PostJobText(LoadString(IDS_CANT_CREATE_THREADS), 1);
            std::lock_guard<std::mutex> lock(fileLock);
            if (MapOnDisk()) WriteMapChanges(false);
            CloseLocalFile();
            state = JobEnded;
            Post(Message{WM_JOBFAILED});
            return;
        }
        OnWorkerDone(nullptr, 0);
    }
}

void file::DeleteWorker(readfile* w) {
    w->Join();
    std::lock_guard<std::mutex> lock(listLock);
    workers.remove(w);
    --workerCount;
    delete w;
}

void file::OnWorkerDone(readfile* worker, int stopped) {
    if (worker) {
        DeleteWorker(worker);
        if (workerCount.load() > 0) return;
    }
    if (!map_.AllPresent() || downloaded.load() != LENGTH) {
        {
            std::lock_guard<std::mutex> lock(fileLock);
            if (MapOnDisk()) WriteMapChanges(false);
            if (fd_ >= 0) ::fdatasync(fd_);
            CloseLocalFile();
        }
        // The workers gave up: the row says why.
        const std::string why = WorkerError();
        if (!stopRequested && !failed && !why.empty()) PostJobText(why, 1);
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    FinishRun();
}

void file::FinishRun() {
    std::string error;
    {
        std::lock_guard<std::mutex> lock(fileLock);
        // The map goes only from the file that was written, and only once it is gone for sure.
        // The system writes the rest back in its own time; a forced write of the whole file here
        // would cost seconds per gigabyte.
        if (!LocalFileStillOurs()) {
            error = LoadString(IDS_CANT_SAVE_FILE);
            noRetry = true;
        } else if (!TruncateToLength()) {
            error = FileErrorText(errno);
        }
        CloseLocalFile();
    }
    if (!error.empty()) {
        PostJobText(error, 1);
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    if (!CheckFinishedFile(*this)) {
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    FreeMap();
    if (!FILETIME.empty() && MFILETIME) SetFileTimeFromHeader();
    state = JobFinished;
    Post(Message{WM_JOBDONE});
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
    if (!stopRequested && !noRetry && retriesLeft > 0) {
        --retriesLeft;
        // A resumable map stays: the next attempt resumes instead of destroying what is there.
        // A map never written whole into the file describes nothing on disk: start over.
        if (!ISCONTINUE || LENGTH <= 0 || !MapOnDisk()) FreeMap();
        state = JobRetryWait;
        connections = 0;
        failed = false;
        SetWorkerError("");
        {
            std::lock_guard<std::mutex> lock(pieceLock);
            ResetHandOut();
        }
        {
            std::lock_guard<std::mutex> lock(listLock);
            probe = nullptr;
        }
        workerCount = 0;
        // The pause a busy server named, else one that doubles with every attempt.
        const int64_t asked = retryAfterMs.exchange(-1);
        const int64_t pause = asked >= 0 ? asked : std::min<int64_t>(int64_t{2000} << std::min(retriesMade_, 20), kMaxRetryAfterMs);
        ++retriesMade_;
        if (pause <= 2000) PostJobText(LoadString(IDS_RETRY_WAIT), 1);
        int64_t shown = -1;
        for (int64_t waited = 0; waited < pause && !stopRequested; waited += 50) {
            const int64_t left = (pause - waited + 999) / 1000;
            if (pause > 2000 && left != shown) {
                PostJobText(FormatString(LoadString(IDS_RETRY_WAIT_SECONDS), {std::to_string(left)}), 1);
                shown = left;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Post(Message{stopRequested ? static_cast<uint32_t>(WM_JOBFAILED) : static_cast<uint32_t>(WM_JOBSTART)});
        return;
    }
    // A local file that never received content is not left behind, so the next try takes the
    // same name instead of a renamed one.
    struct stat st{};
    if ((LENGTH <= 0 || !MapOnDisk()) && ::lstat(LOCALFILE.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(LOCALFILE.c_str());
    WriteLog(JobLogStop);
    Post(Message{WM_QUIT});
    PostJobEnded(false);
}

void file::OnJobDone() {
    PlaySound(LiveSettings()->SOUND3);
    WriteLog(JobLogFinish);
    Post(Message{WM_QUIT});
    PostJobEnded(true);
}

}  // namespace qb
