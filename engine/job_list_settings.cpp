// The job list's settings: how they change, and how the running jobs learn of it.
#include "engine/job_list_core.h"
#include "engine/socket_timeouts.h"

namespace qb {

void JobListCore::AdoptSettings(DownloadSettings next) {
    // A front end's values for this run only (quillaby-cli get --timeout) hold over every reload.
    if (settingsOverride_) settingsOverride_(next);
    {
        std::unique_lock<std::shared_mutex> lock(settingsMutex_);
        settings_ = std::move(next);
    }
    // Only this thread writes settings_: it is read here without the lock.
    SetSocketTimeouts(settings_.CONNECTOUT, settings_.READOUT, settings_.WRITEOUT, settings_.ACCEPTOUT);
    for (auto& r : jobs_)
        if (r.job && r.job->ThreadRunning()) r.job->RefreshLiveSettings(settings_);
    if (settingsLoaded_) settingsLoaded_(settings_);
}

SettingRefusal JobListCore::ChangeSettings(std::vector<SettingValue> values) {
    for (SettingValue& v : values)
        if (const SettingRefusal why = CheckSettingValue(v); why != SettingRefusal::None) return why;
    if (values.empty()) return SettingRefusal::None;
    if (!StoreSettingValues(store_, values)) {
        ReportStoreFailure();
        return SettingRefusal::StoreFailed;
    }
    DownloadSettings next = settings_;
    for (const SettingValue& v : values) ApplySettingValue(next, v);
    AdoptSettings(std::move(next));
    return SettingRefusal::None;
}

void JobListCore::ChangeSettingsInMemory(const std::function<void(DownloadSettings&)>& edit) {
    DownloadSettings next = settings_;
    edit(next);
    AdoptSettings(std::move(next));
}

bool JobListCore::SetHeldJobRate(const JobId& id, int64_t bytesPerSecond) {
    RunningJob* job = HeldRunningJob(id);
    if (!job) return false;
    const int64_t rate = bytesPerSecond < 0 ? -1 : bytesPerSecond;
    // A run that has begun takes it through the job; one still waiting reads its record at the
    // start, before its thread exists.
    if (job->NotStarted()) job->record().LIMITRATE = rate;
    else job->SetOwnRate(rate);
    return true;
}

std::optional<int64_t> JobListCore::RunningSpeedLimit(const JobId& id) const {
    const int at = OrderOf(id);
    if (at < 0) return std::nullopt;
    const RunningJob* job = jobs_[static_cast<size_t>(at)].job.get();
    if (!job || !job->ThreadRunning()) return std::nullopt;
    return job->SpeedLimit();
}

}  // namespace qb
