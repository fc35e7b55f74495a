#include "engine/job_driver.h"

#include <utility>
#include <vector>

#include "engine/command_ids.h"
#include "engine/job_request.h"

namespace qb {

JobDriver::JobDriver(JobListCore& core, DriverOptions options)
    : core_(core), options_(options), nextTick_(std::chrono::steady_clock::now()) {
    core_.SetCommandHandler([this](uint32_t id) { OnCommand(id); });
    core_.SetJobEndedHandler([this](const JobId& id, bool finished) { OnJobEnded(id, finished); });
}

JobDriver::~JobDriver() {
    core_.SetWakeHook({});
    core_.SetCommandHandler({});
    core_.SetJobEndedHandler({});
}

void JobDriver::SetWake(std::function<void()> wake) { core_.SetWakeHook(std::move(wake)); }

void JobDriver::RestoreQueued() {
    // The queue of the last run, taken up with one read of the store; the marks of the jobs that
    // finished meanwhile go in one transaction.
    std::vector<JobId> queued, over;
    for (const JobStat& st : core_.Snapshot())
        if (st.queued) queued.push_back(st.id);
    core_.QueueJobs(queued);
    for (const JobId& id : queued)
        if (!core_.HasJob(id)) over.push_back(id);
    core_.SetQueuedMany(over, false);
}

// ---------------------------------------------------------------- the tick

std::chrono::steady_clock::time_point JobDriver::Pump() {
    core_.ProcessMessages();
    // A moved job taken from the list while it ran (deleted) has no end to wait for.
    std::erase_if(followUps_, [this](const auto& waiting) { return !core_.HasJob(waiting.first); });
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextTick_) {
        core_.OnSchedulerTick();
        nextTick_ += std::chrono::seconds(1);
        // A loop held up for long ticks once, not once for every second it missed.
        if (nextTick_ < now) nextTick_ = now + std::chrono::seconds(1);
    }
    return nextTick_;
}

void JobDriver::Tick() {
    core_.ProcessMessages();
    core_.OnSchedulerTick();
    nextTick_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
}

void JobDriver::StopAll(bool keepQueued) {
    if (keepQueued) {
        interrupted_ = true;
        // Nor does a job's own end clear its mark.
        core_.KeepQueuedWhenStopped(true);
        // The moved jobs stay queued, so the next process meets the redirect again.
        followUps_.clear();
    }
    core_.OnStopAll();
}

// An offer waits only while its moved job is held, so the held jobs say it all.
bool JobDriver::Busy() const { return core_.AnyJob(); }

// ---------------------------------------------------------------- the redirect rule

void JobDriver::OnCommand(uint32_t id) {
    if (id == ID_NEWJOB && options_.followRedirects) {
        TakeOffers();
        return;
    }
    if (command_) command_(id);
}

void JobDriver::TakeOffers() {
    JobListCore::PendingJob p;
    while (core_.TakePendingJob(p)) {
        // A URL handed over is a job of its own at once.
        if (!p.origin) {
            if (!interrupted_) MakeFollowUp(p);
            continue;
        }
        if (interrupted_) continue;
        // The offer is made while the moved job still runs: the job it becomes waits for that run
        // to end, so the moved job's local file is gone (or given over) before the new one is
        // named, and the two never run side by side.
        JobId from(p.origin->record.JOBID);
        if (!core_.HasJob(from)) from = core_.FindByName(p.origin->record.URLNAME);
        if (from && core_.HasJob(from)) followUps_.emplace(from, std::move(p));
        else MakeFollowUp(p);
    }
}

JobId JobDriver::MakeFollowUp(const JobListCore::PendingJob& p) {
    auto job = p.origin ? core_.PrepareFollowedJob(p.url, *p.origin) : core_.PrepareJobFromUrl(p.url, p.comment, std::nullopt);
    if (!job) return {};
    if (!p.origin) ApplyRequest(*job, p.request);
    const JobId id = core_.AddJob(*job, true);
    if (!id) return {};  // the store's refusal is said already
    if (p.origin && p.origin->insecure) core_.SetInsecure(id, true);
    return id;
}

// ---------------------------------------------------------------- the end of a run

void JobDriver::OnJobEnded(const JobId& id, bool finished) {
    // A job interrupted (Ctrl-C, a signal, shutdown) stays queued for the next run; one that
    // finished or gave up does not.
    if ((finished || !interrupted_) && core_.IsQueued(id)) core_.SetQueued(id, false);
    const auto stat = core_.Stat(id);
    if (!stat) return;
    JobEnd end{*stat, finished, {}};
    std::vector<JobListCore::PendingJob> offers;
    for (auto [it, last] = followUps_.equal_range(id); it != last; it = followUps_.erase(it))
        offers.push_back(std::move(it->second));
    if (!finished && !interrupted_ && !offers.empty()) {
        if (options_.replaceMoved) core_.DeleteJob(id);
        // An offer that cannot become a job (its URL is a job already, the file rule said no, the
        // store refused) leaves the moved job failed with what it ended with.
        for (const auto& p : offers)
            if (const JobId made = MakeFollowUp(p); made && !end.followedBy) end.followedBy = made;
    }
    if (ended_) ended_(end);
}

}  // namespace qb
