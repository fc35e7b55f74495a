#pragma once
#include "engine/internal/engine_only.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qb {

// Which 1 KiB blocks of a download are present, one bit per block in memory (the file's trailer
// keeps one byte per block, '0' or '1'). Bits are set without a lock from the worker that wrote
// the block's bytes; readers may see a bit a moment late, never one set too early.
class BlockMap {
public:
    // All missing; false when `blocks` bits cannot be allocated (the map stays empty).
    bool Reset(uint64_t blocks);
    void Clear();
    bool Empty() const { return words_ == nullptr; }
    uint64_t size() const { return size_; }

    bool Present(uint64_t block) const {
        return (words_[block >> 6].load(std::memory_order_acquire) >> (block & 63)) & 1u;
    }
    // True when the bit was clear before.
    bool Set(uint64_t block) {
        const uint64_t bit = uint64_t{1} << (block & 63);
        return (words_[block >> 6].fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
    }
    // True when the bit was set before.
    bool Unset(uint64_t block) {
        const uint64_t bit = uint64_t{1} << (block & 63);
        return (words_[block >> 6].fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
    }
    char Byte(uint64_t block) const { return Present(block) ? '1' : '0'; }
    uint64_t CountPresent() const;
    bool AllPresent() const { return words_ != nullptr && CountPresent() == size_; }
    // Takes the other map's bits (both of the same size).
    void CopyFrom(const BlockMap& other);
    // The trailer bytes of blocks [first, first + count).
    std::string Bytes(uint64_t first, uint64_t count) const;

private:
    std::unique_ptr<std::atomic<uint64_t>[]> words_;
    uint64_t size_ = 0;
};

}  // namespace qb
