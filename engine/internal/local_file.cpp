#include "engine/internal/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/internal/block_map.h"
#include "engine/internal/splice_pipe.h"
#include "platform/user_dirs.h"
#include "resources/string_table.h"

namespace qb {

std::optional<uint64_t> FreeBytes(uint64_t blocks, uint64_t blocksAvailable, uint64_t fragmentSize) {
    if (blocks == 0) return std::nullopt;
    return blocksAvailable * fragmentSize;
}

namespace {
bool PwriteAll(int fd, const void* buf, size_t n, int64_t off) {
    const auto* p = static_cast<const char*>(buf);
    size_t put = 0;
    while (put < n) {
        ssize_t r = ::pwrite(fd, p + put, n - put, off + static_cast<int64_t>(put));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        put += static_cast<size_t>(r);
    }
    return true;
}
}  // namespace

bool LocalFile::Open(const std::string& path, bool truncate) {
    Close();
    // A symbolic link put at the path is never followed: what it points to is not this job's
    // file, and writing through it would overwrite someone else's (ELOOP says so).
    constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    fd_ = ::open(path.c_str(), kFlags, 0644);
    if (fd_ < 0 && errno == ENOENT) {
        // The user's download folder is made when it is missing, as on a fresh account; any other
        // folder is the user's to make.
        const size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        std::string downloads = UserDownloadDir();
        if (dir.empty() || dir != downloads) {
            errno = ENOENT;
        } else if (MakeDirs(dir, 0755)) {
            fd_ = ::open(path.c_str(), kFlags, 0644);
        }
        // A download folder that could not be made keeps the reason why (no right, a file in the
        // way): that is the job's failure, not the folder's absence, which a retry may mend.
    }
    if (fd_ < 0) return false;
    // Truncating only a file that holds something: a truncation marks the file for a forced
    // write-back when it is closed, which costs a large download a noticeable pause at its end.
    struct stat st{};
    if (truncate && (::fstat(fd_, &st) != 0 || st.st_size != 0) && ::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        Close();
        errno = error;
        return false;
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EISDIR;
        Close();
        errno = error;
        return false;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    lastSync_ = std::chrono::steady_clock::now();
    return true;
}

void LocalFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int64_t LocalFile::Size() const {
    struct stat st{};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool LocalFile::WriteAt(const void* data, size_t n, int64_t offset) {
    // The file system takes the file's own lock for every write anyway; waiting here, asleep,
    // costs less processor time than many threads spinning on that lock.
    std::lock_guard<std::mutex> lock(writeLock_);
    return fd_ >= 0 && PwriteAll(fd_, data, n, offset);
}

bool LocalFile::WriteFromPipe(SplicePipe& pipe, size_t n, int64_t offset) {
    std::lock_guard<std::mutex> lock(writeLock_);
    if (fd_ < 0) return false;
    size_t moved = 0;
    if (pipe.MoveTo(fd_, n, offset, moved)) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that takes no splice: the rest goes through memory.
    char chunk[16384];
    while (moved < n) {
        const size_t k = std::min(sizeof chunk, n - moved);
        if (!pipe.ReadOut(chunk, k) || !PwriteAll(fd_, chunk, k, offset + static_cast<int64_t>(moved))) return false;
        moved += k;
    }
    return true;
}

void LocalFile::Reserve(int64_t bytes) {
    if (fd_ >= 0 && bytes > 0) (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, bytes);
}

bool LocalFile::WriteTrailer(const BlockMap& map, int64_t contentLength) {
    if (fd_ < 0) return false;
    constexpr uint64_t kSlice = 64 * 1024;
    const uint64_t n = map.size();
    for (uint64_t at = 0; at < n; at += kSlice) {
        const std::string bytes = map.Bytes(at, std::min(kSlice, n - at));
        if (!PwriteAll(fd_, bytes.data(), bytes.size(), contentLength + static_cast<int64_t>(at))) return false;
    }
    return true;
}

bool LocalFile::WriteTrailerBlocks(const BlockMap& map, int64_t contentLength, std::vector<uint64_t>& blocks) {
    // Taken in turn with the data writes like those are: the map's bytes follow every few runs,
    // and a write beside another spins on the file system's lock of the file.
    std::lock_guard<std::mutex> lock(writeLock_);
    if (fd_ < 0) return false;
    // Mostly one run's blocks, in order already.
    if (!std::is_sorted(blocks.begin(), blocks.end())) std::sort(blocks.begin(), blocks.end());
    size_t i = 0;
    while (i < blocks.size()) {
        size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] <= blocks[j] + 1) ++j;
        const std::string run = map.Bytes(blocks[i], blocks[j] - blocks[i] + 1);
        if (!PwriteAll(fd_, run.data(), run.size(), contentLength + static_cast<int64_t>(blocks[i]))) return false;
        i = j + 1;
    }
    return true;
}

void LocalFile::SyncEvery(std::chrono::steady_clock::duration interval, int64_t contentLength) {
    // Data first, then the map that marks it.
    if (fd_ < 0) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ < interval) return;
    lastSync_ = now;
    if (contentLength > 0)
        ::sync_file_range(fd_, 0, contentLength, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::fdatasync(fd_);
}

void LocalFile::SyncNow() {
    if (fd_ >= 0) ::fdatasync(fd_);
}

bool LocalFile::TruncateTo(int64_t length) {
    if (fd_ < 0 || ::ftruncate(fd_, length) != 0) return false;
    return Size() == length;
}

bool LocalFile::StillAt(const std::string& path) const {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_;
}

std::string LocalFile::ErrorText(const std::string& path, int error) {
    if (error == ENOSPC || error == EDQUOT) return FormatString(LoadString(IDS_DISK_FULL), {path});
    return FormatString(LoadString(IDS_CANT_SAVE_FILE_REASON), {path, std::strerror(error ? error : EIO)});
}

}  // namespace qb
