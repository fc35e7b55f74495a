#pragma once
#include <memory>
#include <string>

namespace qb {

// The runner's hold on a profile: one process at a time runs jobs from it or changes its job
// list. An advisory lock on a file beside the store, so a process that dies never leaves it held.
class ProfileLock {
public:
    // nullptr when the hold cannot be had. When another process holds it, `holder` names that
    // process's pid and `failure` stays empty; when the lock file itself cannot be opened or
    // locked (a read-only folder, another user's file, a directory in its place), `failure`
    // holds the path and the system's reason, and `holder` is "?".
    static std::unique_ptr<ProfileLock> TryAcquire(const std::string& profileDir, std::string* holder,
                                                   std::string* failure = nullptr);
    ~ProfileLock();

private:
    explicit ProfileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace qb
