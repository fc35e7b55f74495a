// The job's hand-out of pieces to its workers, the take-over of another worker's tail, and the
// claims that let exactly one worker write each block. The locks and their order are in job.h.
#include <mutex>

#include "engine/internal/job.h"
#include "engine/internal/readfile.h"

namespace qb {

namespace {
// True when every block of [first, last] is claimed (for a short remainder: the check walks it).
bool RangeClaimed(const file& job, uint64_t first, uint64_t last) {
    for (uint64_t b = first; b <= last; ++b)
        if (!job.BlockClaimed(b)) return false;
    return true;
}
}  // namespace

bool file::HasFreeBlock() {
    std::lock_guard<std::mutex> lock(pieceLock_);
    return HasFreeBlockLocked();
}

bool file::NextPiece(uint64_t& first, uint64_t& last) {
    std::lock_guard<std::mutex> lock(pieceLock_);
    return NextPieceLocked(first, last);
}

bool file::HasFreeBlockLocked() const {
    // One worker reads the whole body for every block: nothing is handed out beside it.
    // Nor while the job is about to start over on another version of the file.
    if (map_.Empty() || wholeBodyReader_.load() || versionState_.load() == VersionRestartPending) return false;
    if (!returnedPieces_.empty()) return true;
    for (uint64_t i = mapCursor_; i < map_.size(); ++i)
        if (!map_.Present(i)) return true;
    return false;
}

bool file::NextPieceLocked(uint64_t& first, uint64_t& last) {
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

bool file::GiveNextPiece(readfile& worker) {
    std::lock_guard<std::mutex> piece(pieceLock_);
    if (!HasFreeBlockLocked()) return false;
    uint64_t first = 0, last = 0;
    NextPieceLocked(first, last);
    std::lock_guard<std::mutex> list(listLock_);
    worker.last = last;
    worker.current = first;
    worker.shared_ = false;
    return true;
}

void file::ReturnRestOf(readfile& worker) {
    std::lock_guard<std::mutex> piece(pieceLock_);
    std::lock_guard<std::mutex> list(listLock_);
    ReturnRestLocked(worker);
}

void file::ReturnRestLocked(readfile& worker) {
    const uint64_t cur = worker.current.load(), lst = worker.last.load();
    if (cur <= lst && lst < map_.size()) returnedPieces_.emplace_back(cur, lst);
    worker.last = cur - 1;
}

void file::ShedWorkersOver(uint32_t cap) {
    if (static_cast<uint32_t>(workerCount.load()) <= cap) return;
    std::lock_guard<std::mutex> piece(pieceLock_);
    std::lock_guard<std::mutex> list(listLock_);
    // One reader takes the whole body: there is nothing to share out.
    if (wholeBodyReader_.load()) return;
    uint32_t staying = 0;
    for (const auto& w : workers_)
        if (!w->leaving_.load()) ++staying;
    for (const auto& owned : workers_) {
        if (staying <= cap) break;
        readfile* w = owned.get();
        if (w->leaving_.load()) continue;
        const uint64_t cur = w->current.load(), lst = w->last.load();
        const bool hasPiece = cur <= lst && lst < map_.size();
        // Still asking for its piece: left for the next tick, as a request cut now would name no
        // blocks.
        if (hasPiece && w->pieceStartNs_.load() == 0) continue;
        w->leaving_ = true;
        --staying;
        // As a split does: the body stops before the blocks given back.
        if (hasPiece) ReturnRestLocked(*w);
    }
}

void file::ResetHandOut() {
    std::lock_guard<std::mutex> lock(pieceLock_);
    mapCursor_ = 0;
    returnedPieces_.clear();
    wholeBodyReader_ = nullptr;
    // Claims of a run that ended are void: only what reached the map counts.
    claimed_.CopyFrom(map_);
}

std::pair<uint64_t, uint64_t> file::PieceBounds(const readfile& worker) {
    std::lock_guard<std::mutex> lock(listLock_);
    return {worker.current.load(), worker.last.load()};
}

std::vector<std::pair<uint64_t, uint64_t>> file::WorkerBounds() {
    std::lock_guard<std::mutex> lock(listLock_);
    std::vector<std::pair<uint64_t, uint64_t>> bounds;
    for (const auto& w : workers_) bounds.emplace_back(w->current.load(), w->last.load());
    return bounds;
}

bool file::TakeOverTail(readfile& taker, const std::function<SplitChoice(const std::vector<WorkerLoad>&)>& choose) {
    std::lock_guard<std::mutex> lock(listLock_);
    // Another connection's request would only bring the whole body once more.
    if (wholeBodyReader_.load() || versionState_.load() == VersionRestartPending) return false;
    std::vector<readfile*> others;
    std::vector<WorkerLoad> loads;
    for (const auto& owned : workers_) {
        readfile* w = owned.get();
        if (w == &taker || w->Remaining() > map_.size()) continue;
        others.push_back(w);
        WorkerLoad l;
        l.current = w->current.load();
        l.last = w->last.load();
        l.blocksPerSecond = w->BlocksPerSecond();
        if (l.blocksPerSecond < 0) l.shownBlocksPerSecond = w->ShownBlocksPerSecond();
        l.silentSeconds = w->SilentSeconds();
        l.startsInSeconds = w->StartsInSeconds(setupSeconds_.load());
        l.shared = w->shared_.load();
        loads.push_back(l);
    }
    const SplitChoice c = choose(loads);
    if (c.kind == SplitChoice::None) return false;
    readfile* pick = others[c.victim];
    taker.last = c.last;
    taker.current = c.first;
    // A worker that was one of two copies before fetches this piece alone unless it is one again.
    taker.shared_ = false;
    if (c.kind == SplitChoice::Split) {
        pick->last = c.first - 1;
    } else {
        // Both fetch the same blocks; whichever has one first writes it, and the other stops
        // when it meets a block already taken.
        pick->shared_ = true;
        taker.shared_ = true;
    }
    return true;
}

bool file::EndPieceAtClaimed(readfile& worker, uint64_t block) {
    std::lock_guard<std::mutex> lock(listLock_);
    // Another worker has it: this piece is done, unless this is one of two copies of a
    // remainder and the other has not taken all of it yet (then its bytes are read past).
    if (worker.shared_ && !RangeClaimed(*this, block, worker.last.load())) return false;
    worker.last = block - 1;
    return true;
}

file::Claim file::ClaimBlocks(readfile& worker, uint64_t first, size_t have) {
    // Under the lock a split takes: a split from now on cuts only behind the claimed blocks, and
    // the worker never writes past the bound it was left.
    std::lock_guard<std::mutex> lock(listLock_);
    Claim claim;
    const uint64_t n = map_.size();
    const uint64_t lst = worker.last.load();
    // Once a piece met another version nothing more is claimed, whatever path its bytes take
    // (the buffer, the pipe, a whole body): the file is about to start over. Blocks claimed
    // before that land in the old file, which is cut only after every worker has ended.
    if (first > lst || versionState_.load() == VersionRestartPending) {
        claim.pieceOver = true;
        return claim;
    }
    while (first + claim.blocks <= lst && first + claim.blocks < n) {
        const size_t b = static_cast<size_t>(BlockBytes(LENGTH, first + claim.blocks));
        if (claim.bytes + b > have) break;
        if (!claimed_.Set(first + claim.blocks)) break;  // another worker has it
        claim.bytes += b;
        ++claim.blocks;
    }
    worker.current = first + claim.blocks;
    // A copy of the same blocks whose rest is now all taken stops waiting for it.
    if (claim.blocks > 0 && worker.shared_)
        for (const auto& owned : workers_) {
            readfile* w = owned.get();
            if (w != &worker && w->shared_ && w->current.load() <= w->last.load() &&
                RangeClaimed(*this, w->current.load(), w->last.load()))
                w->Overtake();
        }
    return claim;
}

size_t file::SkipClaimedBlocks(readfile& worker, uint64_t block, size_t have) {
    std::lock_guard<std::mutex> lock(listLock_);
    const uint64_t n = map_.size();
    // At least the first block, which the claim found taken; then the rest of the run at hand,
    // so a body read over many present blocks drops them a buffer at a time.
    size_t bytes = static_cast<size_t>(BlockBytes(LENGTH, block));
    uint64_t end = block + 1;
    const uint64_t lst = worker.last.load();
    while (end <= lst && end < n && claimed_.Present(end)) {
        const size_t b = static_cast<size_t>(BlockBytes(LENGTH, end));
        if (bytes + b > have) break;
        bytes += b;
        ++end;
    }
    if (worker.current.load() == block && block <= lst) worker.current = end;
    return bytes;
}

bool file::BeginWholeBody(readfile& worker) {
    std::lock_guard<std::mutex> lock(listLock_);
    readfile* reader = wholeBodyReader_.load();
    if (reader && reader != &worker) return false;
    wholeBodyReader_ = &worker;
    worker.current = 0;
    worker.last = map_.size() - 1;
    worker.shared_ = false;
    return true;
}

}  // namespace qb
