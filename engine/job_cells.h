#pragma once
#include <array>
#include <string>

#include "engine/job_columns.h"
#include "engine/job_stat.h"

namespace qb {

// A job's thirteen cells as the list shows them: the one formatting of a JobStat that the
// desktop's model and the CLI's table share. Pure formatting over the string table; no Qt.
using JobCells = std::array<std::string, kJobColumnCount>;
JobCells FormatJobCells(const JobStat& st);
std::string FormatJobCell(const JobStat& st, int column);

}  // namespace qb
