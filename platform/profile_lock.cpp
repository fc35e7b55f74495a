/*
 * Takes an exclusive flock on runner.lock in the profile folder and keeps it for the life of the
 * returned object. The lock alone decides who holds the profile; the pid in the file only serves
 * to name the holder.
 */
#include "platform/profile_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/user_dirs.h"

namespace qb {

std::unique_ptr<ProfileLock> ProfileLock::TryAcquire(const std::string& profileDir, std::string* holder,
                                                     std::string* failure) {
    if (failure) failure->clear();
    MakeDirs(profileDir);
    std::string path = profileDir + "/runner.lock";
    auto fail = [&](int error) -> std::unique_ptr<ProfileLock> {
        if (holder) holder->assign(1, '?');  // not = "?": GCC 12 warns falsely (-Wrestrict)
        if (failure) {
            failure->assign(path);
            failure->append(": ").append(std::strerror(error));
        }
        return nullptr;
    };
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only "would block" means another process has it; anything else is this file's trouble.
        if (errno != EWOULDBLOCK) {
            // Saved first, since close may overwrite errno.
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (holder) {
            char buf[32] = {};
            ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            // "4242\n" gives "4242"; a file still empty because the holder has not yet written its
            // pid gives "?".
            std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "?";
            while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
            *holder = pid.empty() ? "?" : pid;
        }
        ::close(fd);
        return nullptr;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, or "678\n" written over "12345\n" would leave a stray "5\n". A failed write
    // doesn't cost the hold.
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return std::unique_ptr<ProfileLock>(new ProfileLock(fd));
}

// The pid is cleared while the lock is still held; after the unlock it could wipe the next
// holder's.
ProfileLock::~ProfileLock() {
    ::ftruncate(fd_, 0);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace qb
