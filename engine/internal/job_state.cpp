/*
 * Moves a job from state to state and reports the steps on stderr. file::SetState checks a step
 * against the table in job_state.h, swaps the atomic state and then logs the outcome: accepted
 * steps only in debug mode, refused ones always. Both kinds of line are built by
 * FormatJobStateStep and written by WriteStepLine.
 */
#include "engine/internal/job_state.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/internal/job.h"
#include "engine/internal/job_log.h"

namespace qb {

namespace {

std::atomic<uint64_t> refusedSteps{0};

bool DebugLogOn() {
    // The environment is read once, at the first call; changing the variable later has no effect
    // in this process.
    static const bool on = [] {
        const char* v = std::getenv("QUILLABY_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

void WriteStepLine(const std::string& job, int from, int to, bool refused) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::string line = FormatJobStateStep(job, from, to, refused, local) + "\n";
    // One write per line: the job's threads log at the same time, and their lines stay whole.
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        // A failed write drops the rest of the line; logging does not affect the step itself.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

const char* JobStateName(int state) {
    // Indexed by the enum's values, so the order here must follow JobState.
    static const char* const kNames[kJobStateCount] = {"Idle", "Starting", "Probing", "Downloading",
                                                       "Ended", "Finished", "RetryWait"};
    return state >= 0 && state < kJobStateCount ? kNames[state] : "?";
}

std::string FormatJobStateStep(const std::string& job, int from, int to, bool refused, const std::tm& when) {
    std::string text = "Time:  " + JobLogTime(when) + "  URL:  " + job + "  State:  " + JobStateName(from) + " -> " +
                       JobStateName(to);
    if (refused) text += "  refused";
    return text;
}

void LogJobStateStep(const std::string& job, int from, int to) {
    if (DebugLogOn()) WriteStepLine(job, from, to, false);
}

void LogRefusedJobStateStep(const std::string& job, int from, int to) {
    ++refusedSteps;
    WriteStepLine(job, from, to, true);
}

uint64_t RefusedJobStateSteps() { return refusedSteps.load(); }

bool file::SetState(JobState to) {
    // Checked against the state the exchange really leaves: another thread's step in between
    // makes this one be judged again from where that one went.
    int from = state_.load();
    // A failed exchange reloads from, so the check runs again on the new state. If a thread wants
    // Downloading -> Finished but another has just set Ended, the second round judges Ended ->
    // Finished, which the table lacks, and returns false.
    do {
        if (!JobStepAllowed(static_cast<JobState>(from), to)) {
            LogRefusedJobStateStep(URLNAME, from, to);
            return false;
        }
    } while (!state_.compare_exchange_weak(from, to));
    LogJobStateStep(URLNAME, from, to);
    return true;
}

}  // namespace qb
