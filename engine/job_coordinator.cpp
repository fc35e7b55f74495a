// The job's coordinator thread: probe, first pieces, the end of the last worker, retries.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "engine/http_protocol.h"
#include "engine/job.h"
#include "engine/job_log.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "engine/readfile.h"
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
    thread_ = std::thread([this] {
        try {
            ThreadMain();
        } catch (...) {
        }
        threadRunning_ = false;
    });
    Post(Message{WM_JOBSTART});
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
    if (settings_.USESOUND && !name.empty()) owner_->sound().Play(name);
}

void file::WriteLog(int kind) { WriteJobLog(*this, downloaded.load(), kind); }

void file::OnJobStart() {
    state = JobStarting;
    settings_ = owner_->SettingsSnapshot();
    PlaySound(settings_.SOUND1);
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
    PostJobText(StatusText(IDS_CONNECTING), 1);
    auto* p = new readfile(this, true);
    {
        std::lock_guard<std::mutex> lock(listLock);
        probe = p;
    }
    if (stopRequested) p->StopWorker();
    if (!p->Start(static_cast<size_t>(settings_.STACKSIZE) * 1024)) {
        {
            std::lock_guard<std::mutex> lock(listLock);
            probe = nullptr;
        }
        delete p;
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
        state = JobFinished;
        Post(Message{WM_JOBDONE});
        return;
    }
    ProfileStore& store = owner_->store();
    const int64_t size = worker->probeSize;
    if (!HasMap()) {
        LENGTH = size;
        downloaded = 0;
        if (!AllocateMap()) {
            PostJobText(LoadString(IDS_MEMORY_ERROR), 1);
            return FailureExit();
        }
        uint32_t maxnum = std::max<uint32_t>(1, MAXNUM);
        if (THREADSIZE == 0) {
            uint64_t n = MapLength();
            THREADSIZE = static_cast<uint32_t>(n / maxnum + (n % maxnum ? 1 : 0));
        }
        store.WriteProfileInt64(URLNAME, "LENGTH", LENGTH);
        store.WriteProfileInt(URLNAME, "THREADSIZE", THREADSIZE);
        store.WriteProfileInt(URLNAME, "ISCONTINUE", ISCONTINUE);
        store.WriteProfileString(URLNAME, "FILETIME", FILETIME);
        if (!OpenLocalFile(true)) {
            PostJobText(LoadString(IDS_CANT_SAVE_FILE), 1);
            return FailureExit();
        }
        // The all-missing map goes in at once (the content stays sparse), so a run killed before
        // its first map write still loads and resumes.
        if (ISCONTINUE) {
            std::lock_guard<std::mutex> lock(fileLock);
            WriteMapChanges(true);
        }
    } else {
        if (size != LENGTH) {
            // Starting over would destroy the partial file; the text tells the user to delete the job.
            PostJobText(LoadString(IDS_FILE_CHANGED), 1);
            noRetry = true;
            return FailureExit();
        }
        if (!OpenLocalFile(false)) {
            PostJobText(LoadString(IDS_CANT_RESUME), 1);
            return FailureExit();
        }
    }
    dropProbe();
    PostJobText(StatusText(IDS_DOWNLOADING), 1);
    PostJobText(LoadString(ISCONTINUE ? IDS_YES : IDS_NO), 2);
    StartWorkers();
}

bool file::SpawnWorker(readfile* w) {
    if (stopRequested) w->StopWorker();
    if (!w->Start(static_cast<size_t>(settings_.STACKSIZE) * 1024)) return false;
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
            std::lock_guard<std::mutex> lock(fileLock);
            WriteMapChanges(false);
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
    std::lock_guard<std::mutex> lock(fileLock);
    if (downloaded.load() != LENGTH) {
        if (ISCONTINUE) WriteMapChanges(false);
        if (fd_ >= 0) ::fdatasync(fd_);
        CloseLocalFile();
        state = JobEnded;
        Post(Message{WM_JOBFAILED});
        return;
    }
    // Every block is present: the map goes. The system writes the rest back in its own time; a
    // forced write of the whole file here would cost seconds per gigabyte.
    TruncateToLength();
    CloseLocalFile();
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
    if (!stopRequested) PlaySound(settings_.SOUND2);
    if (!stopRequested && !noRetry && retriesLeft > 0) {
        --retriesLeft;
        // A resumable map stays: the next attempt resumes instead of destroying what is there.
        if (!ISCONTINUE || LENGTH <= 0) FreeMap();
        state = JobRetryWait;
        connections = 0;
        SetMapCursor(0);
        {
            std::lock_guard<std::mutex> lock(listLock);
            probe = nullptr;
        }
        workerCount = 0;
        PostJobText(LoadString(IDS_RETRY_WAIT), 1);
        for (int waited = 0; waited < 2000 && !stopRequested; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Post(Message{stopRequested ? static_cast<uint32_t>(WM_JOBFAILED) : static_cast<uint32_t>(WM_JOBSTART)});
        return;
    }
    WriteLog(JobLogStop);
    Message ended;
    ended.id = WM_JOBENDED;
    ended.wParam = this;
    ended.lParam = 0;
    Post(Message{WM_QUIT});
    owner_->PostToView(std::move(ended));
}

void file::OnJobDone() {
    PlaySound(settings_.SOUND3);
    WriteLog(JobLogFinish);
    Post(Message{WM_QUIT});
    Message ended;
    ended.id = WM_JOBENDED;
    ended.wParam = this;
    ended.lParam = 1;
    owner_->PostToView(std::move(ended));
}

}  // namespace qb
