#pragma once
// For a test that needs a job in a state no run of it has led to (a job "downloading" without a
// thread), or that asks for a step the job's own code never asks for.
#include "engine/internal/job.h"

namespace qb {

struct JobStateForTest {
    static void Force(file& job, JobState state) { job.state_.store(state); }
    static bool Step(file& job, JobState to) { return job.SetState(to); }
};

}  // namespace qb
