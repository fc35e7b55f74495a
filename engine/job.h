#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "engine/block_map.h"
#include "engine/job_record.h"
#include "engine/job_url.h"
#include "engine/message_queue.h"
#include "engine/rate_limit.h"
#include "engine/settings.h"

namespace qb {

class AllFileList;
class JobOwner;
class ProfileStore;
class readfile;

enum JobState : int {
    JobIdle = 0,
    JobStarting = 1,
    JobProbing = 2,
    JobDownloading = 3,
    JobEnded = 4,
    JobFinished = 5,
    JobRetryWait = 6,
};

enum ProbeResult : int { ProbeSized = 0, ProbeFailed = -1, ProbeStopped = 1, ProbeCompleted = 2 };

// One job: its record and block map, and, once started, the coordinator thread that runs it
// through probe, pieces, retries and the end. The job list owns it while it is queued or running.
class file : public JobRecord {
public:
    explicit file(JobOwner* owner = nullptr);
    ~file();
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // --- record and block map ---
    // 1 loaded without a map, 2 loaded with the map in memory, -1 failed. A local file whose
    // trailer is missing or damaged loads without a map: its next run starts from block 0.
    int LoadJob(const std::string& section);
    // Stores a new job: section, ALLFILE, the empty local file, the "No Start" log.
    void SaveJob();
    // Under the piece lock.
    bool HasFreeBlock();
    bool NextPiece(uint64_t& first, uint64_t& last);
    // Under the piece lock: blocks [first, last] that a worker gave up go back to the hand-out,
    // ahead of the map cursor.
    void ReturnPiece(uint64_t first, uint64_t last);
    bool HasMap() const { return !map_.Empty(); }
    uint64_t MapLength() const { return map_.size(); }
    char MapByte(uint64_t i) const { return map_.Byte(i); }
    bool BlockPresent(uint64_t i) const { return map_.Present(i); }
    // Under the list lock: a block is written by the one worker that claims it first, so two
    // copies of one remainder never both write it. Present blocks count as claimed.
    bool ClaimBlock(uint64_t i) { return claimed_.Set(i); }
    bool BlockClaimed(uint64_t i) const { return claimed_.Present(i); }
    uint64_t MapCursor() const { return mapCursor_; }
    void SetMapCursor(uint64_t c) { mapCursor_ = c; }
    // Under the piece lock: the next run hands out pieces from block 0 again.
    void ResetHandOut() {
        mapCursor_ = 0;
        returnedPieces_.clear();
        // Claims of a run that ended are void: only what reached the map counts.
        claimed_.CopyFrom(map_);
    }
    // Makes an all-missing map of BlockCount(LENGTH) blocks; false when it cannot be allocated.
    bool AllocateMap();
    void FreeMap();
    // True once the whole map has been written into the open local file; until then the file's
    // trailer cannot be trusted and a retry starts over.
    bool MapOnDisk() const { return mapOnDisk_; }
    // Marks blocks [first, first + count) present after their bytes reached the file, under the
    // file lock; counts only blocks that were missing and writes the changed map bytes every
    // UPDATESIZE blocks. False when that map write failed (errno tells why).
    bool MarkBlocksPresent(uint64_t first, uint64_t count);
    // Writes the map bytes changed since the last map write (all of them when `whole`).
    bool WriteMapChanges(bool whole);
    // A finished job: every byte counted and no trailer left to cut.
    bool IsFinished() const { return (LENGTH != 0 && downloaded.load() == LENGTH && !HasMap()) || finishedEmpty_; }

    // --- local file, opened while the workers run ---
    // Creates (truncating) or reopens the local file; false on failure (errno tells why).
    bool OpenLocalFile(bool truncate);
    void CloseLocalFile();
    int localFd() const { return fd_; }
    // Writes bytes at an offset of the open local file (no shared position: workers write in parallel).
    bool WriteAt(const void* data, size_t n, int64_t offset);
    // Forces the file's data, then its map, to disk; at most once per interval.
    void SyncToDisk();
    // Cuts the map off a finished file and checks that the file now holds exactly LENGTH bytes.
    bool TruncateToLength();
    // True while LOCALFILE still names the file that was opened (same device and inode).
    bool LocalFileStillOurs() const;
    // The text of a failed write or open of the local file, from errno: disk full, or the
    // system's reason with the path.
    std::string FileErrorText(int error) const;

    // The last failure a piece worker met, shown when the run ends with blocks missing.
    void SetWorkerError(const std::string& text);
    std::string WorkerError();

    // Ends the run from any thread: shows `text`, and stops every worker; the run is not retried
    // unless `retry`. The first such failure wins.
    void FailJob(const std::string& text, bool retry);

    // --- coordinator ---
    void StartThread();           // creates the thread and posts WM_JOBSTART
    bool ThreadRunning() const { return threadRunning_.load(); }
    void JoinThread();
    void Post(Message m) { queue_.Post(std::move(m)); }
    void PostJobText(const std::string& text, int column);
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
    // The settings a running job takes as they change (proxies, RETRY, STACKSIZE, UPDATESIZE,
    // sounds); any thread. Before the first start: the record's own copy.
    std::shared_ptr<const DownloadSettings> LiveSettings() const {
        auto live = live_.load();
        return live ? live : std::shared_ptr<const DownloadSettings>(std::shared_ptr<void>(), &settings_);
    }
    // Called on the view's thread after the settings were reloaded.
    void RefreshLiveSettings(const DownloadSettings& fresh);

    // The job's speed limit, drawn on by every connection as bytes arrive.
    RateLimit rateLimit;

    std::atomic<int> state{JobIdle};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> noRetry{false};
    std::atomic<int64_t> downloaded{0};
    // LENGTH as the view may read it while the job's threads run; they change both through
    // SetLength.
    int64_t ShownLength() const { return shownLength_.load(std::memory_order_relaxed); }
    void SetLength(int64_t length) {
        LENGTH = length;
        shownLength_.store(length, std::memory_order_relaxed);
    }
    std::atomic<bool> failed{false};   // FailJob was called in this run
    std::atomic<uint64_t> blocksWritten{0};  // blocks written into the file in this object's life
    // The pause a busy server asked for before the next attempt (ms), or -1.
    std::atomic<int64_t> retryAfterMs{-1};
    std::atomic<int> workerCount{0};
    std::atomic<int> connections{0};
    std::atomic<uint32_t> costTime{0};  // COSTTIME while running; the tick adds one a second
    int retriesLeft = 0;
    // Certificates that fail verification are accepted for this job's run (the CLI's --insecure).
    bool insecureTls = false;
    JobUrl url;

    std::mutex pieceLock;
    std::mutex listLock;
    std::mutex fileLock;
    std::list<readfile*> workers;  // newest first
    readfile* probe = nullptr;

private:
    friend class readfile;
    void ThreadMain();
    void Dispatch(const Message& m);
    void OnJobStart();
    void OnProbeDone(readfile* worker, int result);
    void OnWorkerDone(readfile* worker, int stopped);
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
    void StartWorkers();
    bool SpawnWorker(readfile* w);
    void DeleteWorker(readfile* w);
    void SetFileTimeFromHeader();
    void PlaySound(const std::string& name);
    void WriteLog(int kind);

    JobOwner* owner_;
    DownloadSettings settings_;
    std::atomic<std::shared_ptr<const DownloadSettings>> live_;
    BlockMap map_;
    BlockMap claimed_;
    bool mapOnDisk_ = false;
    bool finishedEmpty_ = false;  // loaded: a download of an empty file that finished
    uint64_t mapCursor_ = 0;
    std::vector<std::pair<uint64_t, uint64_t>> returnedPieces_;  // under the piece lock
    std::mutex errorLock_;
    std::string workerError_;
    dev_t fileDev_ = 0;
    ino_t fileIno_ = 0;
    uint64_t blocksSinceWrite_ = 0;
    std::vector<uint64_t> dirtyBlocks_;
    std::chrono::steady_clock::time_point lastSync_{};
    int fd_ = -1;
    std::mutex writeLock_;

    MessageQueue queue_;
    std::thread thread_;
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> endPosted_{false};
    std::atomic<int64_t> shownLength_{0};
    int retriesMade_ = 0;
    bool quit_ = false;
};

class JobListCore;
// The job a row's list holds while it is Waiting or running; nullptr otherwise. For the engine's
// own code and its tests: the front ends see rows only.
file* HeldJob(JobListCore& core, int row);

// Deletes a job section. Always reports success.
bool DeleteJobSection(ProfileStore& store, const std::string& name);

}  // namespace qb
