#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <ctime>
#include <string>

namespace qb {

// Where a job is in its life. It changes only through file::SetState, and only along a step of
// kJobStateSteps; every other step is a fault of the code that asked for it.
enum JobState : int {
    JobIdle = 0,
    JobStarting = 1,
    JobProbing = 2,
    JobDownloading = 3,
    JobEnded = 4,
    JobFinished = 5,
    JobRetryWait = 6,
};

inline constexpr int kJobStateCount = 7;

struct JobStateStep {
    JobState from;
    JobState to;
};

// Every step a job's state may take. Idle is only ever the first state and Finished the last;
// Ended is the last unless a retry follows.
inline constexpr JobStateStep kJobStateSteps[] = {
    {JobIdle, JobStarting},         // the list starts a waiting job
    {JobIdle, JobEnded},            // stopped while it waited
    {JobStarting, JobProbing},      // the probe asks the server
    {JobStarting, JobDownloading},  // every block came in an earlier run: straight to the end
    {JobStarting, JobEnded},        // the URL, the proxy or a thread stopped it before the probe
    {JobProbing, JobDownloading},   // the pieces start, or the probe itself reads a stream
    {JobProbing, JobEnded},
    {JobDownloading, JobProbing},    // the file changed on the server: the run starts over on the new one
    {JobDownloading, JobFinished},
    {JobDownloading, JobEnded},
    {JobEnded, JobRetryWait},       // the failure is worth another attempt
    {JobRetryWait, JobStarting},    // the pause is over
    {JobRetryWait, JobEnded},       // stopped during the pause
};

constexpr bool JobStepAllowed(JobState from, JobState to) {
    for (const JobStateStep& s : kJobStateSteps)
        if (s.from == from && s.to == to) return true;
    return false;
}

// "Idle", "Starting", ... ; "?" for a value outside the enum.
const char* JobStateName(int state);

// One line on stderr for a step a job took ("Time:  ...  URL:  ...  State:  Probing -> Downloading"),
// written only when QUILLABY_DEBUG is set (and not "0").
void LogJobStateStep(const std::string& job, int from, int to);
// A step the table refused: always said on stderr, and counted.
void LogRefusedJobStateStep(const std::string& job, int from, int to);
// The refused steps of this process so far; the tests fail a run in which one happened unasked.
uint64_t RefusedJobStateSteps();
// The line both of the above write (without its line end), for the local time `when`.
std::string FormatJobStateStep(const std::string& job, int from, int to, bool refused, const std::tm& when);

}  // namespace qb
