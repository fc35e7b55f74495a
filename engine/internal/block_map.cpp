/*
 * Allocates, counts, copies and prints the bit words behind BlockMap; the words_ pointer and size_
 * are replaced without a lock, so Reset and Clear must not run while other threads use the map.
 */
#include "engine/internal/block_map.h"

#include <bit>
#include <new>

namespace qb {

bool BlockMap::Reset(uint64_t blocks) {
    Clear();
    // One word beyond the full ones: 64 blocks take 2 words and 0 blocks take 1, so loops from 0
    // through size_ / 64 stay in bounds.
    const uint64_t words = blocks / 64 + 1;
    words_.reset(new (std::nothrow) std::atomic<uint64_t>[words]);
    if (!words_) return false;
    for (uint64_t i = 0; i < words; ++i) words_[i].store(0, std::memory_order_relaxed);
    size_ = blocks;
    return true;
}

void BlockMap::Clear() {
    words_.reset();
    size_ = 0;
}

uint64_t BlockMap::CountPresent() const {
    if (!words_) return 0;
    uint64_t n = 0;
    // Bits past the last block are never set.
    for (uint64_t i = 0; i <= size_ / 64; ++i) n += static_cast<uint64_t>(std::popcount(words_[i].load(std::memory_order_acquire)));
    return n;
}

void BlockMap::CopyFrom(const BlockMap& other) {
    if (!words_ || !other.words_ || size_ != other.size_) return;
    for (uint64_t i = 0; i <= size_ / 64; ++i) words_[i].store(other.words_[i].load(std::memory_order_acquire), std::memory_order_release);
}

std::string BlockMap::Bytes(uint64_t first, uint64_t count) const {
    std::string out(count, '0');
    for (uint64_t i = 0; i < count; ++i)
        if (Present(first + i)) out[i] = '1';
    return out;
}

}  // namespace qb
