#include "engine/job_list_core.h"
#include "engine/url_credentials.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>

#include "engine/file_placement.h"
#include "engine/internal/job.h"
#include "engine/job_name.h"
#include "engine/line_list.h"
#include "engine/internal/printable_text.h"
#include "engine/profile_store.h"
#include "engine/completion_actions.h"
#include "engine/prompt.h"
#include "engine/internal/socket_totals.h"
#include "resources/string_table.h"

namespace qb {

file* HeldJob(JobListCore& core, int row) {
    if (row < 0 || row >= core.RowCount()) return nullptr;
    return core.rows_[static_cast<size_t>(row)].job.get();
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
    for (auto& r : rows_) {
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
    {
        std::unique_lock<std::shared_mutex> lock(settingsMutex_);
        LoadDownloadSettings(store_, settings_);
    }
    SetSocketTimeouts(settings_.CONNECTOUT, settings_.READOUT, settings_.WRITEOUT, settings_.ACCEPTOUT);
    // Running jobs take the values they read while they run.
    for (auto& r : rows_)
        if (r.job && r.job->ThreadRunning()) r.job->RefreshLiveSettings(settings_);
    if (histogramSink_) histogramSink_(settings_.BACKCOLOR, settings_.FRONTCOLOR, settings_.WRITECOLOR, settings_.MAXRATE);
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
    pending_ = PendingJob{url, comment, std::nullopt, request};
}

void JobListCore::SetPendingRedirect(const std::string& url, const RedirectOrigin& from) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_ = PendingJob{url, from.record.URLNAME, from, {}};
}

bool JobListCore::PlaceRenamedFile(std::string& path, const std::string& jobName) {
    // The store's copy of the list: the in-memory one belongs to the view's thread.
    JobLocalFiles jobFiles;
    for (const auto& line : SplitLineList(store_.GetProfileString(kMainSection, "ALLFILE", "")))
        if (strcasecmp(line.c_str(), jobName.c_str()) != 0) jobFiles.Add(store_.GetProfileString(line, job_key::LOCALFILE, ""));
    return CheckLocalFile(path, SettingsSnapshot().SAMEFILE, jobFiles, prompt_, viewLock_);
}

JobLocalFiles JobListCore::ListedLocalFiles(const std::string& except) {
    JobLocalFiles jobFiles;
    for (const auto& line : allFile_.lines())
        if (except.empty() || strcasecmp(line.c_str(), except.c_str()) != 0)
            jobFiles.Add(store_.GetProfileString(line, job_key::LOCALFILE, ""));
    return jobFiles;
}

void JobListCore::ReportStoreFailure() {
    storeFailure_ = store_.WriteFailureText();
    if (storeFailure_.empty()) storeFailure_ = FormatString(LoadString(IDS_CANT_WRITE_PROFILE), {store_.dir() + "/profile.db", std::strerror(EIO)});
    prompt_.ShowMessage(storeFailure_, "", PromptKind::Error);
}

void JobListCore::ReleaseReservation(const JobRecord& record) {
    auto it = reserved_.find(record.LOCALFILE);
    if (it == reserved_.end()) return;
    // Only the empty file the rule made: anything else there is no longer ours to remove.
    struct stat st{};
    if (::lstat(it->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(it->c_str());
    reserved_.erase(it);
}

bool JobListCore::TakePendingJob(PendingJob& out) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (pending_.url.empty()) return false;
    out = std::move(pending_);
    pending_ = PendingJob{};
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

void JobListCore::InsertRow(int at, const std::string& name) {
    Slot r;
    r.row.cells[ColUrl] = name;
    rows_.insert(rows_.begin() + at, std::move(r));
    if (observer_) observer_->RowInserted(at);
}

void JobListCore::RemoveRow(int at) {
    rows_.erase(rows_.begin() + at);
    if (observer_) observer_->RowRemoved(at);
}

void JobListCore::ClearSelection() {
    for (auto& r : rows_) r.row.selected = false;
}

int JobListCore::FindRowOfJob(const file* job) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].job.get() == job) return static_cast<int>(i);
    return -1;
}

int JobListCore::FindRowByName(const std::string& name) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const std::string& n = rows_[i].row.cells[ColUrl];
        if (n.size() == name.size() && strcasecmp(n.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
}

int JobListCore::FindRowById(const std::string& id) const {
    if (id.empty()) return -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].row.id == id) return static_cast<int>(i);
    return -1;
}

JobStat JobListCore::Stat(int row) const {
    const Row& r = rows_[static_cast<size_t>(row)].row;
    JobStat st;
    st.id = r.id;
    st.url = r.cells[ColUrl];
    st.localFile = r.cells[ColLocalFile];
    st.comment = r.cells[ColComment];
    st.status = r.status;
    if (r.status == JobStatus::Failed) st.errorText = r.cells[ColStatus];
    st.total = r.total;
    st.downloaded = r.downloaded;
    st.rate = r.rate;
    st.connections = r.connections;
    return st;
}

void JobListCore::SetCell(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= kJobColumnCount) return;
    rows_[static_cast<size_t>(row)].row.cells[static_cast<size_t>(column)] = text;
    if (observer_) observer_->CellChanged(row, column);
}

void JobListCore::SetStatus(int row, JobStatus status, uint32_t textId) {
    if (row < 0 || row >= RowCount()) return;
    rows_[static_cast<size_t>(row)].row.status = status;
    SetCell(row, ColStatus, LoadString(textId));
}

void JobListCore::SetQueued(int row, bool on) {
    if (row < 0 || row >= RowCount()) return;
    const std::string& name = rows_[static_cast<size_t>(row)].row.cells[ColUrl];
    const bool ok = on ? store_.WriteProfileInt(name, job_key::QUEUED, 1) : store_.DeleteKey(name, job_key::QUEUED);
    if (!ok) ReportStoreFailure();
}

bool JobListCore::IsQueued(int row) const {
    if (row < 0 || row >= RowCount()) return false;
    return store_.GetProfileInt(rows_[static_cast<size_t>(row)].row.cells[ColUrl], job_key::QUEUED, 0) != 0;
}

bool JobListCore::SetInsecure(int row, bool on) {
    if (row < 0 || row >= RowCount() || !rows_[static_cast<size_t>(row)].job) return false;
    rows_[static_cast<size_t>(row)].job->insecureTls = on;
    return true;
}

bool JobListCore::EditWaitingJob(int row, const std::function<void(JobRecord&)>& edit) {
    if (row < 0 || row >= RowCount()) return false;
    file* job = rows_[static_cast<size_t>(row)].job.get();
    if (!job || job->state.load() != JobIdle || job->ThreadRunning()) return false;
    edit(*job);
    return true;
}

bool JobListCore::AnyJob() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const Slot& r) { return r.job != nullptr; });
}

void JobListCore::RewriteJobList() {
    std::vector<std::string> names;
    for (const auto& r : rows_) names.push_back(r.row.cells[ColUrl]);
    allFile_.Set(std::move(names));
    allFile_.Write(store_);
}

void JobListCore::MoveJobRow(int from, int to) {
    int n = RowCount();
    if (from < 0 || from >= n || from == to) return;
    if (to >= n) to = n - 1;
    if (to < 0) to = 0;
    if (from == to) return;
    Slot moved = std::move(rows_[static_cast<size_t>(from)]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(moved));
    if (observer_) observer_->RowMoved(from, to);
    RewriteJobList();
}

void JobListCore::FillRowFromLoad(int row, const file& job) {
    if (job.IsFinished()) SetStatus(row, JobStatus::Finished, IDS_FINISHED);
    else SetStatus(row, JobStatus::Ready, IDS_READY);
    Row& r = rows_[static_cast<size_t>(row)].row;
    r.total = job.LENGTH;
    r.downloaded = job.downloaded.load();
    SetCell(row, ColResume, job.LENGTH == 0 && !job.IsFinished() ? "?" : LoadString(job.ISCONTINUE ? IDS_YES : IDS_NO));
    SetCell(row, ColComment, job.COMMENT);
    SetCell(row, ColLocalFile, job.LOCALFILE);
    SetCell(row, ColTotal, FormatCount(job.LENGTH));
    SetCell(row, ColDownload, FormatCount(job.downloaded.load()));
    SetCell(row, ColProgress, FormatPercent(job.downloaded.load(), job.LENGTH));
    SetCell(row, ColTotalTime, FormatDuration(job.COSTTIME));
}

void JobListCore::LoadJobRows(bool autoDown) {
    const auto lines = allFile_.lines();
    const int first = RowCount();
    // The view learns of the loaded rows at once, not of each row and each of its cells.
    JobListObserver* const observer = observer_;
    observer_ = nullptr;
    // One read of the store for the whole list; the queueing, which writes, comes after it.
    std::vector<int> withoutId;
    store_.ReadTogether([&] {
        for (const auto& line : lines) {
            int row = RowCount();
            InsertRow(row, line);
            auto job = std::make_unique<file>(this);
            const int loaded = job->LoadJob(line);
            rows_[static_cast<size_t>(row)].row.id = job->JOBID;
            if (!IsJobId(job->JOBID)) withoutId.push_back(row);
            if (loaded < 0) {
                SetStatus(row, JobStatus::Failed, IDS_MEMORY_ERROR);
                continue;
            }
            FillRowFromLoad(row, *job);
        }
    });
    // A job stored before jobs had ids gets one now, written once so that it stays.
    if (!withoutId.empty()) {
        const bool stored = store_.WriteTogether([&] {
            for (int row : withoutId) {
                Row& r = rows_[static_cast<size_t>(row)].row;
                r.id = NewJobId();
                if (!IsReservedSection(r.cells[ColUrl])) store_.WriteProfileString(r.cells[ColUrl], job_key::JOBID, r.id);
            }
            return true;
        });
        if (!stored) ReportStoreFailure();
    }
    observer_ = observer;
    if (observer_ && RowCount() > first) observer_->RowsInserted(first, RowCount() - 1);
    if (!autoDown || !settings_.AUTODOWN) return;
    for (int row = first; row < RowCount(); ++row)
        if (rows_[static_cast<size_t>(row)].row.status != JobStatus::Failed) QueueJob(row);
}

// ---------------------------------------------------------------- operations

void JobListCore::QueueJob(int row) {
    if (row < 0 || row >= RowCount() || HasJob(row)) return;
    auto job = std::make_unique<file>(this);
    if (job->LoadJob(rows_[static_cast<size_t>(row)].row.cells[ColUrl]) < 0) {
        SetStatus(row, JobStatus::Failed, IDS_MEMORY_ERROR);
        return;
    }
    if (job->IsFinished()) {
        SetStatus(row, JobStatus::Finished, IDS_FINISHED);
        return;
    }
    MarkWaiting(row, std::move(job));
}

void JobListCore::MarkWaiting(int row, std::unique_ptr<file> job, bool queuedStored) {
    job->state = JobIdle;
    Slot& slot = rows_[static_cast<size_t>(row)];
    slot.job = std::move(job);
    slot.row.hasJob = true;
    SetStatus(row, JobStatus::Waiting, IDS_WAITING);
    if (recordQueued_ && !queuedStored) SetQueued(row, true);
}

void JobListCore::StopJob(int row) {
    if (row < 0 || row >= RowCount()) return;
    file* job = rows_[static_cast<size_t>(row)].job.get();
    if (!job) return;
    if (job->state.load() == JobIdle && !job->ThreadRunning()) {
        job->state = JobEnded;
        PostToView(msg::JobEnded{job, false});
        SetStatus(row, JobStatus::Stopped, IDS_STOPPED);
        return;
    }
    job->RequestStop();
    SetStatus(row, JobStatus::Stopping, IDS_STOPPING);
}

bool JobListCore::DeleteJob(int row) {
    if (row < 0 || row >= RowCount()) return false;
    std::vector<std::string> names;
    for (int i = 0; i < RowCount(); ++i)
        if (i != row) names.push_back(rows_[static_cast<size_t>(i)].row.cells[ColUrl]);
    // The list and the section go together, so no listed job lacks its section. A row of a
    // reserved name can only come from a store written before such names were refused; its
    // section holds the settings, not the job.
    const std::string& name = rows_[static_cast<size_t>(row)].row.cells[ColUrl];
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
    RemoveRow(row);
    return true;
}

std::string JobListCore::JobNameFromUrl(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t start = scheme + 3;
    size_t end = url.find('/', start);
    if (end == std::string::npos) end = url.size();
    size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return url;
    size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + url.substr(at);
}

int JobListCore::AddJobFromUrl(const std::string& url, const std::string& comment, const JobRequest& request) {
    auto rows = AddJobsFromUrls({{url, comment}}, !settings_.ONLYADD, {request});
    return rows ? rows->front() : -1;
}

std::optional<std::vector<int>> JobListCore::AddJobsFromUrls(
    const std::vector<std::pair<std::string, std::string>>& items, bool queue, const std::vector<JobRequest>& requests) {
    std::vector<int> rows(items.size(), -1);
    if (items.empty()) return rows;
    JobLocalFiles jobFiles = ListedLocalFiles();
    std::vector<std::unique_ptr<file>> jobs;
    std::vector<size_t> of;  // the item of each prepared job
    for (size_t i = 0; i < items.size(); ++i) {
        auto record = PrepareJob(items[i].first, items[i].second, std::nullopt, jobFiles);
        if (!record) continue;
        if (!IsJobId(record->JOBID)) record->JOBID = NewJobId();
        if (i < requests.size()) ApplyRequest(*record, requests[i]);
        // Listed at once, so that a second URL of the same name in this list is known; taken back
        // when the records cannot be stored.
        allFile_.Append(record->URLNAME);
        jobFiles.Add(record->LOCALFILE);
        auto job = std::make_unique<file>(this);
        static_cast<JobRecord&>(*job) = *record;
        job->SetLength(record->LENGTH);
        jobs.push_back(std::move(job));
        of.push_back(i);
    }
    if (jobs.empty()) return rows;
    const bool markQueued = queue && recordQueued_;
    const bool stored = store_.WriteTogether([&] {
        for (const auto& job : jobs) {
            DeleteJobSection(store_, job->URLNAME);
            job->WriteRecordKeys(store_);
            if (markQueued) store_.WriteProfileInt(job->URLNAME, job_key::QUEUED, 1);
        }
        allFile_.Write(store_);
        return true;
    });
    if (!stored) {
        allFile_.DropLast(jobs.size());
        for (const auto& job : jobs) ReleaseReservation(*job);
        ReportStoreFailure();
        return std::nullopt;
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
        reserved_.erase(jobs[k]->LOCALFILE);
        jobs[k]->MakeLocalFile();
        rows[of[k]] = AppendStoredJob(std::move(jobs[k]), queue, markQueued);
    }
    return rows;
}

std::optional<JobRecord> JobListCore::PrepareFollowedJob(const std::string& url, const RedirectOrigin& from) {
    auto job = PrepareJobFromUrl(url, from.record.URLNAME, RedirectLocalFile(from.record, JobNameFromUrl(url), settings_));
    if (job) InheritRedirectOptions(*job, from.record);
    return job;
}

std::optional<JobRecord> JobListCore::PrepareJobFromUrl(const std::string& url, const std::string& comment,
                                                     const std::optional<std::string>& localFile) {
    JobLocalFiles jobFiles = ListedLocalFiles();
    return PrepareJob(url, comment, localFile, jobFiles);
}

std::optional<JobRecord> JobListCore::PrepareJob(const std::string& url, const std::string& comment,
                                                 const std::optional<std::string>& localFile, JobLocalFiles& jobFiles) {
    if (!IsJobName(url)) return std::nullopt;
    const std::string name = JobNameFromUrl(url);
    if (allFile_.IsKnownJob(name)) return std::nullopt;
    const DownloadSettings& s = settings_;
    const std::string proposed = localFile ? *localFile : ProposeLocalPath(name, s.PATH, s.SURFIX, s.FOLDER).value_or("");
    std::string path = proposed;
    if (!CheckLocalFile(path, s.SAMEFILE, jobFiles, prompt_, viewLock_)) return std::nullopt;
    // Another name is one the rule made and reserved.
    if (path != proposed) reserved_.insert(path);

    // A fresh job object's defaults, then the settings' and the URL's.
    std::optional<JobRecord> job(std::in_place);
    job->JOBID = NewJobId();
    job->LOCALFILE = path;
    job->URLNAME = name;
    job->COMMENT = comment;
    job->HTTPUSEAUTH = s.HTTPUSEAUTH;
    job->MFILETIME = s.FILETIME;
    job->LOG = s.LOG;
    job->PASV = s.PASV;
    job->USELIST = s.USELIST;
    job->AGENT = s.AGENT;
    job->FILETIME.clear();
    const UrlJobSetup setup = SetupFromUrl(url, s);
    job->MAXNUM = setup.maxThreads;
    job->THREADSIZE = setup.pieceSize;
    job->USER = setup.user;
    job->PASS = setup.pass;
    job->PART = setup.part;
    job->PARTSIZE = setup.partSize;
    if (setup.hasLogin) job->REALURLNAME = setup.realUrl;
    if (setup.httpAuth) job->HTTPUSEAUTH = 1;
    return job;
}

int JobListCore::AddJob(const JobRecord& record, bool queue) {
    auto job = std::make_unique<file>(this);
    static_cast<JobRecord&>(*job) = record;
    if (!IsJobId(job->JOBID)) job->JOBID = NewJobId();
    job->SetLength(record.LENGTH);
    if (!job->SaveJob()) {
        ReleaseReservation(record);
        ReportStoreFailure();
        return -1;
    }
    reserved_.erase(record.LOCALFILE);
    return AppendStoredJob(std::move(job), queue, false);
}

int JobListCore::AppendStoredJob(std::unique_ptr<file> job, bool queue, bool queuedStored) {
    int row = RowCount();
    InsertRow(row, job->URLNAME);
    rows_[static_cast<size_t>(row)].row.id = job->JOBID;
    SetCell(row, ColComment, job->COMMENT);
    SetCell(row, ColLocalFile, job->LOCALFILE);
    if (!queue) {
        SetStatus(row, JobStatus::Ready, IDS_READY);
        return row;
    }
    MarkWaiting(row, std::move(job), queuedStored);
    return row;
}

// ---------------------------------------------------------------- commands

bool JobListCore::CanStart() const {
    bool any = false;
    for (const auto& r : rows_) {
        if (!r.row.selected) continue;
        if (r.job) return false;
        any = true;
    }
    return any;
}

bool JobListCore::CanStop() const {
    bool any = false;
    for (const auto& r : rows_) {
        if (!r.row.selected) continue;
        if (!r.job) return false;
        any = true;
    }
    return any;
}

void JobListCore::OnStart() {
    for (int i = 0; i < RowCount(); ++i) {
        if (!rows_[static_cast<size_t>(i)].row.selected) continue;
        if (HasJob(i)) return;
        QueueJob(i);
    }
}

void JobListCore::OnStop() {
    for (int i = 0; i < RowCount(); ++i) {
        if (!rows_[static_cast<size_t>(i)].row.selected) continue;
        if (!HasJob(i)) return;
        StopJob(i);
    }
}

void JobListCore::OnDelete() {
    bool asking = true;
    for (int i = RowCount() - 1; i >= 0; --i) {
        if (!rows_[static_cast<size_t>(i)].row.selected) continue;
        if (asking) {
            DeleteAnswer a = prompt_.ConfirmDelete(rows_[static_cast<size_t>(i)].row.cells[ColUrl]);
            if (a == DeleteAnswer::Cancel) return;
            if (a == DeleteAnswer::YesToAll) asking = false;
        }
        if (HasJob(i)) return;
        if (!DeleteJob(i)) return;
    }
}

void JobListCore::OnStartAll() {
    for (int i = 0; i < RowCount(); ++i)
        if (!HasJob(i)) QueueJob(i);
}

void JobListCore::OnStopAll() {
    for (int i = 0; i < RowCount(); ++i)
        if (HasJob(i)) StopJob(i);
}

void JobListCore::OnSchedule() {
    {
        std::unique_lock<std::shared_mutex> lock(settingsMutex_);
        settings_.TIMEDOWNLOAD = settings_.TIMEDOWNLOAD ? 0 : 1;
    }
    store_.WriteProfileInt(kMainSection, "TIMEDOWNLOAD", settings_.TIMEDOWNLOAD);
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
    static const SettingDef* const def = FindSetting("TOTALREAD");
    return static_cast<int>(def->Clamp(totalRead));
}
}  // namespace

std::optional<std::time_t> JobListCore::ScheduledStart() const {
    if (!settings_.TIMEDOWNLOAD) return std::nullopt;
    return LocalTime(settings_.DOWNLOADTIME);
}

void JobListCore::OnSchedulerTick() {
    if (inTick_) return;
    inTick_ = true;
    // Another process (quillaby-cli set) changed the store: the settings are read again.
    const int64_t version = store_.DataVersion();
    if (version != storeVersion_) {
        if (storeVersion_ != -2) LoadSettings();
        storeVersion_ = version;
    }
    for (int i = 0; i < RowCount(); ++i) {
        file* job = rows_[static_cast<size_t>(i)].job.get();
        if (!job) continue;
        int state = job->state.load();
        const int64_t length = job->ShownLength();
        Row& r = rows_[static_cast<size_t>(i)].row;
        r.total = length;
        if (length == 0 || state != JobDownloading) continue;
        int64_t have = job->downloaded.load();
        r.downloaded = have;
        r.threads = job->workerCount.load();
        r.connections = job->connections.load();
        SetCell(i, ColDownload, FormatCount(have));
        if (length != -1) SetCell(i, ColProgress, FormatPercent(have, length));
        uint32_t cost = job->costTime.load();
        if (cost != 0) {
            int64_t rate = have / cost;
            r.rate = rate;
            SetCell(i, ColBps, FormatCount(rate));
            if (rate != 0 && length != -1)
                SetCell(i, ColEstimated, FormatDuration(static_cast<uint64_t>((length - have) / rate)));
        }
        SetCell(i, ColTotalTime, FormatDuration(cost));
        job->costTime = cost + 1;
        SetCell(i, ColThreads, FormatCount(job->workerCount.load()));
        SetCell(i, ColConnections, FormatCount(job->connections.load()));
    }
    if (settings_.USEAUTODIAL || settings_.USEAUTOHANGUP) dialUp_->AdoptConnection();
    auto now = clock_();
    if (settings_.TIMEDOWNLOAD && TimeReached(settings_.DOWNLOADTIME, now)) {
        for (int i = 0; i < RowCount(); ++i)
            if (!HasJob(i)) QueueJob(i);
        {
            std::unique_lock<std::shared_mutex> lock(settingsMutex_);
            settings_.TIMEDOWNLOAD = 0;
        }
        store_.WriteProfileInt(kMainSection, "TIMEDOWNLOAD", 0);
    }
    StartWaitingJobs();
    if (settings_.USEAUTOHANGUP && dialUp_->Connected() && settings_.DIALTIMEHANGUP && TimeReached(settings_.DIALTIME, now)) {
        PostToView(msg::Command{ID_HANGUP});
    }
    inTick_ = false;
}

void JobListCore::StartWaitingJobs() {
    int active = 0;
    for (const auto& r : rows_)
        if (r.job && r.job->state.load() != JobIdle) ++active;
    int free = ActiveJobLimit(settings_.TOTALREAD) - active;
    for (int i = 0; i < RowCount() && free > 0; ++i) {
        file* job = rows_[static_cast<size_t>(i)].job.get();
        if (!job || job->state.load() != JobIdle) continue;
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
        job->state = JobStarting;
        rows_[static_cast<size_t>(i)].row.status = JobStatus::Running;
        job->StartThread();
    }
}

// ---------------------------------------------------------------- messages

void JobListCore::OnJobText(file* job, int column, const std::string& text) {
    int row = FindRowOfJob(job);
    // Job texts carry what servers sent (status lines, FTP replies, redirect targets); cleaned
    // here once, no front end prints a server's control characters.
    if (row >= 0) SetCell(row, column, PrintableText(text));
}

void JobListCore::OnJobEnded(file* job, bool finished) {
    int row = FindRowOfJob(job);
    if (row < 0) return;
    // A job stopped while it waited held no place among the running ones.
    const bool ran = job->HasThread();
    // The end is handled only once the job's thread is gone. Its coordinator posts this message as
    // its last act before it quits, so the wait is for one store write at most.
    job->JoinThread();
    Slot& slot = rows_[static_cast<size_t>(row)];
    if (finished) SetStatus(row, JobStatus::Finished, IDS_FINISH);
    else if (job->StopRequested()) SetStatus(row, JobStatus::Stopped, IDS_STOPPED);
    // The status cell keeps the run's last words (a failure's text, or Stopped for a job stopped
    // before it started).
    else if (slot.row.status != JobStatus::Stopped) slot.row.status = JobStatus::Failed;
    const ErrorKind kind = job->errorKind.load();
    slot.row.error = finished ? ErrorKind::None
                     : job->StopRequested() ? ErrorKind::Stopped
                     : kind == ErrorKind::None ? ErrorKind::Download : kind;
    slot.row.total = job->LENGTH;
    slot.row.downloaded = job->downloaded.load();
    if (job->LENGTH != 0) {
        SetCell(row, ColDownload, FormatCount(job->downloaded.load()));
        if (job->LENGTH != -1) SetCell(row, ColProgress, FormatPercent(job->downloaded.load(), job->LENGTH));
        SetCell(row, ColThreads, FormatCount(job->workerCount.load()));
        SetCell(row, ColConnections, FormatCount(job->connections.load()));
    }
    // The row has no job before any action runs: a dialog's own event loop may handle other
    // jobs' ends, and each sees this one as over.
    std::unique_ptr<file> ended = std::move(slot.job);
    slot.row.hasJob = false;
    const std::string name = slot.row.cells[ColUrl];
    if (completion_) completion_->OnLocalFile(*ended, finished);
    ended.reset();
    // A dialog of the actions may have let other jobs end and their rows go: the row is looked
    // for again by its name, and a row that is gone is told to nobody.
    row = FindRowByName(name);
    if (jobEnded_ && row >= 0) jobEnded_(row, finished);
    if (completion_) completion_->AfterJob(name, finished);
    // The place this job held goes to the next waiting one at once: a queue of small files would
    // otherwise take a tick for every TOTALREAD of them.
    if (ran && !inTick_) StartWaitingJobs();
}

void JobListCore::HandleMessage(Message& m) {
    std::visit(Overloaded{
                   [&](const msg::JobText& t) { OnJobText(t.job, t.column, t.text); },
                   [&](const msg::JobEnded& e) { OnJobEnded(e.job, e.finished); },
                   [&](const msg::Command& c) {
                       if (commandHandler_) commandHandler_(c.id);
                   },
                   [](const auto&) {},
               },
               m);
}

int JobListCore::ProcessMessages() {
    int handled = 0;
    Message m;
    while (queue_.TryGet(m)) {
        HandleMessage(m);
        ++handled;
    }
    return handled;
}

}  // namespace qb
