/*
 * Turns a job snapshot into display text, one column at a time or as a whole row, leaving a cell
 * empty when there is nothing to show.
 */
#include "engine/job_cells.h"

#include "resources/string_table.h"

namespace qb {

std::string FormatJobCell(const JobStat& st, int column) {
    switch (column) {
    case ColUrl: return st.url;
    case ColStatus: return st.statusText;
    case ColResume:
        switch (st.resume) {
        case ResumeShown::None: return {};
        case ResumeShown::Unknown: return "?";
        case ResumeShown::Yes: return LoadString(IDS_YES);
        case ResumeShown::No: return LoadString(IDS_NO);
        }
        // Reached only if resume holds a value outside the cases above; without it control would
        // fall into ColTotal.
        return {};
    case ColTotal:
        if (!st.sized) return {};
        // noLength is tested before total is used, so a body without a length gets a table string,
        // not a number.
        return st.noLength ? LoadString(IDS_UNKNOWN) : FormatCount(st.total);
    case ColDownload: return st.sized ? FormatCount(st.downloaded) : std::string();
    case ColProgress:
        // A body without a length has no share to show.
        if (!st.sized || st.noLength || st.total == -1) return {};
        return FormatPercent(st.downloaded, st.total);
    case ColBps: return st.rate >= 0 ? FormatCount(st.rate) : std::string();
    // The sign test must come before the cast: -1 would turn into a huge unsigned count of
    // seconds. Zero passes and shows 00:00:00.
    case ColTotalTime: return st.totalTime >= 0 ? FormatDuration(static_cast<uint64_t>(st.totalTime)) : std::string();
    case ColEstimated: return st.estimated >= 0 ? FormatDuration(static_cast<uint64_t>(st.estimated)) : std::string();
    case ColThreads: return st.threads >= 0 ? FormatCount(st.threads) : std::string();
    case ColConnections: return st.connections >= 0 ? FormatCount(st.connections) : std::string();
    case ColLocalFile: return st.localFile;
    case ColComment: return st.comment;
    default: return {};
    }
}

JobCells FormatJobCells(const JobStat& st) {
    JobCells cells;
    for (int c = 0; c < kJobColumnCount; ++c) cells[static_cast<size_t>(c)] = FormatJobCell(st, c);
    return cells;
}

}  // namespace qb
