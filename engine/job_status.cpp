#include "engine/job_stat.h"

namespace qb {

JobStatus DeriveJobStatus(const JobFacts& f) {
    if (f.held) {
        // A job stopped before it started is Stopped at once; a running one until its end says so.
        if (f.stopAsked) return f.running ? JobStatus::Stopping : JobStatus::Stopped;
        return f.running ? JobStatus::Running : JobStatus::Waiting;
    }
    if (f.finished) return JobStatus::Finished;
    if (f.ended) return f.error == ErrorKind::Stopped ? JobStatus::Stopped : JobStatus::Failed;
    return JobStatus::Ready;
}

}  // namespace qb
