#pragma once
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/all_file.h"
#include "engine/command_ids.h"
#include "engine/dial_up.h"
#include "engine/file_placement.h"
#include "engine/job_error.h"
#include "engine/job_owner.h"
#include "engine/job_record.h"
#include "engine/job_stat.h"
#include "engine/message_queue.h"
#include "engine/running_job.h"
#include "engine/settings.h"
#include "engine/settings_write.h"

namespace qb {

class CompletionActions;
class ProfileStore;
class Prompt;

// Told about changes of the jobs, on the job list's thread, so a view can follow them. A job is
// named by its id and by its place in the list at the moment of the change.
class JobListObserver {
public:
    virtual ~JobListObserver() = default;
    virtual void JobInserted(int order, const JobId& id) {}
    // The jobs at first..last, inserted together with their figures set (the job list as loaded);
    // told instead of JobInserted for each of them.
    virtual void JobsInserted(int first, int last) {}
    virtual void JobRemoved(int order, const JobId& id) {}
    virtual void JobMoved(int from, int to) {}
    // Something of the job's JobStat changed.
    virtual void JobChanged(int order, const JobId& id) {}
    // Many jobs leave or change places at once (a deletion or a move of many): told before the
    // list changes and after, instead of a JobRemoved or JobMoved for each.
    virtual void JobsReordering() {}
    virtual void JobsReordered() {}
};

// The job list without a widget: the jobs in their order, each named by its JobId and reported as
// a JobStat, with ALLFILE, the settings, the commands on jobs, the once-a-second tick and the
// engine's messages. Everything runs on the thread that owns it; engine threads only post to its
// queue. It keeps no selection: a front end says which jobs a command is for.
class JobListCore : public JobOwner {
public:
    JobListCore(ProfileStore& store, Prompt& prompt, SoundPlayer& sound);
    ~JobListCore() override;

    // The start-up order: ALLFILE, the settings, the jobs (and AUTODOWN).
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
    bool LeavesQueueAtEnd(bool finished) override { return recordQueued_ && (finished || !keepQueuedWhenStopped_.load()); }
    // The pending dialog URL, its comment, the request data it came with and, for a redirect
    // offer, the job that moved.
    struct PendingJob {
        std::string url, comment;
        std::optional<RedirectOrigin> origin;
        JobRequest request;
    };
    bool TakePendingJob(PendingJob& out);
    bool TakePendingUrl(std::string& url, std::string& comment, JobRequest* request = nullptr);

    // --- the jobs ---
    int JobCount() const { return static_cast<int>(jobs_.size()); }
    // Every job, in the list's order.
    std::vector<JobStat> Snapshot() const;
    // The job of an id; nullopt when there is none.
    std::optional<JobStat> Stat(const JobId& id) const;
    // For a held job, which of its pieces of `blocksPerPiece` blocks are in the file
    // (RunningJob::PiecesPresent); empty for a job not held.
    std::vector<bool> PiecesPresent(const JobId& id, uint64_t blocksPerPiece) const;
    // The job at a place in the list (0 <= order < JobCount()), for a view that follows the
    // observer's places.
    const JobStat& StatAt(int order) const { return jobs_[static_cast<size_t>(order)].stat; }
    // The place of a job in the list; -1 when no job has that id.
    int OrderOf(const JobId& id) const;
    // The job of a name, as IsKnownJob finds it; empty when none.
    JobId FindByName(const std::string& name) const;
    // Waiting or running: the list holds the job. False for an unknown id.
    bool HasJob(const JobId& id) const;
    JobStatus Status(const JobId& id) const;
    bool AnyJob() const;
    // Writes ALLFILE from the list's order.
    void RewriteJobList();
    // Moves a job to place `to` (clamped to the list) and stores the new order.
    void MoveJob(const JobId& id, int to);
    // Changes what the list shows of a job whose record was changed in the store (Modify): its
    // name, status text, local file, comment. The observer is told.
    void EditShown(const JobId& id, const std::function<void(JobStat&)>& edit);

    // --- many jobs at once: each one store transaction, ALLFILE written once ---
    // A deletion of many jobs, in three steps so that the store's step may run on another thread
    // while the list's thread keeps its event loop turning. Between PrepareDeletion and
    // FinishDeletion the list handles no message and no tick (they wait for FinishDeletion), and
    // ALLFILE in memory already lacks the jobs, so a job added meanwhile is listed after them.
    struct Deletion {
        std::vector<JobId> ids;             // the jobs that go, in the list's order
        std::vector<std::string> lines;     // their lines of ALLFILE
        std::vector<std::string> sections;  // their sections (reserved names left out)
        bool stored = false;
    };
    // The jobs of `ids` the list holds that do not run; unknown ids and held jobs are left out.
    Deletion PrepareDeletion(const std::vector<JobId>& ids);
    // Every section and their lines of ALLFILE in one transaction; ALLFILE is the one stored then
    // without them, so a job added meanwhile stays listed. Uses the store only (any thread);
    // `progress(done, total)` is told every so many sections, from this thread.
    bool StoreDeletion(Deletion& d, const std::function<void(size_t, size_t)>& progress = {});
    // The jobs leave the list in one pass, the observer told once; a refused store keeps them all
    // and is told as StoreFailure. Then the messages and the tick that waited are handled.
    void FinishDeletion(const Deletion& d);
    // The three steps in a row. The number of jobs deleted; nullopt when the store refused (none
    // was deleted, the failure told).
    std::optional<size_t> DeleteJobs(const std::vector<JobId>& ids);
    // Queues (as QueueJob) or stops (as StopJob) every job of `ids`, their QUEUED marks written
    // in one transaction. False when that transaction failed (told as StoreFailure); the jobs
    // still wait or stop, only the marks were not kept.
    bool QueueJobs(const std::vector<JobId>& ids);
    void StopJobs(const std::vector<JobId>& ids);
    // Sets or clears the QUEUED mark of every job of `ids` in one transaction; nothing is changed
    // when it fails (told as StoreFailure).
    bool SetQueuedMany(const std::vector<JobId>& ids, bool on);
    // Moves the jobs of `ids`, keeping their order among themselves, to stand together from
    // place `to` (clamped) of the list they leave behind; ALLFILE written once.
    void MoveJobs(const std::vector<JobId>& ids, int to);

    // --- operations ---
    // Makes a job Waiting (and marks it QUEUED when recording is on). Every way of queueing
    // goes through here or through AddJob: Start, Start all, the scheduled start, AUTODOWN.
    void QueueJob(const JobId& id);
    // On: every job made Waiting is marked queued in its section, so that a later process can
    // take the queue up again. The driver (engine/job_driver.h) clears the mark when the job's
    // run is over.
    void SetRecordQueued(bool on) { recordQueued_ = on; }
    // The mark of a job queued for a later run, kept in its section by a front end whose queue
    // must outlive its process (the CLI).
    void SetQueued(const JobId& id, bool on);  // a failed write is told as StoreFailure
    // While on, a job that ends unfinished keeps its QUEUED mark (a run stopped by Ctrl-C is taken
    // up by the next); otherwise a marked job's end clears it in the end's own transaction.
    void KeepQueuedWhenStopped(bool on) { keepQueuedWhenStopped_ = on; }
    bool IsQueued(const JobId& id) const;
    // For the run of a Waiting job only: certificates that fail verification are accepted
    // (the CLI's --insecure). False when the list holds no job of that id.
    bool SetInsecure(const JobId& id, bool on);
    // Changes the record of a Waiting job before it starts (a limit or a digest given for this
    // run); the change is not stored. False when the list holds no such job or it has started.
    bool EditWaitingJob(const JobId& id, const std::function<void(JobRecord&)>& edit);
    void StopJob(const JobId& id);
    // False, with the job kept and the failure told (StoreFailure), when the store refuses it;
    // false as well for an unknown id.
    bool DeleteJob(const JobId& id);
    // Returns the new job's id, or an empty one when nothing was added (not a job name, known
    // URL, file rule cancelled); says nothing, as a caught URL is added without asking.
    // Empty as well when the store cannot be written (told as StoreFailure).
    // `request` is what the job is to send of its own (a browser's session, the CLI's headers);
    // AddJobsFromUrls takes one per item, or none.
    JobId AddJobFromUrl(const std::string& url, const std::string& comment, const JobRequest& request = {});
    // Adds a job per (URL, comment), in order, as AddJobFromUrl adds one, as one operation: the
    // names and local files of the listed jobs are gathered once and kept current while it adds,
    // and the records are stored in one transaction. The id of each URL's job, or an empty one for
    // a URL not added (not a job name, known, or the file rule said no); nullopt when the store
    // could not be written: then nothing was added and the failure was told (StoreFailure).
    std::optional<std::vector<JobId>> AddJobsFromUrls(const std::vector<std::pair<std::string, std::string>>& items,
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
    // the job on (the New job command uses it). Returns the new job's id, or an empty one when the
    // record could not be stored (the list unchanged, the failure told as StoreFailure).
    JobId AddJob(const JobRecord& record, bool queue);

    // The store's refusal of the last write that failed ("Can't write the profile: PATH: reason"),
    // shown through the prompt as an error when it happened; empty while none failed.
    const std::string& StoreFailure() const { return storeFailure_; }
    void ClearStoreFailure() { storeFailure_.clear(); }
    // Keeps the store's failure text and tells it once through the prompt; for an operation on
    // the list's jobs whose store write failed.
    void ReportStoreFailure();

    // --- commands on every job ---
    void OnStartAll();
    void OnStopAll();
    void OnSchedule();
    bool CanStartAll() const { return !jobs_.empty(); }
    bool CanStopAll() const { return !jobs_.empty(); }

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
    // Told when a job's run is over (finished or not), after its JobStat is updated. The driver
    // installs this, the command handler and the wake hook; a front end subscribes to the driver.
    void SetJobEndedHandler(std::function<void(const JobId& id, bool finished)> h) { jobEnded_ = std::move(h); }

    // The actions after a run (virus scan, links, removal, hang-up, shutdown); none when unset.
    void SetCompletionActions(CompletionActions* a) { completion_ = a; }

    // The list's settings, on the list's thread (the only one that changes them); any other
    // thread takes SettingsSnapshot().
    const DownloadSettings& settings() const { return settings_; }
    // The one way the settings change (engine/settings_write.h): every value checked against its
    // row, all stored in one transaction, then the list's copy replaced under its lock and the
    // running jobs handed the values they take at once. The first refusal, with nothing changed;
    // StoreFailed when the store refused (told, as StoreFailure). None when all were taken.
    SettingRefusal ChangeSettings(std::vector<SettingValue> values);
    // Changes the list's copy alone, unchecked and not stored, under the lock, and hands the
    // running jobs the result: a value for this session only (NOASK before a restart), and tests.
    void ChangeSettingsInMemory(const std::function<void(DownloadSettings&)>& edit);
    // The job's own speed limit (bytes a second; below 0 none, the global limit holds) for a
    // waiting job's coming run or a running job's rest of it; the store is not written (see
    // ModifyJobOptions, engine/job_modify.h). False when the list holds no such job.
    bool SetHeldJobRate(const JobId& id, int64_t bytesPerSecond);
    // The limit a running job's connections are held to now, bytes a second (0 none); nullopt
    // when the job is not running.
    std::optional<int64_t> RunningSpeedLimit(const JobId& id) const;
    DialUp& dialUp() { return *dialUp_; }
    // Set when the tick asked for an automatic dial; cleared by a failed dial or a hang-up.
    bool autoDialPending() const { return autoDialPending_; }
    void ClearAutoDial() { autoDialPending_ = false; }
    void SetDialUp(std::unique_ptr<DialUp> d) { dialUp_ = std::move(d); }
    // For tests and the CLI: the clock the scheduled start compares with.
    void SetClock(std::function<std::chrono::system_clock::time_point()> c) { clock_ = std::move(c); }
    // Told, on the list's thread, each time the settings were loaded (at start-up, after the
    // Options sheet, and when another process changed the store), so a front end can follow them.
    void SetSettingsLoadedHandler(std::function<void(const DownloadSettings&)> h) { settingsLoaded_ = std::move(h); }
    // Values this process runs with in place of the stored ones, never written to the store
    // (quillaby-cli get --timeout): applied now and at every later load of the settings.
    void SetSettingsOverride(std::function<void(DownloadSettings&)> o);

    // Rewrites a job's URL so that a password typed into it never reaches a list, a log or the
    // store: "scheme://user:pass@host/..." becomes "scheme://user@host/...".
    static std::string JobNameFromUrl(const std::string& url);

private:
    // A job as the list shows it, and the running job it holds while it is Waiting or running.
    struct Slot {
        JobStat stat;
        std::unique_ptr<RunningJob> job;
        bool failureStored = false;  // the section holds ERRORKIND/ERRORTEXT of an earlier run
        // The run's figures at its last few ticks, oldest first, for the recent rates.
        struct Sample {
            std::chrono::steady_clock::time_point at;
            int64_t downloaded = 0;
            std::vector<WorkerFigure> workers;
        };
        std::deque<Sample> samples;
        JobFacts facts;  // stat.status and stat.held follow from these (Changed)
    };
public:
    // The running job the list holds under an id (engine/internal's HeldJob and the tests reach
    // the job through it); null when it holds none.
    RunningJob* HeldRunningJob(const JobId& id);

private:
    // The place of the job that holds a running job of this id; -1 when none does.
    int HeldSlot(const JobId& id) const;
    // The places of the jobs at first..last, in their JobStat and in the index by id.
    void Renumber(int first, int last);
    void Changed(int at);
    // The job's facts, its Status text, and the observer told.
    void SetFacts(int at, const JobFacts& facts, uint32_t textId);
    void OnStatusLine(const msg::JobStatusLine& m);
    void OnLocalFile(const msg::JobLocalFile& m);
    void OnFigures(const msg::JobFigures& m);
    void OnJobEnded(const JobId& id, bool finished);
    // Takes the running job's figures at this tick into its recent rates.
    void SampleRates(int at, RunningJob& job);
    // The slot's JobStat with the running job's bytes as they are now.
    static JobStat LiveStat(const Slot& slot);
    // Keeps the failure of the job's last run in its section, or (failed false) drops a kept one.
    void StoreFailure(int at, bool failed);
    // Starts waiting jobs, in list order, while fewer than TOTALREAD run (the tick, and each end).
    void StartWaitingJobs();
    void HandleMessage(Message& m);
    // Takes `next` as the list's settings under the lock, then sets the socket time-outs, hands
    // the running jobs their live values and tells the front end.
    void AdoptSettings(DownloadSettings next);
    void InsertSlot(int at, const std::string& name, const JobId& id);
    void RemoveSlot(int at);
    void FillFromLoad(int at, const RunningJob& job);
    void QueueAt(int at);
    void StopAt(int at);
    // queuedStored: the QUEUED mark was written with the job's record already.
    void MarkWaiting(int at, std::unique_ptr<RunningJob> job, bool queuedStored = false);
    void SetQueuedAt(int at, bool on);
    // The local files of the listed jobs, read from the store; `except` (a job name) left out.
    JobLocalFiles ListedLocalFiles(const std::string& except = {});
    // The same, gathered once and kept current by this list's adds and its jobs' renames, so an
    // add does not read every job's record; dropped (gathered anew at the next add) whenever a
    // job's file may have changed otherwise.
    JobLocalFiles& KnownLocalFiles();
    void ForgetLocalFiles() { knownFiles_.reset(); }
    std::optional<JobRecord> PrepareJob(const std::string& url, const std::string& comment,
                                        const std::optional<std::string>& localFile, JobLocalFiles& jobFiles);
    // Appends a job whose record is stored, and queues it or makes it Ready.
    JobId AppendStoredJob(std::unique_ptr<RunningJob> job, bool queue, bool queuedStored);
    // A name reserved by the file rule for a job that then could not be stored is given back.
    void ReleaseReservation(const JobRecord& record);

    ProfileStore& store_;
    Prompt& prompt_;
    SoundPlayer& sound_;
    AllFileList allFile_;
    DownloadSettings settings_;
    mutable std::shared_mutex settingsMutex_;
    std::vector<Slot> jobs_;
    std::unordered_map<std::string, int> index_;  // a job's place by its id
    MessageQueue queue_;
    std::mutex pendingMutex_;
    std::deque<PendingJob> pending_;  // the offers not taken yet, the oldest first
    std::mutex viewLock_;
    JobListObserver* observer_ = nullptr;
    std::function<void(uint32_t)> commandHandler_;
    std::function<void(const JobId&, bool)> jobEnded_;
    std::function<std::chrono::system_clock::time_point()> clock_;
    std::function<void(const DownloadSettings&)> settingsLoaded_;
    std::function<void(DownloadSettings&)> settingsOverride_;
    std::unique_ptr<DialUp> dialUp_;
    CompletionActions* completion_ = nullptr;
    bool autoDialPending_ = false;
    bool recordQueued_ = false;
    std::atomic<bool> keepQueuedWhenStopped_{false};
    bool inTick_ = false;
    int64_t storeVersion_ = -2;  // the store's data version at the last tick; -2 before the first
    std::string storeFailure_;
    std::optional<JobLocalFiles> knownFiles_;
    std::mutex renamedMutex_;
    std::vector<std::string> renamed_;  // files a job's thread took since KnownLocalFiles looked
    // Deletions prepared and not finished; the messages and the tick wait while there are any.
    int deletionsOpen_ = 0;
    bool messagesWaited_ = false;
    bool tickWaited_ = false;
    // Local files the file rule reserved (made empty) for prepared jobs not stored yet.
    std::set<std::string> reserved_;
};

}  // namespace qb
