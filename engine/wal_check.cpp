#include "engine/wal_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qb {
namespace {

// The log's layout as SQLite writes it (its file format, version 3007000).
constexpr size_t kHeaderSize = 32;
constexpr size_t kFrameHeaderSize = 24;
constexpr uint32_t kMagic = 0x377f0682;  // the low bit set: checksums over big-endian words
constexpr uint32_t kVersion = 3007000;

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t LittleEndian32(const unsigned char* p) {
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[0]};
}

struct Checksum {
    uint32_t s0 = 0, s1 = 0;
    bool operator==(const Checksum&) const = default;
};

// SQLite's running checksum over pairs of 32-bit words; n is a multiple of 8.
void Accumulate(bool bigEndianWords, const unsigned char* p, size_t n, Checksum& c) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint32_t a = bigEndianWords ? BigEndian32(p + i) : LittleEndian32(p + i);
        uint32_t b = bigEndianWords ? BigEndian32(p + i + 4) : LittleEndian32(p + i + 4);
        c.s0 += a + c.s1;
        c.s1 += b + c.s0;
    }
}

Checksum Stored(const unsigned char* p) { return Checksum{BigEndian32(p), BigEndian32(p + 4)}; }

class LogReader {
public:
    LogReader(const unsigned char* data, size_t pageSize, bool bigEndianWords)
        : data_(data), pageSize_(pageSize), bigEndianWords_(bigEndianWords) {}

    const unsigned char* Frame(uint64_t i) const { return data_ + kHeaderSize + i * (kFrameHeaderSize + pageSize_); }

    // A frame SQLite accepts: this round's salts, a page number, and the checksum that continues
    // the chain from `chain`.
    bool Valid(uint64_t i, const Checksum& chain) const {
        const unsigned char* f = Frame(i);
        for (size_t k = 0; k < 8; ++k)
            if (f[8 + k] != data_[16 + k]) return false;
        if (BigEndian32(f) == 0) return false;
        Checksum c = chain;
        Accumulate(bigEndianWords_, f, 8, c);
        Accumulate(bigEndianWords_, f + kFrameHeaderSize, pageSize_, c);
        return c == Stored(f + 16);
    }
    bool IsCommit(uint64_t i) const { return BigEndian32(Frame(i) + 4) != 0; }
    Checksum StoredChecksum(uint64_t i) const { return Stored(Frame(i) + 16); }

private:
    const unsigned char* data_;
    size_t pageSize_;
    bool bigEndianWords_;
};

}  // namespace

WalFinding InspectWal(std::string_view log) {
    WalFinding found;
    // SQLite looks no further than the header when the log is no longer than one.
    if (log.size() <= kHeaderSize) return found;
    const auto* data = reinterpret_cast<const unsigned char*>(log.data());
    uint32_t magic = BigEndian32(data);
    uint32_t pageSize = BigEndian32(data + 8);
    bool bigEndianWords = (magic & 1) != 0;
    Checksum headerSum;
    Accumulate(bigEndianWords, data, kHeaderSize - 8, headerSum);
    bool headerOk = (magic & ~1u) == kMagic && pageSize >= 512 && pageSize <= 65536 &&
                    (pageSize & (pageSize - 1)) == 0 && headerSum == Stored(data + 24) &&
                    BigEndian32(data + 4) == kVersion;
    if (!headerOk) {
        // SQLite writes the header before any frame and syncs it, so bytes after a header it
        // cannot read are frames that were meant to be applied.
        found.health = WalHealth::BadHeader;
        return found;
    }
    const uint64_t frames = (log.size() - kHeaderSize) / (kFrameHeaderSize + pageSize);
    LogReader reader(data, pageSize, bigEndianWords);
    Checksum chain = headerSum;
    uint64_t i = 0;
    while (i < frames && reader.Valid(i, chain)) chain = reader.StoredChecksum(i++);
    if (i == frames) return found;
    // Frame i ends what SQLite applies. After a crash the frames that follow belong to a
    // transaction that never committed, or to an older round of the log (other salts). But when
    // frame i itself was damaged, the chain goes on from the checksum it recorded, and a commit
    // further on shows that committed changes are being dropped.
    chain = reader.StoredChecksum(i);
    for (uint64_t j = i + 1; j < frames && reader.Valid(j, chain); ++j) {
        if (reader.IsCommit(j)) {
            found.health = WalHealth::LostCommits;
            found.frame = i + 1;
            return found;
        }
        chain = reader.StoredChecksum(j);
    }
    return found;
}

WalFinding InspectWalFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return InspectWal(bytes);
}

}  // namespace qb
