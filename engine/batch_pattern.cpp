/*
 * Builds a run of numbered URLs from a pattern, checking star, order and size before it builds
 * anything.
 */
#include "engine/batch_pattern.h"

namespace qb {

BatchResult ExpandBatchPattern(const std::string& pattern, uint32_t first, uint32_t last, int32_t digits,
                               std::vector<std::string>& out) {
    const size_t star = pattern.find('*');
    if (star == std::string::npos) return BatchResult::NoStar;
    if (first > last) return BatchResult::EmptyRange;
    // Widened before the addition: 0 to 4294967295 counts 4294967296, where 32 bits would wrap to
    // 0 and pass.
    if (static_cast<uint64_t>(last) - first + 1 > kBatchMaxJobs) return BatchResult::TooMany;
    const std::string prefix = pattern.substr(0, star), suffix = pattern.substr(star + 1);
    std::vector<std::string> urls;
    urls.reserve(static_cast<size_t>(last - first) + 1);
    // A 64-bit counter can step past a `last` of 4294967295, so the loop ends.
    for (uint64_t n = first; n <= last; ++n) {
        std::string number = std::to_string(n);
        std::string url = prefix;
        // With digits 3, 7 becomes "007" and 1234 stays whole.
        if (digits > 0 && static_cast<size_t>(digits) > number.size()) url.append(static_cast<size_t>(digits) - number.size(), '0');
        url += number;
        url += suffix;
        urls.push_back(std::move(url));
    }
    out = std::move(urls);
    return BatchResult::Ok;
}

}  // namespace qb
