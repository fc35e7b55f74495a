#pragma once
// The engine's front door: how a front end opens a profile (its store, the runner's hold and the
// job list on them) and sets up the process. The front ends include only public headers of the
// engine; this one wires what they would otherwise each repeat.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/job_list_core.h"
#include "engine/profile_store.h"
#include "platform/profile_lock.h"

namespace qb {
class Prompt;
class SoundPlayer;
}  // namespace qb

namespace qb::engine {

enum class OpenFailure {
    None,
    Unopenable,      // the store cannot be opened (detail: why)
    Damaged,         // the store is damaged and was not to be set aside (detail: why)
    CantSetAside,    // the damaged store could not be kept aside (detail: why)
    Busy,            // another process holds the profile (holder: its pid)
    LockUnopenable,  // the hold's lock file cannot be opened (detail: path and reason)
};

struct OpenOptions {
    // Take the runner's hold once the store is open: needed to run jobs or change the job list.
    bool holdRunner = false;
    // A damaged store is kept aside and a fresh one made; only while no other process holds the
    // profile (the hold is taken for it, and kept when holdRunner asks for it).
    bool setAsideDamaged = false;
    // The list marks every job it queues in the store (a front end whose queue outlives it).
    bool recordQueued = false;
    // Where the store's warnings go; none when unset.
    std::function<void(const std::string&)> warnings;
    // Called with the open store before the hold is taken (a language chosen from the store shows
    // the hold's refusal in that language).
    std::function<void(ProfileStore&)> storeOpened;
};

// What Open made. Members are released in the safe order: the job list, the store, the hold.
struct OpenedProfile {
    OpenFailure failure = OpenFailure::None;
    std::string detail;
    std::string holder;
    std::string keptAsideAs;  // where a damaged store was kept, when one was
    std::unique_ptr<ProfileLock> hold;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<JobListCore> core;
    explicit operator bool() const { return core != nullptr; }
};

// Opens the profile in `dir` (made when missing) with a job list that asks `prompt` and plays
// `sound`; both must outlive the result.
OpenedProfile Open(const std::string& dir, Prompt& prompt, SoundPlayer& sound, const OpenOptions& options = {});

// The job list on an open store, as Open makes it.
std::unique_ptr<JobListCore> NewJobList(ProfileStore& store, Prompt& prompt, SoundPlayer& sound, bool recordQueued);

// Process-wide set-up every front end does first: certificates of a private authority
// (QUILLABY_CA_FILE) are trusted besides the system's.
void StartProcess();
// Trusts the certificate authorities of this PEM file besides the system's, for every TLS session
// started from now on, in place of QUILLABY_CA_FILE's (quillaby-cli --ca-certificate).
void TrustCaFile(const std::string& path);

// Bytes delivered to and sent by every connection of the process.
uint64_t TotalReceived();
uint64_t TotalSent();

}  // namespace qb::engine
