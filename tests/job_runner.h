#pragma once
// Runs the real engine in a test: a job list on the test's store, ticked and drained until every
// job has ended.
#include <chrono>
#include <memory>
#include <string>

#include "engine/internal/job.h"
#include "engine/job_list_core.h"
#include "engine/prompt.h"
#include "fixture.h"

namespace qb::test {

class JobRunner {
public:
    // PATH is set to `downloadDir`; ONLYADD on, so added jobs wait for Start.
    JobRunner(ProfileStore& store, const std::string& downloadDir, bool answerYes = false);

    JobListCore& core() { return *core_; }
    FixedPrompt& prompt() { return prompt_; }
    // Adds a job for `url` with `connections` (0: the default) and queues it; returns its row.
    // `request` is the job's own request data (cookies, referer, user agent, headers).
    int Add(const std::string& url, uint32_t connections = 0, const std::string& localFile = "", const JobRequest& request = {});
    // Ticks (every 100 ms, so tests need not wait a second per start) until no row has a job.
    bool RunUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Ticks for a while, then returns (jobs keep running).
    void RunFor(std::chrono::milliseconds time);
    const std::string& cell(int row, int column) const { return core_->row(row).cells[column]; }

private:
    FixedPrompt prompt_;
    SilentSound sound_;
    std::unique_ptr<JobListCore> core_;
};

}  // namespace qb::test
