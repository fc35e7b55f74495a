/*
 * Formats a byte total and a tick's bytes as pane text: a delta of 1536 gives 1.5KB/S.
 */
#include "shell/rate_text.h"

#include <cstdio>

namespace qb {

std::string RatePaneText(const std::string& prefix, uint64_t total, uint64_t delta) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%8llu,%-3.1fKB/S", static_cast<unsigned long long>(total), static_cast<double>(delta) / 1024.0);
    return prefix + buf;
}

}  // namespace qb
