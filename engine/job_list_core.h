#pragma once
#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/all_file.h"
#include "engine/command_ids.h"
#include "engine/file_placement.h"
#include "engine/job_columns.h"
#include "engine/job_error.h"
#include "engine/job_owner.h"
#include "engine/job_record.h"
#include "engine/message_queue.h"
#include "engine/settings.h"

namespace qb {

class CompletionActions;
class file;
class ProfileStore;
class Prompt;

// Told about changes of the rows, on the job list's thread, so a view can follow them.
class JobListObserver {
public:
    virtual ~JobListObserver() = default;
    virtual void RowInserted(int row) {}
    // Rows first..last, inserted together with their cells set (the job list as loaded).
    virtual void RowsInserted(int first, int last) {
        for (int r = first; r <= last; ++r) RowInserted(r);
    }
    virtual void RowRemoved(int row) {}
    virtual void RowMoved(int from, int to) {}
    virtual void CellChanged(int row, int column) {}
};

// Where a row's job stands, as the front ends decide by it (the Status cell holds the text).
enum class JobStatus {
    Ready,     // idle: loaded or added, not queued
    Waiting,   // queued: the list holds the job until the tick starts it
    Running,   // its thread runs (probe, pieces, retries)
    Stopping,  // asked to stop; still running
    Stopped,
    Finished,  // every byte is the server's, and the file holds exactly them
    Failed,    // the run ended unfinished, or the record could not be loaded
};

// The states of a line as the dial dialog shows them (the remote-access numbering).
enum DialState : uint32_t {
    DialAuthenticate = 19,
    DialLoggingIn = 21,
    DialConnected = 0x2000,
    DialDisconnected = 0x2001,
};
// ConnectStatus's answer once the system has released the connection.
inline constexpr int kDialInvalidHandle = 6;

// A job's figures as a value, for a front end that names jobs by id.
struct JobStat {
    std::string id;
    std::string url;        // the job name (the URL without a password)
    std::string localFile;
    std::string comment;
    JobStatus status = JobStatus::Ready;
    std::string errorText;  // the Status text of a job that failed; empty otherwise
    int64_t total = 0;      // as Row: 0 while unknown, -1 for a body without a length
    int64_t downloaded = 0;
    int64_t rate = -1;
    int64_t connections = -1;
};

// The dial-up library: phone-book entries, dialling, hanging up and the connection the view
// knows. The base is the library that cannot be loaded: every operation answers -1.
class DialUp {
public:
    virtual ~DialUp() = default;
    virtual bool Available() { return false; }
    virtual bool Connected() { return !current.empty(); }
    // Sets `current` to the first connected line, or clears it.
    virtual void AdoptConnection() {}
    virtual std::vector<std::string> Entries() { return {}; }
    // Starts dialling an entry: 0 and the new connection's handle, or an error code and its text.
    virtual int Dial(const std::string& entry, const std::string& user, const std::string& password,
                     std::string& handle, std::string& errorText) { return -1; }
    virtual int HangUp(const std::string& handle) { return -1; }
    // 0 with the line's state (and a non-zero error with its text when the line failed);
    // kDialInvalidHandle once the connection is gone.
    virtual int ConnectStatus(const std::string& handle, uint32_t& state, int& error, std::string& errorText) {
        return -1;
    }

    std::string current;  // the view's current connection; empty: none known
};

// The job list without a widget: rows of thirteen text cells with their jobs, ALLFILE, the
// settings, the commands on jobs, the once-a-second tick and the engine's messages. Everything
// runs on the thread that owns it; engine threads only post to its queue.
class JobListCore : public JobOwner {
public:
    // What the front ends see of a row: its texts, and the figures behind them.
    struct Row {
        std::array<std::string, kJobColumnCount> cells;
        JobStatus status = JobStatus::Ready;
        bool hasJob = false;       // Waiting or running: the list holds the job
        bool selected = false;
        int64_t total = 0;         // bytes; 0 while unknown, -1 for a body without a length
        int64_t downloaded = 0;
        int64_t rate = -1;         // bytes a second over the run; below 0 while unknown
        int64_t threads = -1;      // below 0 while unknown
        int64_t connections = -1;
        ErrorKind error = ErrorKind::None;  // why the last run ended unfinished
        std::string id;            // the job's JOBID
    };

    JobListCore(ProfileStore& store, Prompt& prompt, SoundPlayer& sound);
    ~JobListCore() override;

    // The start-up order: ALLFILE, the settings, the rows (and AUTODOWN).
    void Initialize(bool autoDown = true);
    void LoadSettings();
    void LoadJobRows(bool autoDown = true);

    // --- JobOwner ---
    ProfileStore& store() override { return store_; }
    AllFileList& allFile() override { return allFile_; }
    DownloadSettings SettingsSnapshot() override;
    void PostToView(Message m) override;
    Prompt& prompt() override { return prompt_; }
    SoundPlayer& sound() override { return sound_; }
    void SetPendingUrl(const std::string& url, const std::string& comment, const JobRequest& request = {}) override;
    void SetPendingRedirect(const std::string& url, const RedirectOrigin& from) override;
    bool PlaceRenamedFile(std::string& path, const std::string& jobName) override;
    // The pending dialog URL, its comment, the request data it came with and, for a redirect
    // offer, the job that moved.
    struct PendingJob {
        std::string url, comment;
        std::optional<RedirectOrigin> origin;
        JobRequest request;
    };
    bool TakePendingJob(PendingJob& out);
    bool TakePendingUrl(std::string& url, std::string& comment, JobRequest* request = nullptr);

    // --- rows ---
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const Row& row(int i) const { return rows_[static_cast<size_t>(i)].row; }
    void Select(int i, bool on) { rows_[static_cast<size_t>(i)].row.selected = on; }
    void ClearSelection();
    int FindRowByName(const std::string& name) const;  // as IsKnownJob finds it
    int FindRowById(const std::string& id) const;       // -1 when no row has that JOBID
    JobStat Stat(int row) const;
    void SetCell(int row, int column, const std::string& text);
    void RewriteJobList();
    void MoveJobRow(int from, int to);
    bool HasJob(int row) const { return rows_[static_cast<size_t>(row)].job != nullptr; }
    JobStatus Status(int row) const { return rows_[static_cast<size_t>(row)].row.status; }
    bool AnyJob() const;

    // --- operations ---
    // Makes a row's job Waiting (and marks it QUEUED when recording is on). Every way of queueing
    // goes through here or through AddJob: Start, Start all, the scheduled start, AUTODOWN.
    void QueueJob(int row);
    // On: every job made Waiting is marked queued in its section, so that a later process can
    // take the queue up again. The mark is the front end's to clear (SetQueued) when the job's
    // run is over.
    void SetRecordQueued(bool on) { recordQueued_ = on; }
    // The mark of a job queued for a later run, kept in its section by a front end whose queue
    // must outlive its process (the CLI).
    void SetQueued(int row, bool on);  // a failed write is told as StoreFailure
    bool IsQueued(int row) const;
    // For the run of a row's Waiting job only: certificates that fail verification are accepted
    // (the CLI's --insecure). False when the row holds no job.
    bool SetInsecure(int row, bool on);
    // Changes the record of a row's Waiting job before it starts (a limit or a digest given for
    // this run); the change is not stored. False when the row holds no job or it has started.
    bool EditWaitingJob(int row, const std::function<void(JobRecord&)>& edit);
    void StopJob(int row);
    // False, with the row kept and the failure told (StoreFailure), when the store refuses it.
    bool DeleteJob(int row);
    // Returns the new row, or -1 when nothing was added (not a job name, known URL, file rule
    // cancelled); says nothing, as a caught URL is added without asking.
    // -1 as well when the store cannot be written (told as StoreFailure).
    // `request` is what the job is to send of its own (a browser's session, the CLI's headers);
    // AddJobsFromUrls takes one per item, or none.
    int AddJobFromUrl(const std::string& url, const std::string& comment, const JobRequest& request = {});
    // Adds a job per (URL, comment), in order, as AddJobFromUrl adds one, as one operation: the
    // names and local files of the listed jobs are gathered once and kept current while it adds,
    // and the records are stored in one transaction. The row of each URL's job, or -1 for one not
    // added (not a job name, known, or the file rule said no); nullopt when the store could not be
    // written: then nothing was added and the failure was told (StoreFailure).
    std::optional<std::vector<int>> AddJobsFromUrls(const std::vector<std::pair<std::string, std::string>>& items,
                                                    bool queue, const std::vector<JobRequest>& requests = {});
    // The record of the job a followed redirect makes: PrepareJobFromUrl with the local file
    // RedirectLocalFile gives, then InheritRedirectOptions. nullopt as for PrepareJobFromUrl.
    std::optional<JobRecord> PrepareFollowedJob(const std::string& url, const RedirectOrigin& from);
    // Fills a new job's record from a URL with the default settings, the naming rule (or the given
    // local file) and the existing-file rule over the listed jobs' files; nullopt when the URL is
    // no job name (IsJobName), is known, or the rule cancels.
    std::optional<JobRecord> PrepareJobFromUrl(const std::string& url, const std::string& comment,
                                               const std::optional<std::string>& localFile);
    // Creates a job from a filled record the way AddJobFromUrl does from its step of appending
    // the row on (the New job command uses it). Returns the new row, or -1 when the record could
    // not be stored (the list unchanged, the failure told as StoreFailure).
    int AddJob(const JobRecord& record, bool queue);

    // The store's refusal of the last write that failed ("Can't write the profile: PATH: reason"),
    // shown through the prompt as an error when it happened; empty while none failed.
    const std::string& StoreFailure() const { return storeFailure_; }
    void ClearStoreFailure() { storeFailure_.clear(); }
    // Keeps the store's failure text and tells it once through the prompt; for an operation on
    // the list's jobs whose store write failed.
    void ReportStoreFailure();

    // --- commands and their enable rules ---
    void OnStart();
    void OnStop();
    void OnDelete();
    void OnStartAll();
    void OnStopAll();
    void OnSchedule();
    bool CanStart() const;
    bool CanStop() const;
    bool CanDelete() const { return CanStart(); }
    bool CanStartAll() const { return !rows_.empty(); }
    bool CanStopAll() const { return !rows_.empty(); }

    // --- the tick and the messages ---
    void OnSchedulerTick();
    // The moment of the scheduled start while one is pending (TIMEDOWNLOAD on and DOWNLOADTIME
    // readable as a time); nullopt otherwise.
    std::optional<std::time_t> ScheduledStart() const;
    // Handles every posted message; returns how many were handled.
    int ProcessMessages();
    // Installed by the event loop: called (from any thread) when a message was posted.
    void SetWakeHook(std::function<void()> hook);
    void SetObserver(JobListObserver* o) { observer_ = o; }
    // A command posted to the view (ID_NEWJOB after a redirect offer, ID_DIAL, ...).
    void SetCommandHandler(std::function<void(uint32_t)> h) { commandHandler_ = std::move(h); }
    // Told when a job's run is over (finished or not), after its row is updated.
    void SetJobEndedHandler(std::function<void(int row, bool finished)> h) { jobEnded_ = std::move(h); }

    // The actions after a run (virus scan, links, removal, hang-up, shutdown); none when unset.
    void SetCompletionActions(CompletionActions* a) { completion_ = a; }

    const DownloadSettings& settings() const { return settings_; }
    DownloadSettings& mutableSettings() { return settings_; }
    DialUp& dialUp() { return *dialUp_; }
    // Set when the tick asked for an automatic dial; cleared by a failed dial or a hang-up.
    bool autoDialPending() const { return autoDialPending_; }
    void ClearAutoDial() { autoDialPending_ = false; }
    void SetDialUp(std::unique_ptr<DialUp> d) { dialUp_ = std::move(d); }
    // For tests and the CLI: the clock the scheduled start compares with.
    void SetClock(std::function<std::chrono::system_clock::time_point()> c) { clock_ = std::move(c); }
    // The histogram's values, handed to the frame when settings load.
    void SetHistogramSink(std::function<void(uint32_t back, uint32_t front, uint32_t write, uint32_t maxRate)> s) {
        histogramSink_ = std::move(s);
    }

    // Rewrites a job's URL so that a password typed into it never reaches a list, a log or the
    // store: "scheme://user:pass@host/..." becomes "scheme://user@host/...".
    static std::string JobNameFromUrl(const std::string& url);

private:
    // A row and the job the list holds for it while it is Waiting or running.
    struct Slot {
        Row row;
        std::unique_ptr<file> job;
    };
    friend file* HeldJob(JobListCore& core, int row);

    int FindRowOfJob(const file* job) const;
    void SetStatus(int row, JobStatus status, uint32_t textId);
    void OnJobText(file* job, int column, const std::string& text);
    void OnJobEnded(file* job, bool finished);
    // Starts waiting jobs, in row order, while fewer than TOTALREAD run (the tick, and each end).
    void StartWaitingJobs();
    void HandleMessage(Message& m);
    void InsertRow(int at, const std::string& name);
    void RemoveRow(int at);
    void FillRowFromLoad(int row, const file& job);
    // queuedStored: the QUEUED mark was written with the job's record already.
    void MarkWaiting(int row, std::unique_ptr<file> job, bool queuedStored = false);
    // The local files of the listed jobs, read from the store; `except` (a job name) left out.
    JobLocalFiles ListedLocalFiles(const std::string& except = {});
    std::optional<JobRecord> PrepareJob(const std::string& url, const std::string& comment,
                                        const std::optional<std::string>& localFile, JobLocalFiles& jobFiles);
    // Appends the row of a job whose record is stored, and queues it or makes it Ready.
    int AppendStoredJob(std::unique_ptr<file> job, bool queue, bool queuedStored);
    // A name reserved by the file rule for a job that then could not be stored is given back.
    void ReleaseReservation(const JobRecord& record);

    ProfileStore& store_;
    Prompt& prompt_;
    SoundPlayer& sound_;
    AllFileList allFile_;
    DownloadSettings settings_;
    mutable std::shared_mutex settingsMutex_;
    std::vector<Slot> rows_;
    MessageQueue queue_;
    std::mutex pendingMutex_;
    PendingJob pending_;
    std::mutex viewLock_;
    JobListObserver* observer_ = nullptr;
    std::function<void(uint32_t)> commandHandler_;
    std::function<void(int, bool)> jobEnded_;
    std::function<std::chrono::system_clock::time_point()> clock_;
    std::function<void(uint32_t, uint32_t, uint32_t, uint32_t)> histogramSink_;
    std::unique_ptr<DialUp> dialUp_;
    CompletionActions* completion_ = nullptr;
    bool autoDialPending_ = false;
    bool recordQueued_ = false;
    bool inTick_ = false;
    int64_t storeVersion_ = -2;  // the store's data version at the last tick; -2 before the first
    std::string storeFailure_;
    // Local files the file rule reserved (made empty) for prepared jobs not stored yet.
    std::set<std::string> reserved_;
};

}  // namespace qb
