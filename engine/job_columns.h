#pragma once
#include <cstdint>
#include <string>

namespace qb {

// The thirteen columns of the job list.
enum JobColumn : int {
#define QB_COLUMN(name, header, widthKey, width, right) name,
#include "engine/job_columns.def"
#undef QB_COLUMN
    kJobColumnCount
};

struct JobColumnInfo {
    uint32_t headerId;   // string table id of the header
    const char* widthKey;
    int defaultWidth;
    bool rightAligned;
};
const JobColumnInfo& ColumnInfo(int column);

// Cell formats.
std::string FormatPercent(int64_t downloaded, int64_t length);  // "%-3.1f%%", "0%" for length 0
std::string FormatDuration(uint64_t seconds);                   // "%02u:%02u:%02u", hours unbounded
std::string FormatCount(int64_t n);                              // "%d"

}  // namespace qb
