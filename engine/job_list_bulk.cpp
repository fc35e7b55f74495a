// The job list's commands on many jobs at once: each is one store transaction with ALLFILE written
// once, and the list's places are renumbered once, so a command on thousands of jobs costs about
// what a command on one costs times their number, not times the list's length as well.
#include <algorithm>
#include <unordered_set>

#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/line_list.h"
#include "engine/profile_store.h"

namespace qb {

namespace {
// Sections deleted between two progress reports.
constexpr size_t kProgressEvery = 250;
// From this many jobs on, reading the whole store once costs less than reading each record.
constexpr size_t kReadAllFrom = 16;

std::unordered_set<std::string> IdSet(const std::vector<JobId>& ids) {
    std::unordered_set<std::string> set;
    set.reserve(ids.size());
    for (const JobId& id : ids)
        if (!id.empty()) set.insert(id.str());
    return set;
}
}  // namespace

JobListCore::Deletion JobListCore::PrepareDeletion(const std::vector<JobId>& ids) {
    Deletion d;
    const auto going = IdSet(ids);
    std::vector<std::string> left;
    left.reserve(jobs_.size());
    for (const Slot& slot : jobs_) {
        const JobStat& st = slot.stat;
        if (slot.job || !going.count(st.id.str())) {
            left.push_back(st.url);
            continue;
        }
        d.ids.push_back(st.id);
        d.lines.push_back(st.url);
        // A job of a reserved name can only come from a store written before such names were
        // refused; its section holds the settings, not the job.
        if (!IsReservedSection(st.url)) d.sections.push_back(st.url);
    }
    allFile_.Set(std::move(left));
    ++deletionsOpen_;
    return d;
}

bool JobListCore::StoreDeletion(Deletion& d, const std::function<void(size_t, size_t)>& progress) {
    const size_t total = d.sections.size();
    d.stored = store_.WriteTogether([&] {
        // The list first: a job listed is never one whose section is gone.
        const std::unordered_set<std::string> going(d.lines.begin(), d.lines.end());
        std::vector<std::string> left;
        for (auto& line : SplitLineList(store_.Get(kMainSection, main_key::ALLFILE)))
            if (!going.count(line)) left.push_back(std::move(line));
        if (!store_.Put(kMainSection, main_key::ALLFILE, JoinLineList(left))) return false;
        for (size_t i = 0; i < total; ++i) {
            if (!DeleteJobSection(store_, d.sections[i])) return false;
            if (progress && (i + 1) % kProgressEvery == 0) progress(i + 1, total);
        }
        return true;
    });
    if (progress) progress(total, total);
    return d.stored;
}

void JobListCore::FinishDeletion(const Deletion& d) {
    if (deletionsOpen_ > 0) --deletionsOpen_;
    if (!d.stored) {
        // Nothing left the store: the list in memory is the list again.
        std::vector<std::string> names;
        names.reserve(jobs_.size());
        for (const Slot& slot : jobs_) names.push_back(slot.stat.url);
        allFile_.Set(std::move(names));
        ReportStoreFailure();
    } else if (!d.ids.empty()) {
        const auto going = IdSet(d.ids);
        if (observer_) observer_->JobsReordering();
        for (const JobId& id : d.ids) index_.erase(id.str());
        // A job that began to run meanwhile cannot be among them: the list handled no message.
        jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                                   [&](const Slot& slot) { return !slot.job && going.count(slot.stat.id.str()); }),
                    jobs_.end());
        Renumber(0, JobCount() - 1);
        ForgetLocalFiles();
        if (observer_) observer_->JobsReordered();
    }
    if (deletionsOpen_ > 0) return;
    if (messagesWaited_) {
        messagesWaited_ = false;
        ProcessMessages();
    }
    if (tickWaited_) {
        tickWaited_ = false;
        OnSchedulerTick();
    }
}

std::optional<size_t> JobListCore::DeleteJobs(const std::vector<JobId>& ids) {
    Deletion d = PrepareDeletion(ids);
    if (d.ids.empty()) {
        // Nothing to store; the list stays as it is.
        d.stored = true;
        FinishDeletion(d);
        return 0;
    }
    StoreDeletion(d);
    FinishDeletion(d);
    if (!d.stored) return std::nullopt;
    return d.ids.size();
}

bool JobListCore::SetQueuedMany(const std::vector<JobId>& ids, bool on) {
    std::vector<int> places;
    for (const JobId& id : ids)
        if (const int at = OrderOf(id); at >= 0 && jobs_[static_cast<size_t>(at)].stat.queued != on) places.push_back(at);
    if (places.empty()) return true;
    const bool stored = store_.WriteTogether([&] {
        for (int at : places) {
            const std::string& name = jobs_[static_cast<size_t>(at)].stat.url;
            if (!(on ? store_.WriteProfileInt(name, job_key::QUEUED, 1) : store_.DeleteKey(name, job_key::QUEUED)))
                return false;
        }
        return true;
    });
    if (!stored) {
        ReportStoreFailure();
        return false;
    }
    for (int at : places) jobs_[static_cast<size_t>(at)].stat.queued = on;
    return true;
}

bool JobListCore::QueueJobs(const std::vector<JobId>& ids) {
    // The jobs wait first, unmarked; then every mark they need goes in together.
    const bool record = recordQueued_;
    recordQueued_ = false;
    std::vector<JobId> marked;
    auto queue = [&] {
        for (const JobId& id : ids) {
            const int at = OrderOf(id);
            if (at < 0 || jobs_[static_cast<size_t>(at)].job) continue;
            QueueAt(at);
            if (record && jobs_[static_cast<size_t>(at)].job) marked.push_back(id);
        }
    };
    // Each job's record is read as it is queued; for many, the store is read once for all.
    if (ids.size() >= kReadAllFrom) store_.ReadTogether(queue);
    else queue();
    recordQueued_ = record;
    return SetQueuedMany(marked, true);
}

void JobListCore::StopJobs(const std::vector<JobId>& ids) {
    // Stopping writes nothing of its own: each job's end is stored by its own run.
    for (const JobId& id : ids) StopJob(id);
}

void JobListCore::MoveJobs(const std::vector<JobId>& ids, int to) {
    const auto moving = IdSet(ids);
    std::vector<Slot> moved, stay;
    moved.reserve(moving.size());
    stay.reserve(jobs_.size());
    for (Slot& slot : jobs_) (moving.count(slot.stat.id.str()) ? moved : stay).push_back(std::move(slot));
    if (moved.empty()) {
        jobs_ = std::move(stay);
        return;
    }
    to = std::clamp(to, 0, static_cast<int>(stay.size()));
    if (observer_) observer_->JobsReordering();
    stay.insert(stay.begin() + to, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    jobs_ = std::move(stay);
    Renumber(0, JobCount() - 1);
    if (observer_) observer_->JobsReordered();
    RewriteJobList();
}

}  // namespace qb
