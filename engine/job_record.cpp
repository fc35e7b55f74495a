// The job record's load and store, the block map and the local file of an unfinished download.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/all_file.h"
#include "platform/user_dirs.h"
#include "engine/job.h"
#include "engine/job_log.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "resources/string_table.h"

namespace qb {

namespace {
// How often a running download forces what it wrote to disk.
constexpr auto kSyncInterval = std::chrono::seconds(5);

bool PreadAll(int fd, void* buf, size_t n, int64_t off) {
    auto* p = static_cast<char*>(buf);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, off + static_cast<int64_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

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

// A job record field read from its section, or the table's default when the key is absent.
std::string LoadText(ProfileStore& s, const std::string& section, const char* key, const char* absent) {
    return s.GetProfileString(section, key, absent);
}
uint32_t LoadInt(ProfileStore& s, const std::string& section, const char* key, uint32_t absent) {
    return s.GetProfileInt(section, key, absent);
}
int64_t LoadInt64(ProfileStore& s, const std::string& section, const char* key, int64_t absent) {
    return s.GetProfileInt64(section, key, absent);
}

void Write(ProfileStore& s, const std::string& section, const char* key, const std::string& value) {
    s.WriteProfileString(section, key, value);
}
void Write(ProfileStore& s, const std::string& section, const char* key, uint32_t value) {
    s.WriteProfileInt(section, key, value);
}
void Write(ProfileStore& s, const std::string& section, const char* key, int64_t value) {
    s.WriteProfileInt64(section, key, value);
}
template <typename T>
void SaveAlways(ProfileStore& s, const std::string& section, const char* key, const T& value) {
    Write(s, section, key, value);
}
// A limit of -1 follows the global one and an empty checksum asks for none: neither is stored.
void SaveWhenSet(ProfileStore& s, const std::string& section, const char* key, int64_t value) {
    if (value >= 0) Write(s, section, key, value);
}
void SaveWhenSet(ProfileStore& s, const std::string& section, const char* key, const std::string& value) {
    if (!value.empty()) Write(s, section, key, value);
}
template <typename T>
void SaveLearnt(ProfileStore&, const std::string&, const char*, const T&) {}
}  // namespace

bool DeleteJobSection(ProfileStore& store, const std::string& name) {
    store.DeleteSection(name);
    return true;
}

int file::LoadJob(const std::string& section) {
    ProfileStore& s = owner_->store();
#define QB_JOB_FIELD(key, kind, absent, saved) key = Load##kind(s, section, job_key::key, absent);
#define QB_JOB_MARK(key)
#include "engine/job_record.def"
#undef QB_JOB_MARK
#undef QB_JOB_FIELD
    // LENGTH as the view reads it follows the loaded one.
    SetLength(LENGTH);
    costTime = COSTTIME;
    finishedEmpty_ = false;
    FreeMap();
    downloaded = 0;

    if (LENGTH == 0) {
        // An empty file that was downloaded: the size was learnt (ISCONTINUE is written then, never
        // by a new job) and the local file exists, empty.
        struct stat st{};
        finishedEmpty_ = s.HasKey(section, job_key::ISCONTINUE) && ::stat(LOCALFILE.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
        return 1;
    }
    if (LENGTH < 0) return 1;
    int fd = ::open(LOCALFILE.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 1;
    }
    if (st.st_size == LENGTH) {
        ::close(fd);
        // A file whose checksum did not match is no finished download: its next run fetches it anew.
        if (s.GetProfileInt(section, job_key::CHECKSUMBAD, 0) == 0) downloaded = LENGTH;
        return 1;
    }
    if (!ISCONTINUE) {
        ::close(fd);
        return 1;
    }
    const uint64_t n = BlockCount(LENGTH);
    // A trailer that is missing, short or holds anything but '0' and '1' (a run killed before
    // its first map write, a file damaged since) cannot say which blocks are there: the job starts
    // over from block 0 instead of being left unloadable.
    if (st.st_size < LENGTH + static_cast<int64_t>(n)) {
        ::close(fd);
        return 1;
    }
    if (!AllocateMap()) {
        ::close(fd);
        return -1;
    }
    int64_t have = 0;
    std::string bytes;
    constexpr uint64_t kSlice = 64 * 1024;
    for (uint64_t at = 0; at < n; at += kSlice) {
        const uint64_t count = std::min(kSlice, n - at);
        bytes.assign(count, '\0');
        bool valid = PreadAll(fd, bytes.data(), count, LENGTH + static_cast<int64_t>(at));
        for (uint64_t i = 0; valid && i < count; ++i) {
            if (bytes[i] == '1') {
                map_.Set(at + i);
                claimed_.Set(at + i);
                have += BlockBytes(LENGTH, at + i);
            } else if (bytes[i] != '0') {
                valid = false;
            }
        }
        if (!valid) {
            ::close(fd);
            FreeMap();
            downloaded = 0;
            return 1;
        }
    }
    ::close(fd);
    downloaded = have;
    // The trailer read is the one in the file.
    mapOnDisk_ = true;
    return 2;
}

void file::SaveJob() {
    ProfileStore& s = owner_->store();
    // Section, list entry and keys land together: a kill in between leaves the old record or the new.
    s.WriteTogether([&] {
        DeleteJobSection(s, URLNAME);
        AllFileList& all = owner_->allFile();
        if (!all.IsKnownJob(URLNAME)) all.Append(URLNAME);
        all.Write(s);
#define QB_JOB_FIELD(key, kind, absent, saved) Save##saved(s, URLNAME, job_key::key, key);
#define QB_JOB_MARK(key)
#include "engine/job_record.def"
#undef QB_JOB_MARK
#undef QB_JOB_FIELD
        return true;
    });
    // Made once the job is stored, so a kill in between never leaves a file that no job owns.
    int fd = ::open(LOCALFILE.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);  // an existing file stays as it is
    if (fd >= 0) ::close(fd);
    WriteJobLog(*this, downloaded.load(), JobLogNoStart);
}

bool file::AllocateMap() {
    FreeMap();
    if (!map_.Reset(BlockCount(LENGTH)) || !claimed_.Reset(BlockCount(LENGTH))) {
        FreeMap();
        return false;
    }
    return true;
}

void file::FreeMap() {
    map_.Clear();
    claimed_.Clear();
    mapOnDisk_ = false;
    mapCursor_ = 0;
    blocksSinceWrite_ = 0;
    dirtyBlocks_.clear();
    returnedPieces_.clear();
}

bool file::HasFreeBlock() {
    if (map_.Empty()) return false;
    if (!returnedPieces_.empty()) return true;
    for (uint64_t i = mapCursor_; i < map_.size(); ++i)
        if (!map_.Present(i)) return true;
    return false;
}

bool file::NextPiece(uint64_t& first, uint64_t& last) {
    if (map_.Empty()) return false;
    while (!returnedPieces_.empty()) {
        auto [a, b] = returnedPieces_.back();
        returnedPieces_.pop_back();
        while (a <= b && claimed_.Present(a)) ++a;
        if (a > b) continue;
        uint64_t end = a;
        while (end < b && !claimed_.Present(end + 1) && (THREADSIZE == 0 || end - a + 1 != THREADSIZE)) ++end;
        if (end < b) returnedPieces_.emplace_back(end + 1, b);
        first = a;
        last = end;
        return true;
    }
    const uint64_t n = map_.size();
    uint64_t i = mapCursor_;
    while (i < n && map_.Present(i)) ++i;
    if (i >= n) return false;
    first = last = i;
    while (last + 1 < n && (THREADSIZE == 0 || last - first + 1 != THREADSIZE) && !map_.Present(last + 1)) ++last;
    mapCursor_ = last + 1;
    return true;
}

void file::ReturnPiece(uint64_t first, uint64_t last) {
    if (first <= last && last < map_.size()) returnedPieces_.emplace_back(first, last);
}

bool file::MarkBlocksPresent(uint64_t first, uint64_t count) {
    std::lock_guard<std::mutex> lock(fileLock);
    uint64_t marked = 0;
    int64_t bytes = 0;
    for (uint64_t i = first; i < first + count && i < map_.size(); ++i) {
        claimed_.Set(i);
        if (!map_.Set(i)) continue;
        dirtyBlocks_.push_back(i);
        bytes += BlockBytes(LENGTH, i);
        ++marked;
    }
    downloaded += bytes;
    blocksSinceWrite_ += marked;
    const uint32_t every = LiveSettings()->UPDATESIZE;
    const uint32_t unit = every ? every : 1;
    if (blocksSinceWrite_ >= unit) {
        // The blocks' bytes were written before this call, so the map never marks a block whose
        // data the system does not hold yet.
        blocksSinceWrite_ = 0;
        return WriteMapChanges(false);
    }
    return true;
}

// Caller holds the file lock (or no worker runs). Changed bytes go only into a trailer that is
// whole on disk; otherwise (or when asked) the whole map is written, in slices.
bool file::WriteMapChanges(bool whole) {
    if (fd_ < 0 || map_.Empty()) return false;
    bool ok = true;
    if (whole || !mapOnDisk_) {
        constexpr uint64_t kSlice = 64 * 1024;
        const uint64_t n = map_.size();
        for (uint64_t at = 0; at < n && ok; at += kSlice) {
            const std::string bytes = map_.Bytes(at, std::min(kSlice, n - at));
            ok = PwriteAll(fd_, bytes.data(), bytes.size(), LENGTH + static_cast<int64_t>(at));
        }
        if (ok) {
            mapOnDisk_ = true;
            dirtyBlocks_.clear();
        }
        return ok;
    }
    std::sort(dirtyBlocks_.begin(), dirtyBlocks_.end());
    size_t i = 0;
    while (i < dirtyBlocks_.size() && ok) {
        size_t j = i;
        while (j + 1 < dirtyBlocks_.size() && dirtyBlocks_[j + 1] <= dirtyBlocks_[j] + 1) ++j;
        const std::string run = map_.Bytes(dirtyBlocks_[i], dirtyBlocks_[j] - dirtyBlocks_[i] + 1);
        ok = PwriteAll(fd_, run.data(), run.size(), LENGTH + static_cast<int64_t>(dirtyBlocks_[i]));
        i = j + 1;
    }
    if (ok) dirtyBlocks_.clear();
    return ok;
}

bool file::OpenLocalFile(bool truncate) {
    CloseLocalFile();
    fd_ = ::open(LOCALFILE.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == ENOENT) {
        // The user's download folder is made when it is missing, as on a fresh account; any other
        // folder is the user's to make.
        const size_t slash = LOCALFILE.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : LOCALFILE.substr(0, slash + 1);
        std::string downloads = UserDownloadDir();
        if (!dir.empty() && dir == downloads && MakeDirs(dir, 0755))
            fd_ = ::open(LOCALFILE.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        else
            errno = ENOENT;
    }
    if (fd_ < 0) return false;
    // Truncating only a file that holds something: a truncation marks the file for a forced
    // write-back when it is closed, which costs a large download a noticeable pause at its end.
    struct stat st{};
    if (truncate && (::fstat(fd_, &st) != 0 || st.st_size != 0) && ::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        CloseLocalFile();
        errno = error;
        return false;
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EISDIR;
        CloseLocalFile();
        errno = error;
        return false;
    }
    fileDev_ = st.st_dev;
    fileIno_ = st.st_ino;
    // A file that was replaced since its trailer was written holds no trailer of ours.
    if (truncate) mapOnDisk_ = false;
    lastSync_ = std::chrono::steady_clock::now();
    return true;
}

bool file::LocalFileStillOurs() const {
    struct stat st{};
    return ::lstat(LOCALFILE.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == fileDev_ && st.st_ino == fileIno_;
}

std::string file::FileErrorText(int error) const {
    if (error == ENOSPC || error == EDQUOT) return FormatString(LoadString(IDS_DISK_FULL), {LOCALFILE});
    return FormatString(LoadString(IDS_CANT_SAVE_FILE_REASON), {LOCALFILE, std::strerror(error ? error : EIO)});
}

void file::CloseLocalFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void file::SyncToDisk() {
    // Called by the coordinator's thread only, which alone opens and closes the file while
    // workers run. Data first, then the map that marks it.
    if (fd_ < 0) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ < kSyncInterval) return;
    lastSync_ = now;
    if (LENGTH > 0) ::sync_file_range(fd_, 0, LENGTH, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::fdatasync(fd_);
}

bool file::WriteAt(const void* data, size_t n, int64_t offset) {
    // The file system takes the file's own lock for every write anyway; waiting here, asleep,
    // costs less processor time than many threads spinning on that lock.
    std::lock_guard<std::mutex> lock(writeLock_);
    return fd_ >= 0 && PwriteAll(fd_, data, n, offset);
}

bool file::TruncateToLength() {
    if (fd_ < 0 || ::ftruncate(fd_, LENGTH) != 0) return false;
    struct stat st{};
    return ::fstat(fd_, &st) == 0 && st.st_size == LENGTH;
}

}  // namespace qb
