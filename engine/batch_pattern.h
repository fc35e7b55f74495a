#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qb {

// The most jobs one batch may add: a range past it is refused whole, since adding that many rows
// would hold the list for minutes and is never what a typed range meant.
inline constexpr uint64_t kBatchMaxJobs = 100000;

enum class BatchResult { Ok, NoStar, EmptyRange, TooMany };

// Expands a batch pattern: the text before its first "*", the number n (left-filled with "0" up
// to `digits` when it is shorter), the text after it, for n from `first` to `last`. Nothing is
// put into `out` unless the result is Ok.
BatchResult ExpandBatchPattern(const std::string& pattern, uint32_t first, uint32_t last, int32_t digits,
                               std::vector<std::string>& out);

}  // namespace qb
