#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/job_error.h"

namespace qb {

// A job's stable name: the JOBID of its record, given once when the job is made (or when a job
// stored before jobs had ids is first loaded) and kept through Modify, moves and restarts. Empty:
// no job.
class JobId {
public:
    JobId() = default;
    explicit JobId(std::string text) : text_(std::move(text)) {}
    const std::string& str() const { return text_; }
    bool empty() const { return text_.empty(); }
    explicit operator bool() const { return !text_.empty(); }
    friend bool operator==(const JobId&, const JobId&) = default;
    friend auto operator<=>(const JobId&, const JobId&) = default;

private:
    std::string text_;
};

// Where a job stands, as the front ends decide by it (statusText says it in words).
enum class JobStatus {
    Ready,     // idle: loaded or added, not queued
    Waiting,   // queued: the list holds the job until the tick starts it
    Running,   // its thread runs (probe, pieces, retries)
    Stopping,  // asked to stop; still running
    Stopped,
    Finished,  // every byte is the server's, and the file holds exactly them
    Failed,    // the run ended unfinished, or the record could not be loaded
};

// What the list knows of a job, from which its JobStatus follows (DeriveJobStatus).
struct JobFacts {
    bool held = false;       // queued or running: the list holds a running job for it
    bool running = false;    // held, and its thread was started
    bool stopAsked = false;  // held, and told to stop
    bool finished = false;   // every byte is in the file
    bool ended = false;      // its last run ended unfinished, or its record could not be loaded
    ErrorKind error = ErrorKind::None;  // ended: what of (Stopped for a stop; None for a load)
};

// The one place a JobStatus comes from.
JobStatus DeriveJobStatus(const JobFacts& f);

// What the list knows of whether a job's download can go on where it stopped.
enum class ResumeShown : uint8_t {
    None,     // not told yet
    Unknown,  // loaded before the length was known
    Yes,
    No,
};

// A job as a value: what the job list knows of it at one moment. The front ends format it
// (engine/job_cells.h); it never points into a running job.
struct JobStat {
    JobId id;
    int order = -1;         // its place in the list, from 0
    std::string url;        // the job name (the URL without a password)
    std::string localFile;
    std::string comment;
    JobStatus status = JobStatus::Ready;
    std::string statusText;  // the Status text, as the list or the run last put it
    ErrorKind error = ErrorKind::None;  // why the last run ended unfinished
    std::string errorText;   // the status text of a job that failed; empty otherwise
    ResumeShown resume = ResumeShown::None;
    // The length and the bytes are known (loaded with the job, or told by its run); until then
    // total and downloaded are 0 and say nothing.
    bool sized = false;
    bool noLength = false;   // the run found a body without a length (total -1)
    int64_t total = 0;       // bytes; 0 while unknown, -1 for a body without a length
    int64_t downloaded = 0;
    int64_t rate = -1;         // bytes a second over the run; below 0 while unknown
    int64_t threads = -1;      // below 0 while unknown
    int64_t connections = -1;
    int64_t totalTime = -1;    // seconds spent downloading; below 0 while unknown
    int64_t estimated = -1;    // seconds left at the rate; below 0 while unknown
    bool held = false;         // Waiting or running: the list holds the job
    bool queued = false;       // marked in its section for a later process's run (SetQueued)
    // Bytes a second over the last few seconds of the run (below 0 while unknown), and the same
    // for each connection at work, in the order the run lists them.
    int64_t recentRate = -1;
    std::vector<int64_t> connectionRates;
};

}  // namespace qb
