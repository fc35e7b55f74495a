#pragma once
#include <memory>
#include <string>

namespace qb {

// The runner's hold on a profile: one process at a time runs jobs from it or changes its job
// list. An advisory lock on a file beside the store, so a process that dies never leaves it held.
class ProfileLock {
public:
    // nullptr when another process holds it; `holder` then names that process's pid.
    static std::unique_ptr<ProfileLock> TryAcquire(const std::string& profileDir, std::string* holder);
    ~ProfileLock();

private:
    explicit ProfileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace qb
