#pragma once
#include <cstddef>
#include <iterator>

#include "cli/cli_context.h"
#include "engine/job_error.h"

namespace qb::cli {

// The statuses of the failures a download's run ends with. They follow the numbers wget users
// know where a kind of ours matches one of wget's (5 certificate, 7 protocol, 8 the server's
// refusal); 3 and 4 were this program's before (the hold, the local file) and stay so, and 6
// (wget's authentication) is left unused rather than given another meaning.
inline constexpr int kExitCertificate = 5;
inline constexpr int kExitProtocol = 7;
inline constexpr int kExitServerRefused = 8;
inline constexpr int kExitServerError = 9;
inline constexpr int kExitLookup = 10;
inline constexpr int kExitNetwork = 11;
inline constexpr int kExitTls = 12;
inline constexpr int kExitFileChanged = 13;
inline constexpr int kExitChecksum = 14;

// The exit status a job that did not finish ends the program with, by what its run failed of.
inline constexpr int kFailureExitStatus[] = {
    kExitFailed,         // None: ended unfinished without a failure of its own
    kExitLookup,         // Lookup
    kExitNetwork,        // Network
    kExitTls,            // Tls
    kExitCertificate,    // Certificate
    kExitServerRefused,  // ServerRefused
    kExitServerError,    // ServerError
    kExitProtocol,       // Protocol
    kExitFileChanged,    // FileChanged
    kExitLocalFile,      // LocalFile
    kExitChecksum,       // Checksum
    kExitInterrupted,    // Stopped
};
static_assert(std::size(kFailureExitStatus) == static_cast<size_t>(ErrorKind::Stopped) + 1, "one status per error kind");

inline int FailureExitStatus(ErrorKind kind) { return kFailureExitStatus[static_cast<size_t>(kind)]; }

// Of two failures' statuses, the one a run of several jobs ends with: as wget does, a lower number
// outranks a higher one, except that 1 (no reason of its own) gives way to any other.
inline int WeightierFailure(int a, int b) {
    if (a == kExitFailed) return b;
    if (b == kExitFailed) return a;
    return a < b ? a : b;
}

}  // namespace qb::cli
