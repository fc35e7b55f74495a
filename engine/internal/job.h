#pragma once
#include "engine/internal/engine_only.h"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/internal/block_map.h"
#include "engine/internal/job_failure.h"
#include "engine/job_error.h"
#include "engine/job_record.h"
#include "engine/job_url.h"
#include "engine/internal/job_sources.h"
#include "engine/internal/job_state.h"
#include "engine/internal/local_file.h"
#include "engine/internal/pooled_thread.h"
#include "engine/internal/netrc.h"
#include "engine/message_queue.h"
#include "engine/proxy_environment.h"
#include "engine/rate_limit.h"
#include "engine/running_job.h"
#include "engine/settings.h"
#include "engine/internal/split_choice.h"

namespace qb {

class AllFileList;
class JobOwner;
class ProfileStore;
class readfile;

enum ProbeResult : int { ProbeSized = 0, ProbeFailed = -1, ProbeStopped = 1, ProbeCompleted = 2 };

// One job: its record and block map, and, once started, the coordinator thread that runs it
// through probe, pieces, retries and the end. The job list owns it while it is queued or running.
class file : public JobRecord {
public:
    explicit file(JobOwner* owner = nullptr);
    ~file();
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // --- record ---
    // 1 loaded without a map, 2 loaded with the map in memory, -1 failed. A local file whose
    // trailer is missing or damaged loads without a map: its next run starts from block 0.
    int LoadJob(const std::string& section);
    // Stores a new job: section, ALLFILE, the empty local file, the "No Start" log. False, with
    // nothing stored and the list as it was, when the store cannot be written.
    bool SaveJob();
    // The section's keys as the record holds them, for a caller that stores several jobs in one
    // transaction (and writes ALLFILE itself); then MakeLocalFile once they are stored.
    void WriteRecordKeys(ProfileStore& s) const;
    // The empty local file (unless one is there) and the "No Start" log of a stored job.
    void MakeLocalFile();

    // --- pieces: hand-out, take-over and claims (engine/job_pieces.cpp), each under its locks ---
    // The hand-out of pieces, each call under the piece lock. A piece is a run of missing blocks
    // of at most THREADSIZE; blocks a worker gave up go out again first.
    bool HasFreeBlock();
    bool NextPiece(uint64_t& first, uint64_t& last);
    // The next piece becomes the worker's bounds; false when none is free.
    bool GiveNextPiece(readfile& worker);
    // The blocks a worker gave up go back to the hand-out, ahead of the map cursor; it has
    // nothing left to split off.
    void ReturnRestOf(readfile& worker);
    // The next run hands out pieces from block 0 again.
    void ResetHandOut();
    uint64_t MapCursor() const { return mapCursor_; }

    // The worker's bounds, read together (a split may lower `last` at any moment).
    std::pair<uint64_t, uint64_t> PieceBounds(const readfile& worker);
    // A worker with nothing left to fetch takes over the tail of another's piece, or shares its
    // remainder: `choose` sees the loads of the other workers (newest first) and picks. False
    // when it chose none.
    bool TakeOverTail(readfile& taker, const std::function<SplitChoice(const std::vector<WorkerLoad>&)>& choose);
    // The bounds of every worker, newest first (for a report on a run that does not end).
    std::vector<std::pair<uint64_t, uint64_t>> WorkerBounds();

    // What a worker may write of the blocks from `first` on, with `have` bytes of them at hand.
    struct Claim {
        bool pieceOver = false;  // its bound fell below `first`: nothing more to fetch
        uint64_t blocks = 0;     // claimed, from `first` on; 0: `first` is another worker's
        size_t bytes = 0;        // their bytes
    };
    // A block is written by the one worker that claims it first, so two copies of one remainder
    // never both write it. Present blocks count as claimed. The worker's `current` moves past what
    // it claimed, and a copy of the same blocks whose rest is now all taken stops waiting for it.
    Claim ClaimBlocks(readfile& worker, uint64_t first, size_t have);
    // `block` was claimed by another worker: true (and the worker's bound cut before it) when the
    // worker's piece ends here, false when it is one of two copies of a remainder whose rest is
    // not all taken yet.
    bool EndPieceAtClaimed(readfile& worker, uint64_t block);
    // The worker reads past the run of blocks from `block` on that others claimed first, as far
    // as `have` bytes of them are at hand: their bytes, which it drops.
    size_t SkipClaimedBlocks(readfile& worker, uint64_t block, size_t have);
    // A server that offered ranges sent the whole file for one: `worker` becomes the one that
    // reads that body, over every block, and no piece goes out any more. True when it is that
    // worker (it may be already); false when another one is.
    bool BeginWholeBody(readfile& worker);
    bool BlockClaimed(uint64_t i) const { return claimed_.Present(i); }

    // --- block map ---
    bool HasMap() const { return !map_.Empty(); }
    // The workers at work (the probe among them) and their written bytes; a download without a
    // map (a body of no known length) is its one connection's. Any thread.
    std::vector<WorkerFigure> WorkerFigures();
    // Which pieces of `blocksPerPiece` blocks are all present (running_job.h). Any thread.
    std::vector<bool> PiecesPresent(uint64_t blocksPerPiece);
    uint64_t MapLength() const { return map_.size(); }
    char MapByte(uint64_t i) const { return map_.Byte(i); }
    bool BlockPresent(uint64_t i) const { return map_.Present(i); }
    // Makes an all-missing map of BlockCount(LENGTH) blocks; false when it cannot be allocated.
    bool AllocateMap();
    void FreeMap();
    // True once the whole map has been written into the open local file; until then the file's
    // trailer cannot be trusted and a retry starts over.
    bool MapOnDisk() const { return mapOnDisk_; }
    // Writes a worker's claimed blocks [first, first + count) into the file and marks them
    // present; false when either failed (errno tells why).
    bool WriteBlocks(const void* data, size_t bytes, uint64_t first, uint64_t count);
    // The same from the first `bytes` held in a worker's pipe.
    bool WritePipedBlocks(SplicePipe& pipe, size_t bytes, uint64_t first, uint64_t count);
    // Marks blocks [first, first + count) present after their bytes reached the file; counts only
    // blocks that were missing and writes the changed map bytes every UPDATESIZE blocks. False
    // when that map write failed (errno tells why).
    bool MarkBlocksPresent(uint64_t first, uint64_t count);
    // Takes a block back out of the map (in memory and in the trailer): its bytes turned out not
    // to be the file's, as when the server went on past the size it announced.
    void MarkBlockMissing(uint64_t block);
    // The same for blocks [first, first + count), with one trailer write.
    void MarkBlocksMissing(uint64_t first, uint64_t count);
    // Writes the whole map into the open local file.
    bool WriteWholeMap();
    // A finished job: every byte counted and no trailer left to cut.
    bool IsFinished() const { return (LENGTH != 0 && downloaded.load() == LENGTH && !HasMap()) || finishedEmpty_; }

    // --- local file, opened while the workers run ---
    // Creates (truncating) or reopens the local file; false on failure (errno tells why).
    bool OpenLocalFile(bool truncate);
    void CloseLocalFile();
    // Room for the content and its trailer, asked of the file system at once (best effort).
    void ReserveLocalFile();
    // Forces what was written to disk, then closes the file.
    void SyncAndCloseLocalFile();
    // Writes bytes at an offset of the open local file (no shared position: workers write in parallel).
    bool WriteAt(const void* data, size_t n, int64_t offset) { return localFile_.WriteAt(data, n, offset); }
    // Forces the file's data, then its map, to disk; at most once per interval.
    void SyncToDisk();
    // --- failures, each with its kind: the retry and the front ends read the kind ---
    // A failed write or open of the local file, from errno: disk full, or the system's reason
    // with the path.
    JobFailure LocalFileFailure(int error) const { return {ErrorKind::LocalFile, LocalFile::ErrorText(LOCALFILE, error), error}; }
    // This attempt failed (the coordinator's and the probe's failures, any thread): the text goes
    // to the Status column, and its kind is the run's from now on.
    void AttemptFailed(const JobFailure& failure);
    // The last failure a piece worker met, shown when the run ends with blocks missing.
    void SetWorkerError(const JobFailure& failure);
    JobFailure WorkerError();
    // Ends the run from any thread: shows the text, its kind becomes the run's, and every worker
    // stops. The first such failure wins.
    void FailJob(const JobFailure& failure);
    // What the run failed of so far (None while nothing has failed), and whether the job tries it
    // again: not after a failure of the run itself (the probe's, the coordinator's, FailJob's)
    // that the next attempt would meet as well. Pieces that all gave up leave that open: each
    // judged its own failure, and the next attempt's probe asks afresh.
    ErrorKind RunErrorKind() const { return errorKind.load(); }
    bool RetriesAfterFailure();
    // Any piece's thread: an answer came from another version of the file than the one this
    // download began with, and nothing of it was written. The first time in a run the pieces stop
    // and, once every worker has ended, the job starts over from block 0 on the new version
    // (not counted as a retry); a change after that ends the run with FileChanged.
    void AnotherVersionSeen();

    // --- coordinator ---
    void StartThread();           // creates the thread and posts JobStart
    bool ThreadRunning() const { return threadRunning_.load(); }
    // A thread was started and is not joined yet (it may have ended).
    bool HasThread() const { return thread_.Joinable(); }
    void JoinThread();
    void Post(Message m) { queue_.Post(std::move(m)); }
    // What the list shows of the job, named by its id: the Status line, the local file the server
    // named, the figures the run learnt.
    void PostStatusLine(const std::string& text);
    void PostLocalFile(const std::string& path);
    void PostFigures(msg::JobFigures figures);
    // A status text, with a note while certificates that fail verification are accepted.
    std::string StatusText(uint32_t id) const;
    void StopWorkers();
    // Ask the job to stop (the view's Stop).
    void RequestStop();
    bool StopRequested() const { return stopRequested.load(); }

    JobOwner* owner() const { return owner_; }
    void SetOwner(JobOwner* o) { owner_ = o; }
    // The settings the job's threads see, copied when the job starts each attempt.
    const DownloadSettings& settings() const { return settings_; }
    DownloadSettings& mutableSettings() { return settings_; }
    // The settings a running job takes as they change (the keys engine/settings.def marks Live);
    // any thread. Before the first start: the record's own copy.
    std::shared_ptr<const DownloadSettings> LiveSettings() const {
        auto live = live_.load();
        return live ? live : std::shared_ptr<const DownloadSettings>(std::shared_ptr<void>(), &settings_);
    }
    // Called on the view's thread after the settings were reloaded.
    void RefreshLiveSettings(const DownloadSettings& fresh);
    // The job's own speed limit for the rest of this run, bytes a second; below 0 the global
    // LIMITRATE holds. Any thread; the connections draw on it from their next bytes.
    void SetOwnRate(int64_t bytesPerSecond);

    // The job's speed limit, drawn on by every connection as bytes arrive.
    RateLimit rateLimit;

    // --- state (the steps it may take: kJobStateSteps in engine/internal/job_state.h) ---
    JobState State() const { return static_cast<JobState>(state_.load()); }
    // A waiting job starts (the list, before StartThread; the coordinator, after a retry's pause).
    bool BeginStarting() { return SetState(JobStarting); }
    // The list stops a waiting job whose thread never started.
    bool EndWaiting() { return SetState(JobEnded); }
    // The pieces start, or the probe's session reads the file as one stream; any of the job's threads.
    bool BeginDownloading() { return SetState(JobDownloading); }

    std::atomic<bool> stopRequested{false};
    std::atomic<int64_t> downloaded{0};
    // LENGTH as the view may read it while the job's threads run; they change both through
    // SetLength.
    int64_t ShownLength() const { return shownLength_.load(std::memory_order_relaxed); }
    void SetLength(int64_t length) {
        LENGTH = length;
        shownLength_.store(length, std::memory_order_relaxed);
    }
    std::atomic<bool> failed{false};   // FailJob was called in this run
    // What the last attempt failed of; None until one fails (set by any of the job's threads
    // through the failure calls above, read by the view when the run has ended).
    std::atomic<ErrorKind> errorKind{ErrorKind::None};
    std::atomic<uint64_t> blocksWritten{0};  // blocks written into the file in this object's life
    // The pause a busy server asked for before the next attempt (ms), or -1.
    std::atomic<int64_t> retryAfterMs{-1};
    std::atomic<int> workerCount{0};
    std::atomic<int> connections{0};
    std::atomic<uint32_t> costTime{0};  // COSTTIME while running; the tick adds one a second
    // The thread's last write cleared the job's QUEUED mark (JobOwner::LeavesQueueAtEnd).
    std::atomic<bool> queueLeft{false};
    int retriesLeft = 0;
    // Certificates that fail verification are accepted for this job's run (the CLI's --insecure).
    bool insecureTls = false;
    // The login the run sends: the job's own, or the one ~/.netrc gives its host when the job has
    // none (kept for the run only: never stored, shown or logged).
    const std::string& LoginUser() const { return netrcLogin_ ? netrcLogin_->login : USER; }
    const std::string& LoginPass() const { return netrcLogin_ ? netrcLogin_->password : PASS; }
    bool SendsHttpAuth() const { return HTTPUSEAUTH != 0 || netrcLogin_.has_value(); }
    JobUrl url;
    // Where the pieces come from: the URL above and the job's mirrors (set at each start).
    JobSources sources;
    // Any thread: the job stops using source `index` (a line in the job log says why); its
    // workers give their pieces back. The last usable source is kept.
    void DropSource(int index, const std::string& why);

private:
    friend struct JobStateForTest;
    // The one place the state changes: true when the table allows the step from the state it
    // leaves. A refused step keeps the state and is logged and counted: it is the caller's fault.
    bool SetState(JobState to);
    // The coordinator's own steps.
    bool BeginProbing() { return SetState(JobProbing); }
    bool EndAttempt() { return SetState(JobEnded); }
    bool FinishAttempt() { return SetState(JobFinished); }
    bool BeginRetryWait() { return SetState(JobRetryWait); }
    // The file changed on the server: the probe asks again for the new version.
    bool BeginReprobing() { return SetState(JobProbing); }

    void ThreadMain();
    void Dispatch(const Message& m);
    void OnJobStart();
    // The probe of this attempt (or of the new version) starts; its end message carries on.
    void StartProbe();
    // Every worker ended after AnotherVersionSeen: the old version's blocks are dropped and the
    // probe asks for the new one.
    void RestartOnNewVersion();
    // The version a resume found on the server differs from the record's: the run's one start
    // over (false when it is used up, or when the new download could not be prepared).
    bool StartOverOnNewVersion(readfile* probe);
    void OnProbeDone(readfile* worker, int result);
    void OnWorkerDone(readfile* worker, bool stopped);
    void OnJobFailed();
    void OnJobDone();
    void FailureExit();
    // The run is over: tells the view once, whatever path the thread took.
    void PostJobEnded(bool finished);
    // Every block is present: cut the trailer, check the file is still ours, finish.
    void FinishRun();
    // The ProbeSized steps of a new download and of a resumed one; false when the run failed.
    bool PrepareNewDownload(readfile* probe);
    bool PrepareResume(readfile* probe);
    // Free space for what the file still needs; false (and the status said) when it lacks.
    bool CheckDiskSpace();
    // `probe`: the probe whose answer the piece at block 0 may take over.
    void StartWorkers(readfile* probe = nullptr);
    // MAXNUM, or with ADAPTIVE only as many as have a worthwhile share of what is missing; never
    // more than the speed limit feeds.
    uint32_t ConnectionsWorthOpening() const;
    // MAXNUM (at least 1), never more than the speed limit feeds: more would each carry less and
    // look slow for it.
    uint32_t ConnectionCap() const;
    // While downloading with fewer connections than MAXNUM: the rest are started as helpers when
    // the measured rates say the remainder takes a while yet.
    void AddHelpersIfSlow();
    // Keeps at most `cap` workers fetching: the newest beyond it give the rest of their pieces
    // back to the hand-out and end once their bodies stop (a worker still asking for its piece
    // is left for the next tick). The limit's connections when it was lowered.
    void ShedWorkersOver(uint32_t cap);
    // Creates the job's probe for this attempt, owned here until its end message is handled.
    readfile* MakeProbe();
    void DropProbe();
    // Starts a worker's thread; false when it cannot be made.
    bool SpawnWorker(readfile& w);
    // A piece worker on the source with room (`source` 0: the job's own, whatever its count);
    // null when every source has its connections. Under the piece lock.
    std::unique_ptr<readfile> MakeWorker(int source = -1);
    int PerSourceCap() const;
    // Puts a new worker in the list and starts it; false (and out of the list again) when its
    // thread cannot be made. Under the piece lock.
    bool ListAndSpawnWorker(std::unique_ptr<readfile> made);
    // A worker whose end message came: joined and gone.
    void DeleteWorker(readfile* w);
    // Under the piece lock.
    bool HasFreeBlockLocked() const;
    bool NextPieceLocked(uint64_t& first, uint64_t& last);
    // A worker's blocks from `current` on go back to the hand-out, and its body stops before them.
    // Under the piece lock and the list lock.
    void ReturnRestLocked(readfile& worker);
    // Under the file lock (or no worker runs). Changed bytes go only into a trailer that is whole
    // on disk; otherwise (or when asked) the whole map is written.
    bool WriteMapChanges(bool whole);
    // Under the file lock: cuts the map off a finished file and checks that the file now holds
    // exactly LENGTH bytes.
    bool TruncateToLength();
    void SetFileTimeFromHeader();
    // The environment's proxy for this run, when the profile leaves the choice to it; false (the
    // status said) when it names a proxy the engine cannot speak to.
    bool ChooseEnvironmentProxy();
    // Takes the login from ~/.netrc for a job whose URL names none and which has none of its own.
    void ChooseNetrcLogin();
    void PlaySound(const std::string& name);
    void WriteLog(int kind);

    JobOwner* owner_;
    DownloadSettings settings_;
    std::atomic<std::shared_ptr<const DownloadSettings>> live_;
    // LIMITRATE as this run takes it: set when the thread starts, changed by SetOwnRate.
    std::atomic<int64_t> ownRate_{-1};
    // Set on the job's thread at the start, read by RefreshLiveSettings on the view's.
    struct ChosenProxy {
        EnvironmentProxy proxy;
        int protocol;
    };
    std::atomic<std::shared_ptr<const ChosenProxy>> envProxy_;
    // Set at the start of a run, before its workers start; read by them.
    std::optional<NetrcLogin> netrcLogin_;
    BlockMap map_;
    BlockMap claimed_;
    bool mapOnDisk_ = false;
    bool finishedEmpty_ = false;  // loaded: a download of an empty file that finished
    uint64_t mapCursor_ = 0;  // under the piece lock
    std::vector<std::pair<uint64_t, uint64_t>> returnedPieces_;  // under the piece lock
    // The worker reading a whole body sent for a range, once there is one (under the list lock;
    // read without it by the hand-out, where a late look only costs one more request).
    std::atomic<readfile*> wholeBodyReader_{nullptr};
    // Whether this run met another version of the file: Unchanged, RestartPending from the
    // decision until every worker ended (no block is claimed or handed out meanwhile), Restarted
    // once the run started over. A piece's thread sets RestartPending under the list lock, which
    // the claims hold; the coordinator changes it otherwise only while no worker runs.
    enum VersionState : int { VersionUnchanged = 0, VersionRestartPending = 1, VersionRestarted = 2 };
    std::atomic<int> versionState_{VersionUnchanged};
    // Under errorLock_: the failure that ended the run (its kind also in errorKind) and the
    // workers' last.
    void NoteFailure(const JobFailure& failure);
    std::mutex errorLock_;
    ErrorKind endedBy_ = ErrorKind::None;
    int systemError_ = 0;
    bool noRetry_ = false;
    JobFailure workerError_;
    uint64_t blocksSinceWrite_ = 0;  // under the file lock
    std::vector<uint64_t> dirtyBlocks_;  // under the file lock
    LocalFile localFile_;

    // The job's locks, always taken in this order, never the other way round:
    //   pieceLock_ (the hand-out: map cursor, returned pieces), then
    //   listLock_ (the worker list and the probe, every worker's current/last, block claims).
    // fileLock_ (map marks, dirty bytes, trailer writes, and opening or closing the local file
    // while workers run) is taken alone: nothing else is locked while it is held, and it is never
    // held while another is taken. LocalFile's write lock and errorLock_ are leaves.
    std::mutex pieceLock_;
    std::mutex listLock_;
    std::mutex fileLock_;
    // Held while the map is made or freed, and by a reader of it outside the job's threads; a
    // leaf, taken alone.
    std::mutex mapShapeLock_;
    std::list<std::unique_ptr<readfile>> workers_;  // newest first; under the list lock
    std::unique_ptr<readfile> probe_;                // under the list lock

    std::atomic<int> state_{JobIdle};
    MessageQueue queue_;
    PooledThread thread_;
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> endPosted_{false};
    std::atomic<bool> endedFinished_{false};  // what the end posted said: the run finished
    std::atomic<int64_t> shownLength_{0};
    int retriesMade_ = 0;
    // How long the probe took from its start to its answer: what a new connection's set-up is
    // expected to cost (a slow login), for the helpers' choice (seconds, stored as their bits).
    std::atomic<double> setupSeconds_{0};
    std::chrono::steady_clock::time_point probeStarted_{};
    bool quit_ = false;
};

class JobId;
class JobListCore;
// The job the list holds for a job id while it is Waiting or running; nullptr otherwise. For the
// engine's own code and its tests: the front ends see JobStat values only.
file* HeldJob(JobListCore& core, const JobId& id);

}  // namespace qb
