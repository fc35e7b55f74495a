/*
 * Supplies the header and layout data of a column, and the text formats for percentages, durations
 * and counts.
 */
#include "engine/job_columns.h"

#include <cstdio>

#include "resources/string_table.h"

namespace qb {

const JobColumnInfo& ColumnInfo(int column) {
    // The rows expand from the same list as the enum, so a JobColumn value below kJobColumnCount
    // is its row index.
    static const JobColumnInfo kColumns[kJobColumnCount] = {
#define QB_COLUMN(name, header, widthKey, width, right) {header, widthKey, width, right},
#include "engine/job_columns.def"
#undef QB_COLUMN
    };
    return kColumns[column];
}

std::string FormatPercent(int64_t downloaded, int64_t length) {
    if (length == 0) return "0%";
    char buf[64];
    // Multiplying as double avoids integer overflow; 1 of 3 gives 33.3%.
    std::snprintf(buf, sizeof buf, "%-3.1f%%", static_cast<double>(downloaded) * 100.0 / static_cast<double>(length));
    return buf;
}

std::string FormatDuration(uint64_t s) {
    char buf[64];
    // 3725 seconds gives 01:02:05.
    std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>((s % 3600) / 60), static_cast<unsigned long long>(s % 60));
    return buf;
}

std::string FormatCount(int64_t n) { return std::to_string(n); }

}  // namespace qb
