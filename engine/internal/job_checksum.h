#pragma once
#include "engine/internal/engine_only.h"
#include <string>

namespace qb {

class file;

// Checks a finished job's file against its CHECKSUM. True when the job has none or the file
// matches; otherwise `error` holds the job's status text and the file is left as it is. A
// mismatch is kept in the job's record (CHECKSUMBAD), so the file is not taken for finished when
// the job is loaded again.
bool VerifyJobChecksum(file& job, std::string* error);
// The check at a job's end: false when it fails, with the reason shown in the job's row and the
// job marked not to be retried (another download of the same bytes would fail the same way).
bool CheckFinishedFile(file& job);

}  // namespace qb
