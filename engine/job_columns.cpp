#include "engine/job_columns.h"

#include <cstdio>

#include "resources/string_table.h"

namespace qb {

const JobColumnInfo& ColumnInfo(int column) {
    static const JobColumnInfo kColumns[kJobColumnCount] = {
        {IDS_COL_URL, "COL0", 300, false},        {IDS_COL_STATUS, "COL1", 150, false},
        {IDS_COL_RESUME, "COL2", 30, false},      {IDS_COL_TOTAL, "COL3", 80, true},
        {IDS_COL_DOWNLOAD, "COL4", 80, true},     {IDS_COL_PROGRESS, "COL5", 50, true},
        {IDS_COL_BPS, "COL6", 50, true},          {IDS_COL_TOTAL_TIME, "COL7", 50, true},
        {IDS_COL_ESTIMATED, "COL8", 50, true},    {IDS_COL_THREADS, "COL9", 50, true},
        {IDS_COL_CONNECTIONS, "COL10", 50, true}, {IDS_COL_LOCAL_FILE, "COL11", 300, false},
        {IDS_COL_COMMENT, "COL12", 300, false},
    };
    return kColumns[column];
}

std::string FormatPercent(int64_t downloaded, int64_t length) {
    if (length == 0) return "0%";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%-3.1f%%", static_cast<double>(downloaded) * 100.0 / static_cast<double>(length));
    return buf;
}

std::string FormatDuration(uint64_t s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>((s % 3600) / 60), static_cast<unsigned long long>(s % 60));
    return buf;
}

std::string FormatCount(int64_t n) { return std::to_string(n); }

}  // namespace qb
