#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <cstddef>
#include <vector>

namespace qb {

// What a worker that has run out of pieces does about the others' remaining blocks. Pure: fed the
// workers' bounds and measured rates, it says whom to help and how.
struct WorkerLoad {
    uint64_t current = 0;  // next block to fetch
    uint64_t last = 0;     // inclusive; below `current` when nothing is left
    double blocksPerSecond = -1;  // measured on the current piece; 0: stalled; below 0: not known yet
    bool shared = false;   // already fetched by two workers: not taken again
    // Not measured yet: what the piece has carried over the little time it has run (below 0:
    // too little time even for that).
    double shownBlocksPerSecond = -1;
    // Seconds since the piece last wrote a block (or began, before its first one).
    double silentSeconds = 0;
    // Not receiving yet: the seconds its connection is still expected to take before its first
    // byte (the probe's set-up time, less what it has waited); 0 once it receives.
    double startsInSeconds = 0;
    uint64_t Remaining() const { return last >= current ? last - current + 1 : 0; }
};

struct SplitChoice {
    enum Kind { None, Split, Duplicate } kind = None;
    size_t victim = 0;           // index into the loads given
    uint64_t first = 0, last = 0;  // the blocks the helper takes (Split) or fetches as well (Duplicate)
};

// The classic rule: the first worker (newest first) with at least `partSize` blocks left gives up
// its last partSize / 2 blocks.
SplitChoice ChooseFirstFitSplit(const std::vector<WorkerLoad>& loads, uint64_t partSize);

// The worker whose remainder will take longest at its rate gives up the upper half of it, when that
// half is at least `partSize` blocks; a trickling one (under a quarter of the fastest rate) gives up
// as much as makes both sides finish together at their rates, keeping its current block. A measured
// connection silent for four times its time per block, and at least a second, counts as stalled.
// A piece whose connection is not expected to start before the helper could fetch all of it (a
// slow login) is fetched by the helper as well. When no such half exists and that worker would still need
// longer than the helper (at `ownBlocksPerSecond`, or the fastest rate seen when its own is not
// known), the helper fetches the same remainder and whichever copy has a block first writes it.
// A worker whose rate is not known yet is taken to go as fast as the fastest known one, unless what
// it has shown so far is under a quarter of that: then it counts at what it has shown. A split
// must save the victim at least `minSplitGain` seconds and a second copy at least `minCopyGain`:
// each costs a request (and the victim's cut response its connection), and servers see a stream of
// tiny ranges as abuse. Halving is for remainders that are long at any rate; a second copy for the
// short tail of a connection much slower than the helper, and since a remainder is fetched twice
// once at most, its bar is lower. A victim that goes at least a quarter as fast as the fastest is
// one of even connections: splitting it only evens out the end, so that split must save
// `evenSplitGain`, and a second copy of it as much as a split of a slow one.
SplitChoice ChooseAdaptiveSplit(const std::vector<WorkerLoad>& loads, uint64_t partSize, double ownBlocksPerSecond,
                                double minSplitGain = 0.1, double minCopyGain = 0.02, double evenSplitGain = 0.5);

// Under a speed limit of `limitBlocksPerSecond`: true when the connections still fetching bring at
// least the limit together at their rates (a stalled one brings nothing; one not measured yet
// counts as the fastest known, at `ownBlocksPerSecond` or the others', unless what it has shown is
// far below that), so no split or second copy could bring the file sooner. The rates are what the
// connections carry in their own time: the limit's waits are not in them.
bool LimitAlreadyFed(const std::vector<WorkerLoad>& loads, double limitBlocksPerSecond, double ownBlocksPerSecond);

}  // namespace qb
