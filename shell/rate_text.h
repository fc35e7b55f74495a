#pragma once
#include <cstdint>
#include <string>

namespace qb {

// A status-bar pane: the prefix, the total bytes right-aligned in 8 places, then the last
// tick's bytes as KiB with one decimal ("Sent:    1024,1.0KB/S").
std::string RatePaneText(const std::string& prefix, uint64_t total, uint64_t delta);

}  // namespace qb
