// The job as the job list holds it: engine/running_job.h over the job of engine/internal/job.h.
#include <memory>

#include "engine/internal/job.h"
#include "engine/job_list_core.h"
#include "engine/running_job.h"

namespace qb {

namespace {

// Passes the job list's calls on to the one file it owns, adding almost no logic of its own. The
// file is made in the constructor and never replaced, so the methods use it without a null check,
// and it is destroyed together with this object.
class HeldFile final : public RunningJob {
public:
    explicit HeldFile(JobOwner& owner) : job_(std::make_unique<file>(&owner)) {}

    // The job's own record, not a copy: what is written through this reference changes the job
    // itself.
    JobRecord& record() override { return *job_; }
    const JobRecord& record() const override { return *job_; }
    int Load(const std::string& name) override { return job_->LoadJob(name); }
    bool Save() override { return job_->SaveJob(); }
    void WriteRecordKeys(ProfileStore& store) const override { job_->WriteRecordKeys(store); }
    void MakeLocalFile() override { job_->MakeLocalFile(); }
    void SetLength(int64_t length) override { job_->SetLength(length); }

    bool IsFinished() const override { return job_->IsFinished(); }
    int64_t ShownLength() const override { return job_->ShownLength(); }
    int64_t Downloaded() const override { return job_->downloaded.load(); }
    int Workers() const override { return job_->workerCount.load(); }
    int Connections() const override { return job_->connections.load(); }
    uint32_t CostTime() const override { return job_->costTime.load(); }
    void SetCostTime(uint32_t seconds) override { job_->costTime = seconds; }
    ErrorKind LastError() const override { return job_->RunErrorKind(); }
    std::vector<WorkerFigure> WorkerFigures() const override { return job_->WorkerFigures(); }
    std::vector<bool> PiecesPresent(uint64_t blocksPerPiece) const override { return job_->PiecesPresent(blocksPerPiece); }

    // Not the opposite of Downloading: a job in any state other than these two answers false to
    // both.
    bool NotStarted() const override { return job_->State() == JobIdle; }
    bool Downloading() const override { return job_->State() == JobDownloading; }
    void EndUnstarted() override { job_->EndWaiting(); }
    void Start() override {
        // Must come before StartThread, so that the starting state is set before the new thread
        // can look at the job.
        job_->BeginStarting();
        job_->StartThread();
    }
    void RequestStop() override { job_->RequestStop(); }
    bool StopRequested() const override { return job_->StopRequested(); }
    bool ThreadRunning() const override { return job_->ThreadRunning(); }
    bool HasThread() const override { return job_->HasThread(); }
    void JoinThread() override { job_->JoinThread(); }
    void RefreshLiveSettings(const DownloadSettings& fresh) override { job_->RefreshLiveSettings(fresh); }
    void SetOwnRate(int64_t bytesPerSecond) override { job_->SetOwnRate(bytesPerSecond); }
    int64_t SpeedLimit() const override { return job_->rateLimit.rate(); }
    void SetInsecure(bool on) override { job_->insecureTls = on; }

    // Not part of RunningJob, which is why HeldJob has to cast to reach it. The pointer is
    // borrowed and ends with this object.
    file* Job() const { return job_.get(); }
    bool LeftQueue() const override { return job_->queueLeft.load(); }

private:
    std::unique_ptr<file> job_;
};

}  // namespace

std::unique_ptr<RunningJob> NewRunningJob(JobOwner& owner) { return std::make_unique<HeldFile>(owner); }

std::unique_ptr<RunningJob> RunningJobFromRecord(JobOwner& owner, const JobRecord& record) {
    auto held = std::make_unique<HeldFile>(owner);
    // Assigns through the JobRecord reference, so only the record part of the new job is
    // overwritten; the length is then handed over by SetLength, as for any other caller that sets
    // it. The job is returned without a thread having been started.
    held->record() = record;
    held->SetLength(record.LENGTH);
    return held;
}

// Null when the core returns no job for the id; otherwise a pointer the caller must not delete.
// The static_cast is unchecked, so a second RunningJob class placed in the list would make it
// undefined behaviour.
file* HeldJob(JobListCore& core, const JobId& id) {
    // Every job the list holds is made here (NewRunningJob, RunningJobFromRecord).
    RunningJob* held = core.HeldRunningJob(id);
    return held ? static_cast<HeldFile*>(held)->Job() : nullptr;
}

}  // namespace qb
