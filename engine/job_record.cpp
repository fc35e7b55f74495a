// The job record's load and store, the block map and the local file of an unfinished download.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "engine/all_file.h"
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
}  // namespace

bool DeleteJobSection(ProfileStore& store, const std::string& name) {
    store.DeleteSection(name);
    return true;
}

int file::LoadJob(const std::string& section) {
    ProfileStore& s = owner_->store();
    URLNAME = s.GetProfileString(section, "URLNAME", "");
    REALURLNAME = s.GetProfileString(section, "REALURLNAME", "");
    LOCALFILE = s.GetProfileString(section, "LOCALFILE", "");
    COMMENT = s.GetProfileString(section, "COMMENT", "");
    AGENT = s.GetProfileString(section, "AGENT", "");
    MAXNUM = s.GetProfileInt(section, "MAXNUM", 0);
    LENGTH = s.GetProfileInt64(section, "LENGTH", 0);
    THREADSIZE = s.GetProfileInt(section, "THREADSIZE", 0);
    ISCONTINUE = s.GetProfileInt(section, "ISCONTINUE", 0);
    USER = s.GetProfileString(section, "USER", "");
    PASS = s.GetProfileString(section, "PASS", "");
    HTTPUSEAUTH = s.GetProfileInt(section, "HTTPUSEAUTH", 0);
    MFILETIME = s.GetProfileInt(section, "MFILETIME", 0);
    LOG = s.GetProfileInt(section, "LOG", 0);
    PASV = s.GetProfileInt(section, "PASV", 0);
    USELIST = s.GetProfileInt(section, "USELIST", 0);
    PART = s.GetProfileInt(section, "PART", 1);
    PARTSIZE = s.GetProfileInt(section, "PARTSIZE", 10);
    COSTTIME = s.GetProfileInt(section, "COSTTIME", 0);
    FILETIME = s.GetProfileString(section, "FILETIME", "");
    costTime = COSTTIME;
    FreeMap();
    downloaded = 0;

    if (LENGTH == 0 || LENGTH == -1 || LENGTH < 0) return 1;
    int fd = ::open(LOCALFILE.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size == LENGTH) {
        ::close(fd);
        downloaded = LENGTH;
        return 1;
    }
    if (!ISCONTINUE) {
        ::close(fd);
        return 1;
    }
    if (!AllocateMap()) {
        ::close(fd);
        return -1;
    }
    std::string bytes(mapLength_, '0');
    if (!PreadAll(fd, bytes.data(), bytes.size(), LENGTH)) {
        ::close(fd);
        FreeMap();
        downloaded = 0;
        if (owner_) owner_->prompt().ShowMessage(LoadString(IDS_ERROR_IN_FILE), LOCALFILE);
        return -1;
    }
    ::close(fd);
    int64_t have = 0;
    for (uint64_t i = 0; i < mapLength_; ++i) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        map_[i].store(b, std::memory_order_relaxed);
        if (b == '1') have += BlockBytes(LENGTH, i);
    }
    downloaded = have;
    return 2;
}

void file::SaveJob() {
    ProfileStore& s = owner_->store();
    // Section, list entry and keys land together: a kill in between leaves the old record or the new.
    s.WriteTogether([&] {
        DeleteJobSection(s, URLNAME);
        int fd = ::open(LOCALFILE.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
        AllFileList& all = owner_->allFile();
        if (!all.IsKnownJob(URLNAME)) all.Append(URLNAME);
        all.Write(s);
        s.WriteProfileString(URLNAME, "URLNAME", URLNAME);
        s.WriteProfileString(URLNAME, "REALURLNAME", REALURLNAME);
        s.WriteProfileString(URLNAME, "LOCALFILE", LOCALFILE);
        s.WriteProfileString(URLNAME, "COMMENT", COMMENT);
        s.WriteProfileString(URLNAME, "PASS", PASS);
        s.WriteProfileString(URLNAME, "USER", USER);
        s.WriteProfileString(URLNAME, "AGENT", AGENT);
        s.WriteProfileInt(URLNAME, "MAXNUM", MAXNUM);
        s.WriteProfileInt64(URLNAME, "LENGTH", LENGTH);
        s.WriteProfileInt(URLNAME, "THREADSIZE", THREADSIZE);
        s.WriteProfileInt(URLNAME, "HTTPUSEAUTH", HTTPUSEAUTH);
        s.WriteProfileInt(URLNAME, "MFILETIME", MFILETIME);
        s.WriteProfileInt(URLNAME, "LOG", LOG);
        s.WriteProfileInt(URLNAME, "PASV", PASV);
        s.WriteProfileInt(URLNAME, "USELIST", USELIST);
        s.WriteProfileInt(URLNAME, "PART", PART);
        s.WriteProfileInt(URLNAME, "PARTSIZE", PARTSIZE);
        s.WriteProfileInt(URLNAME, "COSTTIME", COSTTIME);
        return true;
    });
    WriteJobLog(*this, downloaded.load(), JobLogNoStart);
}

bool file::AllocateMap() {
    FreeMap();
    uint64_t n = BlockCount(LENGTH);
    map_.reset(new (std::nothrow) std::atomic<uint8_t>[n ? n : 1]);
    if (!map_) return false;
    for (uint64_t i = 0; i < n; ++i) map_[i].store('0', std::memory_order_relaxed);
    mapLength_ = n;
    mapCursor_ = 0;
    blocksSinceWrite_ = 0;
    dirtyBlocks_.clear();
    return true;
}

void file::FreeMap() {
    map_.reset();
    mapLength_ = 0;
    mapCursor_ = 0;
    blocksSinceWrite_ = 0;
    dirtyBlocks_.clear();
}

bool file::HasFreeBlock() {
    if (!map_) return false;
    for (uint64_t i = mapCursor_; i < mapLength_; ++i)
        if (MapByte(i) == '0') return true;
    return false;
}

bool file::NextPiece(uint64_t& first, uint64_t& last) {
    if (!map_) return false;
    uint64_t i = mapCursor_;
    while (i < mapLength_ && MapByte(i) != '0') ++i;
    if (i >= mapLength_) return false;
    first = last = i;
    while (last + 1 < mapLength_ && (THREADSIZE == 0 || last - first + 1 != THREADSIZE) && MapByte(last + 1) != '1') ++last;
    mapCursor_ = last + 1;
    return true;
}

uint64_t file::MarkBlocksPresent(uint64_t first, uint64_t count) {
    std::lock_guard<std::mutex> lock(fileLock);
    uint64_t marked = 0;
    int64_t bytes = 0;
    for (uint64_t i = first; i < first + count && i < mapLength_; ++i) {
        if (map_[i].load(std::memory_order_relaxed) == '1') continue;
        map_[i].store('1', std::memory_order_relaxed);
        dirtyBlocks_.push_back(i);
        bytes += BlockBytes(LENGTH, i);
        ++marked;
    }
    downloaded += bytes;
    blocksSinceWrite_ += marked;
    uint32_t unit = settings_.UPDATESIZE ? settings_.UPDATESIZE : 1;
    if (blocksSinceWrite_ >= unit) {
        // The blocks' bytes were written before this call, so the map never marks a block whose
        // data the system does not hold yet.
        WriteMapChanges(false);
        blocksSinceWrite_ = 0;
    }
    return marked;
}

// Caller holds the file lock (or no worker runs).
bool file::WriteMapChanges(bool whole) {
    if (fd_ < 0 || !map_) return false;
    bool ok = true;
    if (whole) {
        std::string bytes(mapLength_, '0');
        for (uint64_t i = 0; i < mapLength_; ++i) bytes[i] = MapByte(i);
        ok = PwriteAll(fd_, bytes.data(), bytes.size(), LENGTH);
    } else {
        std::sort(dirtyBlocks_.begin(), dirtyBlocks_.end());
        size_t i = 0;
        std::string run;
        while (i < dirtyBlocks_.size()) {
            size_t j = i;
            while (j + 1 < dirtyBlocks_.size() && dirtyBlocks_[j + 1] == dirtyBlocks_[j] + 1) ++j;
            run.assign(j - i + 1, '\0');
            for (size_t k = i; k <= j; ++k) run[k - i] = MapByte(dirtyBlocks_[k]);
            ok = PwriteAll(fd_, run.data(), run.size(), LENGTH + static_cast<int64_t>(dirtyBlocks_[i])) && ok;
            i = j + 1;
        }
    }
    if (ok) dirtyBlocks_.clear();
    return ok;
}

bool file::OpenLocalFile(bool truncate) {
    CloseLocalFile();
    fd_ = ::open(LOCALFILE.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    // Truncating only a file that holds something: a truncation marks the file for a forced
    // write-back when it is closed, which costs a large download a noticeable pause at its end.
    struct stat st{};
    if (truncate && (::fstat(fd_, &st) != 0 || st.st_size != 0) && ::ftruncate(fd_, 0) != 0) {
        CloseLocalFile();
        return false;
    }
    lastSync_ = std::chrono::steady_clock::now();
    return true;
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

bool file::TruncateToLength() { return fd_ >= 0 && ::ftruncate(fd_, LENGTH) == 0; }

}  // namespace qb
