#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/job_error.h"
#include "engine/job_record.h"
#include "engine/job_stat.h"
#include "engine/settings.h"

namespace qb {

class JobOwner;
class ProfileStore;

// The job list's hold on a job while it is loaded for a run, waits or runs. The job itself lives
// in engine/internal and implements this; the list only loads, stores, starts, stops and reads it,
// on the list's thread.
// One connection of a run as the list samples it: a number that names the worker while it lives
// (never reused within the process), and the body bytes it has written into the file.
struct WorkerFigure {
    uint64_t worker = 0;
    uint64_t bytes = 0;
};

class RunningJob {
public:
    virtual ~RunningJob() = default;

    // The job's record: as loaded or given; a run changes LENGTH and COSTTIME in it.
    virtual JobRecord& record() = 0;
    virtual const JobRecord& record() const = 0;
    // 1 loaded without a map, 2 with the map in memory, -1 failed.
    virtual int Load(const std::string& name) = 0;
    // Stores a new job (section, ALLFILE, the empty local file); false with nothing stored.
    virtual bool Save() = 0;
    // The section's keys, for a caller that stores several jobs in one transaction; then
    // MakeLocalFile once they are stored.
    virtual void WriteRecordKeys(ProfileStore& store) const = 0;
    virtual void MakeLocalFile() = 0;
    // LENGTH, for the record and for the figures the list reads while the run goes on.
    virtual void SetLength(int64_t length) = 0;

    // The figures of the run, readable while its threads run.
    virtual bool IsFinished() const = 0;
    virtual int64_t ShownLength() const = 0;
    virtual int64_t Downloaded() const = 0;
    virtual int Workers() const = 0;
    virtual int Connections() const = 0;
    // Seconds spent downloading; the list's tick adds one a second while the job downloads.
    virtual uint32_t CostTime() const = 0;
    virtual void SetCostTime(uint32_t seconds) = 0;
    // What the last attempt failed of; None until one fails.
    virtual ErrorKind LastError() const = 0;
    // The run's connections at work now, each with what it has written.
    virtual std::vector<WorkerFigure> WorkerFigures() const = 0;
    // For each piece of `blocksPerPiece` blocks of 1 KiB, from the first, whether all its blocks
    // are in the file; empty while the run has no map.
    virtual std::vector<bool> PiecesPresent(uint64_t blocksPerPiece) const = 0;

    // Where the run stands, as the list asks it.
    virtual bool NotStarted() const = 0;   // held and waiting for its start
    virtual bool Downloading() const = 0;
    // A job stopped before it started ends without a thread.
    virtual void EndUnstarted() = 0;
    // Starts the job's thread; its end comes as msg::JobEnded.
    virtual void Start() = 0;
    virtual void RequestStop() = 0;
    virtual bool StopRequested() const = 0;
    virtual bool ThreadRunning() const = 0;
    // A thread was started and is not joined yet (it may have ended).
    virtual bool HasThread() const = 0;
    virtual void JoinThread() = 0;
    // The settings a running job takes as they change.
    virtual void RefreshLiveSettings(const DownloadSettings& fresh) = 0;
    // The job's own limit (bytes a second, below 0 none) for the rest of a run that has started.
    virtual void SetOwnRate(int64_t bytesPerSecond) = 0;
    // The speed limit the job's connections are held to now, bytes a second; 0 none.
    virtual int64_t SpeedLimit() const = 0;
    // Certificates that fail verification are accepted for this run.
    virtual void SetInsecure(bool on) = 0;

    // The id the job's messages (msg::JobStatusLine, msg::JobFigures, msg::JobEnded, ...) name it by:
    // its record's JOBID, which the list sets to the id it lists the job under before it starts.
    JobId Id() const { return JobId(record().JOBID); }
    // The run's end cleared the QUEUED mark (JobOwner::LeavesQueueAtEnd); after JoinThread.
    virtual bool LeftQueue() const { return false; }
};

// The job is built from a record (engine/internal): a job of `owner` with a fresh record, to be
// loaded or filled in.
std::unique_ptr<RunningJob> NewRunningJob(JobOwner& owner);
// The same with `record` as its record (its length included).
std::unique_ptr<RunningJob> RunningJobFromRecord(JobOwner& owner, const JobRecord& record);

}  // namespace qb
