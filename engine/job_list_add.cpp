// The job list's adding of jobs: a URL's record with the settings' defaults and the file rules,
// stored alone or many in one transaction, and appended to the list.
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>

#include "engine/file_placement.h"
#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "engine/url_credentials.h"
#include "engine/url_match.h"
#include "resources/string_table.h"

namespace qb {

// Applies the same-file rule to a path a job wants to take while it runs. The job's own entry is
// left out, or its recorded file would clash with itself. An accepted path goes into renamed_,
// from which KnownLocalFiles later takes it; a refusal records nothing.
bool JobListCore::PlaceRenamedFile(std::string& path, const std::string& jobName) {
    // The store's copy of the list: the in-memory one belongs to the view's thread.
    JobLocalFiles jobFiles;
    for (const auto& line : SplitLineList(store_.Get(kMainSection, main_key::ALLFILE)))
        if (!SameJobUrl(line, jobName)) jobFiles.Add(store_.GetProfileString(line, job_key::LOCALFILE, ""));
    // A snapshot, not settings_ itself: the list's thread may change the settings meanwhile.
    if (!CheckLocalFile(path, SettingsSnapshot().SAMEFILE, jobFiles, prompt_, viewLock_)) return false;
    // Taken from now on, before the job's record says so.
    std::lock_guard<std::mutex> lock(renamedMutex_);
    renamed_.push_back(path);
    return true;
}

// Gathers the set once and keeps it in knownFiles_ until it is forgotten, since gathering reads
// the store for each listed job. The reference is to that kept set, so whatever a caller adds
// stays in it.
JobLocalFiles& JobListCore::KnownLocalFiles() {
    if (!knownFiles_) knownFiles_ = ListedLocalFiles();
    std::vector<std::string> renamed;
    {
        std::lock_guard<std::mutex> lock(renamedMutex_);
        // Swapping under the lock takes each path over once and keeps running jobs from waiting
        // while the set grows.
        renamed.swap(renamed_);
    }
    for (const auto& path : renamed) knownFiles_->Add(path);
    return *knownFiles_;
}

// An empty except leaves no job out.
JobLocalFiles JobListCore::ListedLocalFiles(const std::string& except) {
    JobLocalFiles jobFiles;
    for (const auto& line : allFile_.lines())
        if (except.empty() || !SameJobUrl(line, except))
            jobFiles.Add(store_.GetProfileString(line, job_key::LOCALFILE, ""));
    return jobFiles;
}

// Does nothing for a path not in reserved_, so a file the rule did not reserve is never removed
// here.
void JobListCore::ReleaseReservation(const JobRecord& record) {
    auto it = reserved_.find(record.LOCALFILE);
    if (it == reserved_.end()) return;
    // Only the empty file the rule made: anything else there is no longer ours to remove.
    struct stat st{};
    // lstat does not follow a link, so a link put in the file's place fails the regular-file test
    // and stays.
    if (::lstat(it->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(it->c_str());
    reserved_.erase(it);
}

std::string JobListCore::JobNameFromUrl(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t start = scheme + 3;
    size_t end = url.find('/', start);
    if (end == std::string::npos) end = url.size();
    // The last @ before the path counts, so a password that holds an @ goes whole, and an @ in the
    // path is ignored.
    size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return url;
    size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + url.substr(at);
}

// An empty id means either that the URL was refused or that the store failed; only the latter is
// reported through ReportStoreFailure.
JobId JobListCore::AddJobFromUrl(const std::string& url, const std::string& comment, const JobRequest& request) {
    auto ids = AddJobsFromUrls({{url, comment}}, !settings_.ONLYADD, {request});
    return ids ? ids->front() : JobId();
}

// The ids match the items by place, with an empty id for an item PrepareJob refused. nullopt means
// the store failed and none of the jobs was added. requests may be shorter than items.
std::optional<std::vector<JobId>> JobListCore::AddJobsFromUrls(
    const std::vector<std::pair<std::string, std::string>>& items, bool queue, const std::vector<JobRequest>& requests) {
    std::vector<JobId> ids(items.size());
    if (items.empty()) return ids;
    // A copy: this batch's files are added to it as it goes, and the kept set learns of them only
    // once they are stored.
    JobLocalFiles jobFiles = KnownLocalFiles();
    std::vector<std::unique_ptr<RunningJob>> jobs;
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
        jobs.push_back(RunningJobFromRecord(*this, *record));
        of.push_back(i);
    }
    if (jobs.empty()) return ids;
    const bool markQueued = queue && recordQueued_;
    const bool stored = store_.WriteTogether([&] {
        for (const auto& job : jobs) {
            // Keys left in a section of this name by an earlier job must not mix with the new
            // record.
            DeleteJobSection(store_, job->record().URLNAME);
            job->WriteRecordKeys(store_);
            if (markQueued) store_.WriteProfileInt(job->record().URLNAME, job_key::QUEUED, 1);
        }
        allFile_.Write(store_);
        return true;
    });
    if (!stored) {
        // Each prepared job appended one name, so dropping as many restores the list.
        allFile_.DropLast(jobs.size());
        for (const auto& job : jobs) ReleaseReservation(job->record());
        ReportStoreFailure();
        return std::nullopt;
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
        // The file now belongs to a stored job: the reservation ends without removing it. This
        // reads the record, so it comes before the job is moved away below.
        reserved_.erase(jobs[k]->record().LOCALFILE);
        jobs[k]->MakeLocalFile();
        if (knownFiles_) knownFiles_->Add(jobs[k]->record().LOCALFILE);
        // With the second of three items refused, of is {0, 2}: the second job's id lands in
        // ids[2] and ids[1] stays empty.
        ids[of[k]] = AppendStoredJob(std::move(jobs[k]), queue, markQueued);
    }
    return ids;
}

// The new job's comment is the moved job's name. The inherited options go on last, over those the
// settings and the URL gave.
std::optional<JobRecord> JobListCore::PrepareFollowedJob(const std::string& url, const RedirectOrigin& from) {
    auto job = PrepareJobFromUrl(url, from.record.URLNAME, RedirectLocalFile(from.record, JobNameFromUrl(url), settings_));
    if (job) InheritRedirectOptions(*job, from.record);
    return job;
}

std::optional<JobRecord> JobListCore::PrepareJobFromUrl(const std::string& url, const std::string& comment,
                                                     const std::optional<std::string>& localFile) {
    return PrepareJob(url, comment, localFile, KnownLocalFiles());
}

// Builds a record without storing it, though it may leave a reserved file behind: the caller must
// store the job or call ReleaseReservation.
std::optional<JobRecord> JobListCore::PrepareJob(const std::string& url, const std::string& comment,
                                                 const std::optional<std::string>& localFile, JobLocalFiles& jobFiles) {
    if (!IsJobName(url)) return std::nullopt;
    const std::string name = JobNameFromUrl(url);
    // Comes before the file rule, so a job already listed reserves no file.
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
    // The setting FILETIME goes to the job's MFILETIME; the job's own FILETIME is another field
    // and starts empty.
    job->MFILETIME = s.FILETIME;
    job->LOG = s.LOG;
    job->PASV = s.PASV;
    job->USELIST = s.USELIST;
    job->AGENT = s.AGENT;
    job->FILETIME.clear();
    // Gets the URL as given, because name has already lost the password.
    ApplyUrlSetup(*job, url, s);
    return job;
}

// Stores one prepared record and lists it; an empty id means the store failed.
JobId JobListCore::AddJob(const JobRecord& record, bool queue) {
    auto job = RunningJobFromRecord(*this, record);
    // A record copied from another job's brings its id along; the new job gets its own.
    while (!IsJobId(job->record().JOBID) || index_.count(job->record().JOBID)) job->record().JOBID = NewJobId();
    if (!job->Save()) {
        ReleaseReservation(record);
        ReportStoreFailure();
        return {};
    }
    reserved_.erase(record.LOCALFILE);
    if (knownFiles_) knownFiles_->Add(job->record().LOCALFILE);
    // The queued mark is not stored yet, so MarkWaiting writes it if marks are recorded.
    return AppendStoredJob(std::move(job), queue, false);
}

// Shows a job the store already holds as the list's last row. queuedStored says its mark went in
// with the record, which spares a second write.
JobId JobListCore::AppendStoredJob(std::unique_ptr<RunningJob> job, bool queue, bool queuedStored) {
    const int at = JobCount();
    const JobRecord& rec = job->record();
    const JobId id(rec.JOBID);
    InsertSlot(at, rec.URLNAME, id);
    // Taken after InsertSlot, since an insertion can move the slots.
    JobStat& st = jobs_[static_cast<size_t>(at)].stat;
    st.comment = rec.COMMENT;
    st.localFile = rec.LOCALFILE;
    // The job object is dropped here; QueueAt loads a new one from the store when the job is
    // queued.
    if (!queue) {
        SetFacts(at, JobFacts{}, IDS_READY);
        return id;
    }
    MarkWaiting(at, std::move(job), queuedStored);
    return id;
}

}  // namespace qb
