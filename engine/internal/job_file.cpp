// A job's file side: its record loaded with the block map its local file's trailer holds, the
// new job stored with its empty local file, and the blocks and trailer written as pieces arrive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "engine/all_file.h"
#include "engine/internal/job.h"
#include "engine/internal/readfile.h"
#include "engine/internal/job_log.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"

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
}  // namespace

int file::LoadJob(const std::string& section) {
    ProfileStore& s = owner_->store();
    LoadJobRecord(s, section, *this);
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
        finishedEmpty_ = s.HasKey(section, job_key::ISCONTINUE) && ::lstat(LOCALFILE.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
        return 1;
    }
    if (LENGTH < 0) return 1;
    // What a link at the path points to is not this job's file: nothing of it counts.
    int fd = ::open(LOCALFILE.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 1;
    }
    if (st.st_size == LENGTH) {
        ::close(fd);
        // A file whose checksum did not match is no finished download: its next run fetches it anew.
        if (s.Get(section, job_key::CHECKSUMBAD) == 0) downloaded = LENGTH;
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

void file::WriteRecordKeys(ProfileStore& s) const { WriteJobRecordKeys(s, *this); }

bool file::SaveJob() {
    ProfileStore& s = owner_->store();
    AllFileList& all = owner_->allFile();
    const bool listed = all.IsKnownJob(URLNAME);
    // Section, list entry and keys land together: a kill in between leaves the old record or the new.
    const bool stored = s.WriteTogether([&] {
        DeleteJobSection(s, URLNAME);
        if (!listed) all.Append(URLNAME);
        all.Write(s);
        WriteRecordKeys(s);
        return true;
    });
    if (!stored) {
        if (!listed) all.DropLast(1);
        return false;
    }
    MakeLocalFile();
    return true;
}

void file::MakeLocalFile() {
    // Made once the job is stored, so a kill in between never leaves a file that no job owns. An
    // existing file stays as it is, and a link in its place is not followed.
    int fd = ::open(LOCALFILE.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    WriteJobLog(*this, downloaded.load(), JobLogNoStart);
}

bool file::AllocateMap() {
    FreeMap();
    bool made;
    {
        std::lock_guard<std::mutex> shape(mapShapeLock_);
        made = map_.Reset(BlockCount(LENGTH));
    }
    if (!made || !claimed_.Reset(BlockCount(LENGTH))) {
        FreeMap();
        return false;
    }
    return true;
}

std::vector<bool> file::PiecesPresent(uint64_t blocksPerPiece) {
    std::vector<bool> pieces;
    if (blocksPerPiece == 0) return pieces;
    std::lock_guard<std::mutex> shape(mapShapeLock_);
    // Without a map (before the probe, a body of no known length, a finished file) nothing is
    // told: the record's length is the job thread's to change meanwhile.
    const uint64_t n = map_.size();
    if (n == 0) return pieces;
    pieces.reserve(static_cast<size_t>((n + blocksPerPiece - 1) / blocksPerPiece));
    for (uint64_t first = 0; first < n; first += blocksPerPiece) {
        const uint64_t end = std::min(n, first + blocksPerPiece);
        bool all = true;
        for (uint64_t b = first; b < end && all; ++b) all = map_.Present(b);
        pieces.push_back(all);
    }
    return pieces;
}

std::vector<WorkerFigure> file::WorkerFigures() {
    std::vector<WorkerFigure> out;
    bool mapped;
    {
        std::lock_guard<std::mutex> shape(mapShapeLock_);
        mapped = HasMap();
    }
    std::lock_guard<std::mutex> lock(listLock_);
    if (!mapped) {
        // One stream: the probe's connection brings every byte.
        if (probe_) out.push_back({probe_->serial, static_cast<uint64_t>(std::max<int64_t>(0, downloaded.load()))});
        return out;
    }
    if (probe_) out.push_back({probe_->serial, probe_->bytesWritten.load()});
    for (const auto& w : workers_) out.push_back({w->serial, w->bytesWritten.load()});
    return out;
}

void file::FreeMap() {
    {
        std::lock_guard<std::mutex> shape(mapShapeLock_);
        map_.Clear();
    }
    claimed_.Clear();
    mapOnDisk_ = false;
    mapCursor_ = 0;
    blocksSinceWrite_ = 0;
    dirtyBlocks_.clear();
    returnedPieces_.clear();
}

bool file::WriteBlocks(const void* data, size_t bytes, uint64_t first, uint64_t count) {
    return localFile_.WriteAt(data, bytes, static_cast<int64_t>(first) * kBlockSize) && MarkBlocksPresent(first, count);
}

bool file::WritePipedBlocks(SplicePipe& pipe, size_t bytes, uint64_t first, uint64_t count) {
    return localFile_.WriteFromPipe(pipe, bytes, static_cast<int64_t>(first) * kBlockSize) && MarkBlocksPresent(first, count);
}

bool file::MarkBlocksPresent(uint64_t first, uint64_t count) {
    std::lock_guard<std::mutex> lock(fileLock_);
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

void file::MarkBlockMissing(uint64_t block) { MarkBlocksMissing(block, 1); }

void file::MarkBlocksMissing(uint64_t first, uint64_t count) {
    std::lock_guard<std::mutex> lock(fileLock_);
    bool changed = false;
    for (uint64_t block = first; block - first < count && block < map_.size(); ++block) {
        if (!map_.Unset(block)) continue;
        downloaded -= BlockBytes(LENGTH, block);
        dirtyBlocks_.push_back(block);
        changed = true;
    }
    if (changed) WriteMapChanges(false);
}

bool file::WriteWholeMap() {
    std::lock_guard<std::mutex> lock(fileLock_);
    return WriteMapChanges(true);
}

bool file::WriteMapChanges(bool whole) {
    if (!localFile_.IsOpen() || map_.Empty()) return false;
    if (whole || !mapOnDisk_) {
        if (!localFile_.WriteTrailer(map_, LENGTH)) return false;
        mapOnDisk_ = true;
        dirtyBlocks_.clear();
        return true;
    }
    if (!localFile_.WriteTrailerBlocks(map_, LENGTH, dirtyBlocks_)) return false;
    dirtyBlocks_.clear();
    return true;
}

bool file::OpenLocalFile(bool truncate) {
    if (!localFile_.Open(LOCALFILE, truncate)) return false;
    // A file that was replaced since its trailer was written holds no trailer of ours.
    if (truncate) mapOnDisk_ = false;
    return true;
}

void file::CloseLocalFile() { localFile_.Close(); }

void file::ReserveLocalFile() {
    if (LENGTH > 0) localFile_.Reserve(LENGTH + static_cast<int64_t>(MapLength()));
}

void file::SyncAndCloseLocalFile() {
    std::lock_guard<std::mutex> lock(fileLock_);
    localFile_.SyncNow();
    localFile_.Close();
}

void file::SyncToDisk() {
    // Called by the coordinator's thread only, which alone opens and closes the file while
    // workers run.
    localFile_.SyncEvery(kSyncInterval, LENGTH);
}

bool file::TruncateToLength() { return localFile_.TruncateTo(LENGTH); }

}  // namespace qb
