#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "engine/job_list_core.h"
#include "engine/job_stat.h"

namespace qb {

// A job's run as the driver tells it, once the end-of-run rules are applied.
struct JobEnd {
    JobStat stat;       // the job as its run ended; it may be gone from the list (a replaced move)
    bool finished = false;
    JobId followedBy;   // the job its redirect became; set, the run is no failure: that job carries on
};

// How a front end wants its jobs driven.
struct DriverOptions {
    // The redirect offers the prompt accepted become jobs here (the CLI, serve). Off, each offer is
    // told as ID_NEWJOB for the front end to ask about (the desktop's Add new job dialog).
    bool followRedirects = true;
    // A moved job is deleted before the job it becomes is made, so the one download stays one job
    // and the new job may take the local file the moved one named (get).
    bool replaceMoved = false;
};

// The one driver of a job list: every front end (run, get, serve, the desktop window) pumps it and
// subscribes to it, and none adds rules of its own. It owns
//   - the wake-ups and the tick: Pump handles what engine threads posted and runs the list's
//     one-second tick when it is due;
//   - the queue a process leaves behind: RestoreQueued takes up the jobs marked queued, and a job
//     whose run is over loses its mark unless the process was interrupted (StopAll(true));
//   - the redirect follow-ups: each accepted offer waits, by the id of the job that moved, until
//     that job's run is over and then becomes a queued job with the moved job's options; an offer
//     that cannot become a job leaves the moved job failed with its reason.
// Starting the next waiting job when one ends, within TOTALREAD, is the list's (StartWaitingJobs).
// Runs on the list's thread; installs itself as the list's handlers and takes them back when it goes.
class JobDriver {
public:
    explicit JobDriver(JobListCore& core, DriverOptions options = {});
    ~JobDriver();
    JobDriver(const JobDriver&) = delete;
    JobDriver& operator=(const JobDriver&) = delete;

    // Called from any thread when something was posted for the list; the front end's loop then
    // calls Pump on the list's thread.
    void SetWake(std::function<void()> wake);
    // Told on the list's thread, after the end-of-run rules and any follow-up job were applied.
    void SetEndedHandler(std::function<void(const JobEnd&)> h) { ended_ = std::move(h); }
    // The commands that are the front end's (ID_DIAL, ID_HANGUP; ID_NEWJOB when not following).
    void SetCommandHandler(std::function<void(uint32_t)> h) { command_ = std::move(h); }

    // Queues again every job an earlier process left marked queued; one finished meanwhile loses
    // its mark.
    void RestoreQueued();
    // Handles every posted message, then the tick when it is due. Returns when the next tick is due.
    std::chrono::steady_clock::time_point Pump();
    // Handles every posted message and runs the tick now (a front end with a timer of its own).
    void Tick();
    // Handles every posted message, without the tick (a wake-up between a timer's ticks).
    void Drain() { core_.ProcessMessages(); }
    // Stops every job. keepQueued (Ctrl-C, a signal, shutdown): the jobs stay marked queued for the
    // next process, and no further redirect is followed, so nothing new starts while stopping.
    void StopAll(bool keepQueued);
    bool Interrupted() const { return interrupted_; }
    // A job is held (an offer waits only for a held job): the front end's loop has work left.
    bool Busy() const;

    JobListCore& core() { return core_; }

private:
    void OnCommand(uint32_t id);
    void TakeOffers();
    void OnJobEnded(const JobId& id, bool finished);
    // The job an offer makes, queued; empty when none could be made.
    JobId MakeFollowUp(const JobListCore::PendingJob& p);

    JobListCore& core_;
    DriverOptions options_;
    std::function<void(const JobEnd&)> ended_;
    std::function<void(uint32_t)> command_;
    // Accepted offers by the id of the job that moved, in the order they came, until its run ends.
    std::multimap<JobId, JobListCore::PendingJob> followUps_;
    std::chrono::steady_clock::time_point nextTick_;
    bool interrupted_ = false;
};

}  // namespace qb
