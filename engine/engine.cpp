#include "engine/engine.h"

#include <unistd.h>



namespace qb::engine {

namespace {

void SetHoldFailure(OpenedProfile& r, const std::string& holder, const std::string& failure) {
    if (!failure.empty()) {
        r.failure = OpenFailure::LockUnopenable;
        r.detail = failure;
    } else {
        r.failure = OpenFailure::Busy;
        r.holder = holder;
    }
}

// The hold, or, when this process already has it (the hold is per open file, so a second
// acquire is refused), an empty one that is still good. False when another process has it.
bool TakeHold(const std::string& dir, OpenedProfile& r, std::unique_ptr<ProfileLock>& hold) {
    std::string holder, failure;
    hold = ProfileLock::TryAcquire(dir, &holder, &failure);
    if (hold || (failure.empty() && holder == std::to_string(::getpid()))) return true;
    SetHoldFailure(r, holder, failure);
    return false;
}

}  // namespace

std::unique_ptr<JobListCore> NewJobList(ProfileStore& store, Prompt& prompt, SoundPlayer& sound, bool recordQueued) {
    auto core = std::make_unique<JobListCore>(store, prompt, sound);
    core->SetRecordQueued(recordQueued);
    return core;
}

OpenedProfile Open(const std::string& dir, Prompt& prompt, SoundPlayer& sound, const OpenOptions& options) {
    OpenedProfile r;
    std::string error;
    bool damaged = false;
    r.store = ProfileStore::Open(dir, &error, &damaged);
    std::unique_ptr<ProfileLock> hold;
    bool held = false;
    if (!r.store && damaged && options.setAsideDamaged) {
        // Kept aside only while no runner uses the profile; another process may have kept it
        // aside meanwhile, so it is looked at again under the hold.
        if (!TakeHold(dir, r, hold)) return r;
        held = true;
        damaged = false;
        r.store = ProfileStore::Open(dir, &error, &damaged);
        if (!r.store && damaged) {
            if (!ProfileStore::SetAsideDamaged(dir, &r.keptAsideAs, &error)) {
                r.failure = OpenFailure::CantSetAside;
                r.detail = error;
                return r;
            }
            damaged = false;
            r.store = ProfileStore::Open(dir, &error, &damaged);
        }
    }
    if (!r.store) {
        r.failure = damaged ? OpenFailure::Damaged : OpenFailure::Unopenable;
        r.detail = error;
        return r;
    }
    if (options.warnings) r.store->SetWarningSink(options.warnings);
    if (options.storeOpened) options.storeOpened(*r.store);
    if (options.holdRunner) {
        if (!held && !TakeHold(dir, r, hold)) {
            r.store.reset();
            return r;
        }
        r.hold = std::move(hold);
    }
    hold.reset();
    r.core = NewJobList(*r.store, prompt, sound, options.recordQueued);
    return r;
}

// StartProcess, TotalReceived and TotalSent are the networking's: engine/internal/network_start.cpp.

}  // namespace qb::engine
