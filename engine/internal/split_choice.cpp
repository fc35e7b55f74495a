#include "engine/internal/split_choice.h"

#include <algorithm>
#include <limits>

namespace qb {

SplitChoice ChooseFirstFitSplit(const std::vector<WorkerLoad>& loads, uint64_t partSize) {
    SplitChoice c;
    if (partSize < 2) return c;
    for (size_t i = 0; i < loads.size(); ++i) {
        if (loads[i].Remaining() < partSize) continue;
        c.kind = SplitChoice::Split;
        c.victim = i;
        c.last = loads[i].last;
        c.first = loads[i].last - partSize / 2 + 1;
        return c;
    }
    return c;
}

namespace {
constexpr double kForever = std::numeric_limits<double>::infinity();

// `fastest`: the fastest rate known, standing in for one not known yet (0: none known), unless
// that one has already fallen far behind it.
// Silence this long after a measured rate means the connection has stopped, whatever it did before.
constexpr double kStallFactor = 4;
constexpr double kLeastStallSeconds = 1;

double RateOf(const WorkerLoad& w, double fastest) {
    if (w.blocksPerSecond > 0 && w.silentSeconds >= std::max(kLeastStallSeconds, kStallFactor / w.blocksPerSecond)) return 0;
    if (w.blocksPerSecond >= 0) return w.blocksPerSecond;
    if (w.shownBlocksPerSecond >= 0 && w.shownBlocksPerSecond * 4 < fastest) return w.shownBlocksPerSecond;
    return fastest;
}

double SecondsLeft(const WorkerLoad& w, double fastest) {
    if (w.Remaining() == 0) return 0;
    const double rate = RateOf(w, fastest);
    return rate > 0 ? w.startsInSeconds + static_cast<double>(w.Remaining()) / rate : kForever;
}
}  // namespace

SplitChoice ChooseAdaptiveSplit(const std::vector<WorkerLoad>& loads, uint64_t partSize, double ownBlocksPerSecond,
                                double minSplitGain, double minCopyGain, double evenSplitGain) {
    SplitChoice c;
    double fastest = std::max(0.0, ownBlocksPerSecond);
    for (const auto& l : loads) fastest = std::max(fastest, l.blocksPerSecond);
    size_t pick = loads.size();
    for (size_t i = 0; i < loads.size(); ++i) {
        if (loads[i].Remaining() == 0 || loads[i].shared) continue;
        if (pick == loads.size()) {
            pick = i;
            continue;
        }
        const double a = SecondsLeft(loads[i], fastest), b = SecondsLeft(loads[pick], fastest);
        if (a > b || (a == b && loads[i].Remaining() > loads[pick].Remaining())) pick = i;
    }
    if (pick == loads.size()) return c;
    const double ownRate = ownBlocksPerSecond > 0 ? ownBlocksPerSecond : fastest;
    // A remainder the helper fetches whole before its own connection is expected to start.
    for (size_t i = 0; i < loads.size() && ownRate > 0; ++i) {
        const WorkerLoad& l = loads[i];
        if (l.Remaining() == 0 || l.shared || l.startsInSeconds <= 0) continue;
        if (static_cast<double>(l.Remaining()) / ownRate + minCopyGain <= l.startsInSeconds) {
            c.kind = SplitChoice::Duplicate;
            c.victim = i;
            c.first = l.current;
            c.last = l.last;
            return c;
        }
    }
    const WorkerLoad& w = loads[pick];
    const uint64_t remaining = w.Remaining();
    const double left = SecondsLeft(w, fastest);
    c.victim = pick;
    const double own = ownBlocksPerSecond > 0 ? ownBlocksPerSecond : fastest;
    const double victimRate = RateOf(w, fastest);
    const bool even = victimRate * 4 >= fastest;
    // Between even connections the upper half; from a trickling one what the helper fetches in
    // the time the victim needs for the rest, so both end together. The victim keeps the block
    // it is receiving.
    uint64_t give = remaining / 2;
    if (!even && own > 0 && remaining > 1) {
        const double share = static_cast<double>(remaining) * own / (victimRate + own);
        give = std::clamp<uint64_t>(static_cast<uint64_t>(share), 1, remaining - 1);
    }
    const double splitGain = even ? std::max(minSplitGain, evenSplitGain) : minSplitGain;
    // The victim saves the time of the blocks it gives away.
    const double saved = victimRate > 0 ? static_cast<double>(give) / victimRate : kForever;
    const bool halves = give >= std::max<uint64_t>(partSize, 1);
    if (halves && std::min(saved, left) >= splitGain) {
        c.kind = SplitChoice::Split;
        c.last = w.last;
        c.first = w.last - give + 1;
        return c;
    }
    if (own <= 0) return c;  // nothing measured yet: no ground to fetch anything twice
    const double mine = static_cast<double>(w.Remaining()) / own;
    // A second copy is for a short tail: one without a half to give, or the tail of a connection
    // far slower than the rest whose half is not worth a request and that the helper fetches in a
    // moment. A long remainder, or one of even connections, is not fetched twice.
    if (halves && (even || mine >= minSplitGain)) return c;
    if (left > mine && left - mine >= (even ? std::max(minCopyGain, minSplitGain) : minCopyGain)) {
        c.kind = SplitChoice::Duplicate;
        c.first = w.current;
        c.last = w.last;
    }
    return c;
}

bool LimitAlreadyFed(const std::vector<WorkerLoad>& loads, double limitBlocksPerSecond, double ownBlocksPerSecond) {
    if (limitBlocksPerSecond <= 0) return false;
    double fastest = std::max(0.0, ownBlocksPerSecond);
    for (const auto& l : loads) fastest = std::max(fastest, l.blocksPerSecond);
    double together = 0;
    for (const auto& l : loads)
        if (l.Remaining() > 0) together += RateOf(l, fastest);
    return together >= limitBlocksPerSecond;
}

}  // namespace qb
