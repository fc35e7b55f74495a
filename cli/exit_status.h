#pragma once
#include <cstddef>
#include <iterator>

#include "cli/cli_context.h"
#include "engine/job_error.h"

namespace qb::cli {

// The exit status a job that did not finish ends the program with, by what its run failed of.
inline constexpr int kFailureExitStatus[] = {
    kExitFailed,     // None: ended unfinished without a failure of its own
    kExitFailed,     // Lookup
    kExitFailed,     // Network
    kExitFailed,     // Tls
    kExitFailed,     // Certificate
    kExitFailed,     // ServerRefused
    kExitFailed,     // ServerError
    kExitFailed,     // Protocol
    kExitFailed,     // FileChanged
    kExitLocalFile,  // LocalFile
    kExitFailed,     // Checksum
    kExitFailed,     // Stopped
};
static_assert(std::size(kFailureExitStatus) == static_cast<size_t>(ErrorKind::Stopped) + 1, "one status per error kind");

inline int FailureExitStatus(ErrorKind kind) { return kFailureExitStatus[static_cast<size_t>(kind)]; }

}  // namespace qb::cli
