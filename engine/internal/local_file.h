#pragma once
#include "engine/internal/engine_only.h"
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb {

class BlockMap;
class SplicePipe;

// The bytes an ordinary user may still write, from the figures statvfs gives: block count,
// blocks free to users, fragment size. Empty when the file system does not know: one that
// reports no blocks at all (ramfs, some FUSE file systems) has no figure to check against.
std::optional<uint64_t> FreeBytes(uint64_t blocks, uint64_t blocksAvailable, uint64_t fragmentSize);

// The local file of a download while its run is on: the content at its offsets, and after the
// content the block map's trailer of one byte per block. Opened, synced, cut and closed by one
// thread at a time (the job's coordinator, or the probe while no worker runs); written at
// positions by any number of workers at once.
class LocalFile {
public:
    LocalFile() = default;
    ~LocalFile() { Close(); }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Creates or reopens `path`; with `truncate` a file that holds something is emptied. The
    // user's download folder is made when it is missing. A symbolic link at `path` is refused
    // (ELOOP) before anything is written. False on failure (errno tells why).
    bool Open(const std::string& path, bool truncate);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The size of the open file, or -1.
    int64_t Size() const;

    // No shared position: workers write in parallel.
    bool WriteAt(const void* data, size_t n, int64_t offset);
    // The first n bytes held in `pipe`, at `offset`.
    bool WriteFromPipe(SplicePipe& pipe, size_t n, int64_t offset);
    // Asks the file system for room for the first `bytes` bytes of the file at once, leaving its
    // size as it is. Pieces then arrive in any order without each write having to find room, and
    // the file lies in few extents. Best effort: a file system that cannot is written as before.
    void Reserve(int64_t bytes);
    // The whole trailer of `map`, behind `contentLength` bytes, in slices.
    bool WriteTrailer(const BlockMap& map, int64_t contentLength);
    // The trailer bytes of `blocks` only (sorted here; neighbours go in one write).
    bool WriteTrailerBlocks(const BlockMap& map, int64_t contentLength, std::vector<uint64_t>& blocks);

    // Forces the first `contentLength` bytes, then the rest, to disk; at most once per interval
    // since the open or the last such sync.
    void SyncEvery(std::chrono::steady_clock::duration interval, int64_t contentLength);
    // Forces the file's data to disk now.
    void SyncNow();
    // Cuts the file to `length` bytes and checks that it now holds exactly that many.
    bool TruncateTo(int64_t length);
    // True while `path` still names the file that was opened (same device and inode).
    bool StillAt(const std::string& path) const;

    // The text of a failed write or open of `path`, from errno: disk full, or the system's reason
    // with the path.
    static std::string ErrorText(const std::string& path, int error);

private:
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::chrono::steady_clock::time_point lastSync_{};
    std::mutex writeLock_;
};

}  // namespace qb
