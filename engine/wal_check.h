#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

// What a look at the raw bytes of a SQLite write-ahead log found. SQLite itself drops, without a
// word, a log whose header is invalid and every frame from the first one that fails its checksum;
// this tells the harmless cases (frames of an unfinished transaction, frames of an older round of
// the log) from the ones where committed changes would be dropped.
enum class WalHealth {
    Sound,        // no log, an empty one, or one whose every committed frame SQLite applies
    BadHeader,    // frames follow a header SQLite rejects, so none of them is applied
    LostCommits,  // a frame fails its checksum and the valid frames after it include a commit
};

struct WalFinding {
    WalHealth health = WalHealth::Sound;
    uint64_t frame = 0;  // LostCommits: the 1-based number of the frame that fails
};

// Judges a whole log. Does no I/O.
WalFinding InspectWal(std::string_view log);

// Reads and judges the log at `path`; a missing file is Sound. The caller holds the database's
// write lock, so no writer changes the log meanwhile.
WalFinding InspectWalFile(const std::string& path);

}  // namespace qb
