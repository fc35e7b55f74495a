#include "engine/job_list_core.h"

#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>

#include "engine/job_columns.h"
#include "engine/job_name.h"
#include "engine/printable_text.h"
#include "engine/profile_store.h"
#include "engine/completion_actions.h"
#include "engine/prompt.h"
#include "engine/socket_timeouts.h"
#include "engine/url_match.h"
#include "resources/string_table.h"

namespace qb {

RunningJob* JobListCore::HeldRunningJob(const JobId& id) {
    const int at = OrderOf(id);
    return at < 0 ? nullptr : jobs_[static_cast<size_t>(at)].job.get();
}

JobListCore::JobListCore(ProfileStore& store, Prompt& prompt, SoundPlayer& sound)
    : store_(store), prompt_(prompt), sound_(sound), dialUp_(std::make_unique<DialUp>()) {
    clock_ = [] { return std::chrono::system_clock::now(); };
    // A write beyond the process's file size limit must fail with its reason (EFBIG), not end the
    // process and every other job with it.
    ::signal(SIGXFSZ, SIG_IGN);
}

JobListCore::~JobListCore() {
    // Jobs still held here have no running thread (the owner stops and drains first); free them.
    for (auto& r : jobs_) {
        if (!r.job) continue;
        r.job->RequestStop();
        r.job->JoinThread();
        r.job.reset();
    }
}

void JobListCore::Initialize(bool autoDown) {
    allFile_.Load(store_);
    LoadSettings();
    dialUp_->AdoptConnection();
    LoadJobRows(autoDown);
}

void JobListCore::LoadSettings() {
    // Read before the lock is taken: a store busy in another process must not hold up the jobs
    // that take a snapshot.
    DownloadSettings loaded;
    // One read of section MAIN, not one statement (and its locks) per setting.
    store_.ReadSectionTogether(kMainSection, [&] { LoadDownloadSettings(store_, loaded); });
    AdoptSettings(std::move(loaded));
}

void JobListCore::SetSettingsOverride(std::function<void(DownloadSettings&)> o) {
    settingsOverride_ = std::move(o);
    LoadSettings();
}

DownloadSettings JobListCore::SettingsSnapshot() {
    std::shared_lock<std::shared_mutex> lock(settingsMutex_);
    return settings_;
}

void JobListCore::PostToView(Message m) { queue_.Post(std::move(m)); }

void JobListCore::SetWakeHook(std::function<void()> hook) { queue_.SetWakeHook(std::move(hook)); }

void JobListCore::SetPendingUrl(const std::string& url, const std::string& comment, const JobRequest& request) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // A URL handed over replaces a redirect offer whole: it never takes a moved job's options.
    pending_.clear();
    if (!url.empty()) pending_.push_back(PendingJob{url, comment, std::nullopt, request});
}

void JobListCore::SetPendingRedirect(const std::string& url, const RedirectOrigin& from) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // Jobs that move at the same time each post their offer: every one waits for its command.
    pending_.push_back(PendingJob{url, from.record.URLNAME, from, {}});
}

void JobListCore::ReportStoreFailure() {
    storeFailure_ = store_.WriteFailureText();
    if (storeFailure_.empty()) storeFailure_ = FormatString(LoadString(IDS_CANT_WRITE_PROFILE), {store_.dir() + "/profile.db", std::strerror(EIO)});
    prompt_.ShowMessage(storeFailure_, "", PromptKind::Error);
}

bool JobListCore::TakePendingJob(PendingJob& out) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (pending_.empty()) return false;
    out = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

bool JobListCore::TakePendingUrl(std::string& url, std::string& comment, JobRequest* request) {
    PendingJob p;
    if (!TakePendingJob(p)) return false;
    url = std::move(p.url);
    comment = std::move(p.comment);
    if (request) *request = std::move(p.request);
    return true;
}

// ---------------------------------------------------------------- rows

void JobListCore::InsertSlot(int at, const std::string& name, const JobId& id) {
    Slot r;
    r.stat.url = name;
    r.stat.id = id;
    jobs_.insert(jobs_.begin() + at, std::move(r));
    Renumber(at, JobCount() - 1);
    if (observer_) observer_->JobInserted(at, id);
}

void JobListCore::RemoveSlot(int at) {
    const JobId id = jobs_[static_cast<size_t>(at)].stat.id;
    index_.erase(id.str());
    jobs_.erase(jobs_.begin() + at);
    Renumber(at, JobCount() - 1);
    if (observer_) observer_->JobRemoved(at, id);
}

void JobListCore::Renumber(int first, int last) {
    for (int i = first; i <= last; ++i) {
        JobStat& st = jobs_[static_cast<size_t>(i)].stat;
        st.order = i;
        if (!st.id.empty()) index_[st.id.str()] = i;
    }
}

void JobListCore::Changed(int at) {
    Slot& slot = jobs_[static_cast<size_t>(at)];
    JobStat& st = slot.stat;
    st.status = DeriveJobStatus(slot.facts);
    st.held = slot.facts.held;
    if (st.status == JobStatus::Failed) st.errorText = st.statusText;
    else st.errorText.clear();
    if (observer_) observer_->JobChanged(at, jobs_[static_cast<size_t>(at)].stat.id);
}

int JobListCore::HeldSlot(const JobId& id) const {
    const int at = OrderOf(id);
    return at >= 0 && jobs_[static_cast<size_t>(at)].job ? at : -1;
}

JobId JobListCore::FindByName(const std::string& name) const {
    for (const auto& r : jobs_) {
        if (SameJobUrl(r.stat.url, name)) return r.stat.id;
    }
    return {};
}

int JobListCore::OrderOf(const JobId& id) const {
    if (id.empty()) return -1;
    const auto it = index_.find(id.str());
    return it == index_.end() ? -1 : it->second;
}

JobStat JobListCore::LiveStat(const Slot& slot) {
    JobStat st = slot.stat;
    // The tick copies the run's counts once a second; a front end asking between ticks gets the
    // bytes written until now, so that a download's figure moves as its file grows.
    const RunningJob* job = slot.job.get();
    if (job && job->Downloading()) {
        const int64_t length = job->ShownLength();
        if (length != 0) {
            st.total = length;
            st.downloaded = job->Downloaded();
            st.sized = true;
        }
    }
    return st;
}

std::vector<JobStat> JobListCore::Snapshot() const {
    std::vector<JobStat> out;
    out.reserve(jobs_.size());
    for (const auto& r : jobs_) out.push_back(LiveStat(r));
    return out;
}

std::vector<bool> JobListCore::PiecesPresent(const JobId& id, uint64_t blocksPerPiece) const {
    const int at = OrderOf(id);
    if (at < 0 || !jobs_[static_cast<size_t>(at)].job) return {};
    return jobs_[static_cast<size_t>(at)].job->PiecesPresent(blocksPerPiece);
}

std::optional<JobStat> JobListCore::Stat(const JobId& id) const {
    const int at = OrderOf(id);
    if (at < 0) return std::nullopt;
    return LiveStat(jobs_[static_cast<size_t>(at)]);
}

bool JobListCore::HasJob(const JobId& id) const {
    const int at = OrderOf(id);
    return at >= 0 && jobs_[static_cast<size_t>(at)].job != nullptr;
}

JobStatus JobListCore::Status(const JobId& id) const {
    const int at = OrderOf(id);
    return at < 0 ? JobStatus::Ready : jobs_[static_cast<size_t>(at)].stat.status;
}

void JobListCore::EditShown(const JobId& id, const std::function<void(JobStat&)>& edit) {
    const int at = OrderOf(id);
    if (at < 0) return;
    JobStat& st = jobs_[static_cast<size_t>(at)].stat;
    edit(st);
    // The record may name another file now.
    ForgetLocalFiles();
    // What is the list's own stays so.
    st.id = id;
    st.order = at;
    Changed(at);
}

void JobListCore::SetFacts(int at, const JobFacts& facts, uint32_t textId) {
    Slot& slot = jobs_[static_cast<size_t>(at)];
    slot.facts = facts;
    slot.stat.statusText = LoadString(textId);
    Changed(at);
}

void JobListCore::StoreFailure(int at, bool failed) {
    Slot& slot = jobs_[static_cast<size_t>(at)];
    const std::string& name = slot.stat.url;
    if (!failed && !slot.failureStored) return;
    const bool ok = store_.WriteTogether([&] {
        if (!failed) return store_.DeleteKey(name, job_key::ERRORKIND) && store_.DeleteKey(name, job_key::ERRORTEXT);
        return store_.WriteProfileString(name, job_key::ERRORKIND, ErrorKindName(slot.stat.error)) &&
               store_.WriteProfileString(name, job_key::ERRORTEXT, slot.stat.statusText);
    });
    if (ok) slot.failureStored = failed;
    else ReportStoreFailure();
}

void JobListCore::SetQueuedAt(int at, bool on) {
    JobStat& st = jobs_[static_cast<size_t>(at)].stat;
    const std::string& name = st.url;
    // The mark as loaded and kept since: nothing to write when it already says so.
    if (st.queued == on) return;
    const bool ok = on ? store_.WriteProfileInt(name, job_key::QUEUED, 1) : store_.DeleteKey(name, job_key::QUEUED);
    if (ok) st.queued = on;
    else ReportStoreFailure();
}

void JobListCore::SetQueued(const JobId& id, bool on) {
    const int at = OrderOf(id);
    if (at >= 0) SetQueuedAt(at, on);
}

bool JobListCore::IsQueued(const JobId& id) const {
    const int at = OrderOf(id);
    if (at < 0) return false;
    return store_.GetProfileInt(jobs_[static_cast<size_t>(at)].stat.url, job_key::QUEUED, 0) != 0;
}

bool JobListCore::SetInsecure(const JobId& id, bool on) {
    const int at = OrderOf(id);
    if (at < 0 || !jobs_[static_cast<size_t>(at)].job) return false;
    jobs_[static_cast<size_t>(at)].job->SetInsecure(on);
    return true;
}

bool JobListCore::EditWaitingJob(const JobId& id, const std::function<void(JobRecord&)>& edit) {
    const int at = OrderOf(id);
    if (at < 0) return false;
    RunningJob* job = jobs_[static_cast<size_t>(at)].job.get();
    if (!job || !job->NotStarted() || job->ThreadRunning()) return false;
    edit(job->record());
    return true;
}

bool JobListCore::AnyJob() const {
    return std::any_of(jobs_.begin(), jobs_.end(), [](const Slot& r) { return r.job != nullptr; });
}

void JobListCore::RewriteJobList() {
    std::vector<std::string> names;
    for (const auto& r : jobs_) names.push_back(r.stat.url);
    allFile_.Set(std::move(names));
    allFile_.Write(store_);
}

void JobListCore::MoveJob(const JobId& id, int to) {
    const int from = OrderOf(id);
    const int n = JobCount();
    if (from < 0) return;
    to = std::clamp(to, 0, n - 1);
    if (from == to) return;
    Slot moved = std::move(jobs_[static_cast<size_t>(from)]);
    jobs_.erase(jobs_.begin() + from);
    jobs_.insert(jobs_.begin() + to, std::move(moved));
    Renumber(std::min(from, to), std::max(from, to));
    if (observer_) observer_->JobMoved(from, to);
    RewriteJobList();
}

void JobListCore::FillFromLoad(int at, const RunningJob& job) {
    const JobRecord& rec = job.record();
    JobStat& st = jobs_[static_cast<size_t>(at)].stat;
    jobs_[static_cast<size_t>(at)].facts = JobFacts{.finished = job.IsFinished()};
    st.statusText = LoadString(job.IsFinished() ? IDS_FINISHED : IDS_READY);
    st.total = rec.LENGTH;
    st.downloaded = job.Downloaded();
    st.sized = true;
    st.noLength = false;
    st.resume = rec.LENGTH == 0 && !job.IsFinished() ? ResumeShown::Unknown
                : rec.ISCONTINUE                     ? ResumeShown::Yes
                                                     : ResumeShown::No;
    st.comment = rec.COMMENT;
    st.localFile = rec.LOCALFILE;
    st.totalTime = rec.COSTTIME;
    // A job whose last run failed is shown as it ended: failed, with the run's last words.
    const std::string failure = job.IsFinished() ? std::string() : store_.Get(rec.URLNAME, job_key::ERRORTEXT);
    jobs_[static_cast<size_t>(at)].failureStored = !store_.Get(rec.URLNAME, job_key::ERRORKIND).empty() || !failure.empty();
    if (!failure.empty()) {
        st.statusText = PrintableText(failure);
        st.error = ErrorKindFromName(store_.Get(rec.URLNAME, job_key::ERRORKIND));
        // Failed whatever the kind's word says: a stored failure is never read as a stop.
        jobs_[static_cast<size_t>(at)].facts =
            JobFacts{.ended = true, .error = st.error == ErrorKind::Stopped ? ErrorKind::None : st.error};
    }
    Changed(at);
}

void JobListCore::LoadJobRows(bool autoDown) {
    ForgetLocalFiles();
    const auto lines = allFile_.lines();
    const int first = JobCount();
    // The view learns of the loaded jobs at once, not of each job and each of its figures.
    JobListObserver* const observer = observer_;
    observer_ = nullptr;
    // One read of the store for the whole list; the queueing, which writes, comes after it.
    std::vector<int> withoutId;
    std::vector<int> unloaded;
    store_.ReadTogether([&] {
        for (const auto& line : lines) {
            const int at = JobCount();
            auto job = NewRunningJob(*this);
            const int loaded = job->Load(line);
            // A job without an id, or with one an earlier job has (a section copied by hand), is
            // given a new one: ids name one job each.
            const std::string& id = job->record().JOBID;
            const bool fresh = IsJobId(id) && !index_.count(id);
            InsertSlot(at, line, fresh ? JobId(id) : JobId());
            if (!fresh) withoutId.push_back(at);
            jobs_[static_cast<size_t>(at)].stat.queued = store_.GetProfileInt(line, job_key::QUEUED, 0) != 0;
            if (loaded < 0) {
                SetFacts(at, JobFacts{.ended = true}, IDS_MEMORY_ERROR);
                unloaded.push_back(at);
                continue;
            }
            FillFromLoad(at, *job);
        }
    });
    // A job stored before jobs had ids gets one now, written once so that it stays.
    if (!withoutId.empty()) {
        const bool stored = store_.WriteTogether([&] {
            for (int at : withoutId) {
                JobStat& st = jobs_[static_cast<size_t>(at)].stat;
                do st.id = JobId(NewJobId());
                while (index_.count(st.id.str()));
                index_[st.id.str()] = at;
                if (!IsReservedSection(st.url)) store_.WriteProfileString(st.url, job_key::JOBID, st.id.str());
            }
            return true;
        });
        if (!stored) ReportStoreFailure();
    }
    observer_ = observer;
    if (observer_ && JobCount() > first) observer_->JobsInserted(first, JobCount() - 1);
    if (!autoDown || !settings_.AUTODOWN) return;
    // A job whose last run failed is tried again as every other one; one that could not be loaded
    // is not.
    for (int at = first; at < JobCount(); ++at)
        if (std::find(unloaded.begin(), unloaded.end(), at) == unloaded.end()) QueueAt(at);
}

// ---------------------------------------------------------------- operations

void JobListCore::QueueJob(const JobId& id) {
    const int at = OrderOf(id);
    if (at >= 0) QueueAt(at);
}

void JobListCore::QueueAt(int at) {
    if (jobs_[static_cast<size_t>(at)].job) return;
    auto job = NewRunningJob(*this);
    const std::string& name = jobs_[static_cast<size_t>(at)].stat.url;
    // The record in one read of its section.
    int loaded = -1;
    store_.ReadSectionTogether(name, [&] { loaded = job->Load(name); });
    if (loaded < 0) {
        SetFacts(at, JobFacts{.ended = true}, IDS_MEMORY_ERROR);
        return;
    }
    if (job->IsFinished()) {
        SetFacts(at, JobFacts{.finished = true}, IDS_FINISHED);
        return;
    }
    MarkWaiting(at, std::move(job));
}

void JobListCore::MarkWaiting(int at, std::unique_ptr<RunningJob> job, bool queuedStored) {
    // A job made for this wait: it is Idle, as every new job is.
    Slot& slot = jobs_[static_cast<size_t>(at)];
    slot.job = std::move(job);
    // The job's messages name it by the id the list knows it by.
    slot.job->record().JOBID = slot.stat.id.str();
    SetFacts(at, JobFacts{.held = true}, IDS_WAITING);
    if (recordQueued_ && !queuedStored) SetQueuedAt(at, true);
    else if (queuedStored) slot.stat.queued = true;
}

void JobListCore::StopJob(const JobId& id) {
    const int at = OrderOf(id);
    if (at >= 0) StopAt(at);
}

void JobListCore::StopAt(int at) {
    RunningJob* job = jobs_[static_cast<size_t>(at)].job.get();
    if (!job) return;
    if (job->NotStarted() && !job->ThreadRunning()) {
        job->EndUnstarted();
        PostToView(msg::JobEnded{jobs_[static_cast<size_t>(at)].stat.id, false});
        SetFacts(at, JobFacts{.held = true, .stopAsked = true}, IDS_STOPPED);
        return;
    }
    job->RequestStop();
    SetFacts(at, JobFacts{.held = true, .running = true, .stopAsked = true}, IDS_STOPPING);
}

bool JobListCore::DeleteJob(const JobId& id) {
    const int at = OrderOf(id);
    if (at < 0) return false;
    std::vector<std::string> names;
    for (int i = 0; i < JobCount(); ++i)
        if (i != at) names.push_back(jobs_[static_cast<size_t>(i)].stat.url);
    // The list and the section go together, so no listed job lacks its section. A job of a
    // reserved name can only come from a store written before such names were refused; its
    // section holds the settings, not the job.
    const std::string name = jobs_[static_cast<size_t>(at)].stat.url;
    AllFileList after;
    after.Set(std::move(names));
    const bool stored = store_.WriteTogether([&] {
        after.Write(store_);
        if (!IsReservedSection(name)) DeleteJobSection(store_, name);
        return true;
    });
    if (!stored) {
        ReportStoreFailure();
        return false;
    }
    allFile_ = std::move(after);
    ForgetLocalFiles();
    RemoveSlot(at);
    return true;
}

// ---------------------------------------------------------------- commands

void JobListCore::OnStartAll() {
    std::vector<JobId> ids;
    for (const Slot& slot : jobs_)
        if (!slot.job) ids.push_back(slot.stat.id);
    QueueJobs(ids);
}

void JobListCore::OnStopAll() {
    for (int i = 0; i < JobCount(); ++i)
        if (jobs_[static_cast<size_t>(i)].job) StopAt(i);
}

void JobListCore::OnSchedule() {
    {
        std::unique_lock<std::shared_mutex> lock(settingsMutex_);
        settings_.TIMEDOWNLOAD = settings_.TIMEDOWNLOAD ? 0 : 1;
    }
    store_.Put(kMainSection, main_key::TIMEDOWNLOAD, settings_.TIMEDOWNLOAD);
}

// ---------------------------------------------------------------- the tick

namespace {
// A time string as local time; nullopt when it does not read as one.
std::optional<std::time_t> LocalTime(const std::string& text) {
    TimeFields f{};
    if (!ParseTimeString(text, f)) return std::nullopt;
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

bool TimeReached(const std::string& text, std::chrono::system_clock::time_point now) {
    auto t = LocalTime(text);
    return t && std::chrono::system_clock::to_time_t(now) >= *t;
}

// TOTALREAD within its range, whatever the record was given: 0 would start nothing, ever, and a
// value past 2^31 would turn negative as a count.
int ActiveJobLimit(uint32_t totalRead) {
    static const SettingDef* const def = FindSetting(main_key::TOTALREAD.name());
    return static_cast<int>(def->Clamp(totalRead));
}
}  // namespace

std::optional<std::time_t> JobListCore::ScheduledStart() const {
    if (!settings_.TIMEDOWNLOAD) return std::nullopt;
    return LocalTime(settings_.DOWNLOADTIME);
}

void JobListCore::OnSchedulerTick() {
    if (inTick_) return;
    if (deletionsOpen_ > 0) {
        tickWaited_ = true;
        return;
    }
    inTick_ = true;
    // Another process (quillaby-cli set) changed the store: the settings are read again.
    const int64_t version = store_.DataVersion();
    if (version != storeVersion_) {
        if (storeVersion_ != -2) LoadSettings();
        ForgetLocalFiles();
        storeVersion_ = version;
    }
    for (int i = 0; i < JobCount(); ++i) {
        RunningJob* job = jobs_[static_cast<size_t>(i)].job.get();
        if (!job) continue;
        const int64_t length = job->ShownLength();
        JobStat& st = jobs_[static_cast<size_t>(i)].stat;
        st.total = length;
        if (length == 0 || !job->Downloading()) {
            jobs_[static_cast<size_t>(i)].samples.clear();
            st.recentRate = -1;
            st.connectionRates.clear();
            continue;
        }
        SampleRates(i, *job);
        const int64_t have = job->Downloaded();
        st.downloaded = have;
        st.sized = true;
        st.threads = job->Workers();
        st.connections = job->Connections();
        const uint32_t cost = job->CostTime();
        if (cost != 0) {
            const int64_t rate = have / cost;
            st.rate = rate;
            if (rate != 0 && length != -1) st.estimated = (length - have) / rate;
        }
        st.totalTime = cost;
        job->SetCostTime(cost + 1);
        Changed(i);
    }
    if (settings_.USEAUTODIAL || settings_.USEAUTOHANGUP) dialUp_->AdoptConnection();
    auto now = clock_();
    if (settings_.TIMEDOWNLOAD && TimeReached(settings_.DOWNLOADTIME, now)) {
        for (int i = 0; i < JobCount(); ++i)
            if (!jobs_[static_cast<size_t>(i)].job) QueueAt(i);
        {
            std::unique_lock<std::shared_mutex> lock(settingsMutex_);
            settings_.TIMEDOWNLOAD = 0;
        }
        store_.Put(kMainSection, main_key::TIMEDOWNLOAD, 0);
    }
    StartWaitingJobs();
    if (settings_.USEAUTOHANGUP && dialUp_->Connected() && settings_.DIALTIMEHANGUP && TimeReached(settings_.DIALTIME, now)) {
        PostToView(msg::Command{ID_TIMED_HANGUP});
    }
    inTick_ = false;
}

void JobListCore::SampleRates(int at, RunningJob& job) {
    // The rates span this many ticks: long enough to even out a server's bursts, short enough
    // to follow a change of speed within seconds.
    constexpr size_t kSpan = 5;
    Slot& slot = jobs_[static_cast<size_t>(at)];
    Slot::Sample now{std::chrono::steady_clock::now(), job.Downloaded(), job.WorkerFigures()};
    auto& samples = slot.samples;
    if (!samples.empty() && now.downloaded < samples.back().downloaded) samples.clear();  // started over
    samples.push_back(std::move(now));
    while (samples.size() > kSpan + 1) samples.pop_front();
    JobStat& st = slot.stat;
    const Slot::Sample& last = samples.back();
    st.connectionRates.clear();
    if (samples.size() < 2) {
        st.recentRate = -1;
        for (size_t k = 0; k < last.workers.size(); ++k) st.connectionRates.push_back(-1);
        return;
    }
    const Slot::Sample& first = samples.front();
    auto perSecond = [](int64_t bytes, std::chrono::steady_clock::duration d) {
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        return ms > 0 ? std::max<int64_t>(0, bytes) * 1000 / ms : int64_t{0};
    };
    st.recentRate = perSecond(last.downloaded - first.downloaded, last.at - first.at);
    // Each worker from the oldest sample that has it: a worker that joined since counts from then.
    for (const WorkerFigure& w : last.workers) {
        int64_t rate = -1;
        for (const Slot::Sample& s : samples) {
            if (&s == &last) break;
            auto it = std::find_if(s.workers.begin(), s.workers.end(), [&](const WorkerFigure& o) { return o.worker == w.worker; });
            if (it == s.workers.end()) continue;
            rate = perSecond(static_cast<int64_t>(w.bytes) - static_cast<int64_t>(it->bytes), last.at - s.at);
            break;
        }
        st.connectionRates.push_back(rate);
    }
}

void JobListCore::StartWaitingJobs() {
    int active = 0;
    for (const auto& r : jobs_)
        if (r.job && !r.job->NotStarted()) ++active;
    int free = ActiveJobLimit(settings_.TOTALREAD) - active;
    for (int i = 0; i < JobCount() && free > 0; ++i) {
        RunningJob* job = jobs_[static_cast<size_t>(i)].job.get();
        if (!job || !job->NotStarted()) continue;
        // Without a dial-up layer there is nothing to dial and nothing to wait for: the jobs start
        // as if auto-dial were off (the front end says so).
        if (settings_.USEAUTODIAL && dialUp_->Available() && !dialUp_->Connected()) {
            if (!autoDialPending_) {
                autoDialPending_ = true;
                PostToView(msg::Command{ID_DIAL});
            }
            break;
        }
        --free;
        jobs_[static_cast<size_t>(i)].facts.running = true;
        // The failure of an earlier run no longer says how the job stands.
        StoreFailure(i, false);
        job->Start();
        Changed(i);
    }
}

// ---------------------------------------------------------------- messages

// Job texts carry what servers sent (status lines, FTP replies, redirect targets); cleaned here
// once, no front end prints a server's control characters.
void JobListCore::OnStatusLine(const msg::JobStatusLine& m) {
    const int at = HeldSlot(m.job);
    if (at < 0) return;
    jobs_[static_cast<size_t>(at)].stat.statusText = PrintableText(m.text);
    Changed(at);
}

void JobListCore::OnLocalFile(const msg::JobLocalFile& m) {
    const int at = HeldSlot(m.job);
    if (at < 0) return;
    jobs_[static_cast<size_t>(at)].stat.localFile = PrintableText(m.path);
    // The set of the list's local files is gathered again when next asked.
    ForgetLocalFiles();
    Changed(at);
}

void JobListCore::OnFigures(const msg::JobFigures& m) {
    const int at = HeldSlot(m.job);
    if (at < 0) return;
    JobStat& st = jobs_[static_cast<size_t>(at)].stat;
    if (m.resume) st.resume = *m.resume ? ResumeShown::Yes : ResumeShown::No;
    if (m.total) {
        st.sized = true;
        st.noLength = *m.total < 0;
        st.total = st.noLength ? -1 : *m.total;
    }
    if (m.downloaded) {
        st.sized = true;
        st.downloaded = *m.downloaded;
    }
    Changed(at);
}

void JobListCore::OnJobEnded(const JobId& ended, bool finished) {
    int at = HeldSlot(ended);
    if (at < 0) return;
    Slot& slot = jobs_[static_cast<size_t>(at)];
    RunningJob* job = slot.job.get();
    // A job stopped while it waited held no place among the running ones.
    const bool ran = job->HasThread();
    // The end is handled only once the job's thread is gone. Its coordinator posts this message as
    // its last act before it quits, so the wait is for one store write at most.
    job->JoinThread();
    JobStat& st = slot.stat;
    if (job->LeftQueue()) st.queued = false;
    // The status text keeps the run's last words (a failure's text, or Stopped for a job stopped
    // before it started).
    if (finished) st.statusText = LoadString(IDS_FINISH);
    else if (job->StopRequested()) st.statusText = LoadString(IDS_STOPPED);
    const ErrorKind kind = job->LastError();
    st.error = finished ? ErrorKind::None
               : job->StopRequested() || slot.facts.stopAsked ? ErrorKind::Stopped
               : kind;
    slot.facts = JobFacts{.finished = finished, .ended = !finished, .error = st.error};
    // Told once while the job object still exists, so an observer may read the run's last counts.
    Changed(at);
    const int64_t length = job->record().LENGTH;
    st.total = length;
    st.downloaded = job->Downloaded();
    if (length != 0) {
        st.sized = true;
        st.threads = job->Workers();
        st.connections = job->Connections();
    }
    // The job is no longer held before any action runs: a dialog's own event loop may handle
    // other jobs' ends, and each sees this one as over.
    std::unique_ptr<RunningJob> over = std::move(slot.job);
    slot.samples.clear();
    st.recentRate = -1;
    st.connectionRates.clear();
    const std::string name = st.url;
    const JobId id = st.id;
    Changed(at);
    if (finished || st.status == JobStatus::Failed) StoreFailure(at, st.status == JobStatus::Failed);
    if (completion_) completion_->OnLocalFile(over->record(), finished);
    over.reset();
    // A dialog of the actions may have let other jobs end and go: the job is looked for again by
    // its id, and a job that is gone is told to nobody.
    if (jobEnded_ && OrderOf(id) >= 0) jobEnded_(id, finished);
    if (completion_) completion_->AfterJob(name, finished);
    // The place this job held goes to the next waiting one at once: a queue of small files would
    // otherwise take a tick for every TOTALREAD of them.
    if (ran && !inTick_) StartWaitingJobs();
}

void JobListCore::HandleMessage(Message& m) {
    std::visit(Overloaded{
                   [&](const msg::JobStatusLine& t) { OnStatusLine(t); },
                   [&](const msg::JobLocalFile& t) { OnLocalFile(t); },
                   [&](const msg::JobFigures& f) { OnFigures(f); },
                   [&](const msg::JobEnded& e) { OnJobEnded(e.job, e.finished); },
                   [&](const msg::Command& c) {
                       if (commandHandler_) commandHandler_(c.id);
                   },
                   [](const auto&) {},
               },
               m);
}

int JobListCore::ProcessMessages() {
    if (deletionsOpen_ > 0) {
        messagesWaited_ = true;
        return 0;
    }
    int handled = 0;
    Message m;
    while (queue_.TryGet(m)) {
        HandleMessage(m);
        ++handled;
    }
    return handled;
}

}  // namespace qb
