#include "job_runner.h"

#include <thread>

#include "engine/engine.h"
#include "engine/job_cells.h"
#include "engine/settings.h"

namespace qb::test {

JobRunner::JobRunner(ProfileStore& store, const std::string& downloadDir, bool answerYes) : prompt_(answerYes) {
    store.WriteProfileString(kMainSection, main_key::PATH, downloadDir);
    store.WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
    core_ = engine::NewJobList(store, prompt_, sound_, false);
    core_->Initialize(false);
}

JobId JobRunner::Add(const std::string& url, uint32_t connections, const std::string& localFile, const JobRequest& request) {
    auto job = core_->PrepareJobFromUrl(url, "", localFile.empty() ? std::nullopt : std::optional<std::string>(localFile));
    if (!job) return {};
    ApplyRequest(*job, request);
    if (connections) job->MAXNUM = connections;
    return core_->AddJob(*job, true);
}

std::string JobRunner::cellAt(int order, int column) const { return FormatJobCell(core_->StatAt(order), column); }

std::string JobRunner::cell(const JobId& id, int column) const {
    const auto st = core_->Stat(id);
    return st ? FormatJobCell(*st, column) : std::string();
}

ErrorKind JobRunner::error(const JobId& id) const {
    const auto st = core_->Stat(id);
    return st ? st->error : ErrorKind::None;
}

void JobRunner::RunFor(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        core_->OnSchedulerTick();
        for (int i = 0; i < 10; ++i) {
            core_->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

bool JobRunner::RunUntilIdle(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (core_->AnyJob()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        RunFor(std::chrono::milliseconds(100));
    }
    core_->ProcessMessages();
    return true;
}

}  // namespace qb::test
