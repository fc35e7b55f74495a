#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <ctime>
#include <string>

#include "engine/job_record.h"

namespace qb {

enum JobLogKind { JobLogStop = 0, JobLogFinish = 1, JobLogNoStart = 2 };

// The job log's place: the local file's full name with ".Quillaby.txt" appended.
std::string JobLogPath(const std::string& localFile);

// Rewrites the job log with the job's state now; kind 0 "Stop", 1 "Finish", 2 "No Start".
// Does nothing when LOG is off; a log that cannot be written is skipped.
void WriteJobLog(const JobRecord& rec, int64_t downloaded, int kind);

// The log's seven CR LF lines as WriteJobLog writes them for the local time `when`.
std::string FormatJobLog(const JobRecord& rec, int64_t downloaded, int kind, const std::tm& when);

// The first line's time text, "%B %d,%Y %H:%M:%S" with English month names.
std::string JobLogTime(const std::tm& t);

}  // namespace qb
