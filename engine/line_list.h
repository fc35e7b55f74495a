#pragma once
#include <string>
#include <vector>

namespace qb {

// A line list: entries each followed by a line feed. Reading accepts a last entry without one.
std::vector<std::string> SplitLineList(const std::string& text);
std::string JoinLineList(const std::vector<std::string>& entries);

}  // namespace qb
