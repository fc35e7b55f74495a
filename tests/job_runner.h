#pragma once
// Runs the real engine in a test: a job list on the test's store, ticked and drained until every
// job has ended.
#include <chrono>
#include <memory>
#include <string>

#include "engine/internal/job.h"
#include "engine/job_columns.h"
#include "engine/job_list_core.h"
#include "engine/prompt.h"
#include "fixture.h"

namespace qb::test {

// How a test expects a job to end: its error kind (None: finished), and the Status text where
// that text is what is tested (the server's words as shown); an empty text is not compared.
struct ExpectedEnd {
    ExpectedEnd(ErrorKind k) : kind(k) {}
    ExpectedEnd(ErrorKind k, std::string t) : kind(k), text(std::move(t)) {}
    ErrorKind kind;
    std::string text{};
};
inline const ErrorKind Finished = ErrorKind::None;

class JobRunner {
public:
    // PATH is set to `downloadDir`; ONLYADD on, so added jobs wait for Start.
    JobRunner(ProfileStore& store, const std::string& downloadDir, bool answerYes = false);

    JobListCore& core() { return *core_; }
    FixedPrompt& prompt() { return prompt_; }
    // Adds a job for `url` with `connections` (0: the default) and queues it; returns its id
    // (empty when it was not added).
    // `request` is the job's own request data (cookies, referer, user agent, headers).
    JobId Add(const std::string& url, uint32_t connections = 0, const std::string& localFile = "", const JobRequest& request = {});
    // Ticks (every 100 ms, so tests need not wait a second per start) until no row has a job.
    bool RunUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Ticks for a while, then returns (jobs keep running).
    void RunFor(std::chrono::milliseconds time);
    // A job's cell as the list shows it; empty for an unknown id.
    std::string cell(const JobId& id, int column) const;
    // The cell of the job at a place in the list.
    std::string cellAt(int order, int column) const;
    // What a job's last run failed of (None when it finished or has not ended, or is unknown).
    ErrorKind error(const JobId& id) const;
    ErrorKind errorAt(int order) const { return core_->StatAt(order).error; }

private:
    FixedPrompt prompt_;
    SilentSound sound_;
    std::unique_ptr<JobListCore> core_;
};

}  // namespace qb::test
