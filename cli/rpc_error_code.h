#pragma once
#include <cstddef>
#include <iterator>

#include "engine/job_error.h"

namespace qb::cli {

// The errorCode a download that ended in "error" reports to a JSON-RPC client, by what its run
// failed of: the numbers these clients already know (1 is the unknown failure).
inline constexpr const char* kRpcErrorCode[] = {
    "1",   // None: ended unfinished without a failure of its own
    "19",  // Lookup: the name could not be resolved
    "6",   // Network
    "1",   // Tls
    "1",   // Certificate
    "3",   // ServerRefused: the resource was not found
    "22",  // ServerError: an unexpected answer of the server
    "22",  // Protocol
    "1",   // FileChanged
    "17",  // LocalFile: a file I/O error
    "32",  // Checksum: the checksum did not match
    "1",   // Stopped
};
static_assert(std::size(kRpcErrorCode) == static_cast<size_t>(ErrorKind::Stopped) + 1, "one code per error kind");

inline const char* RpcErrorCode(ErrorKind kind) { return kRpcErrorCode[static_cast<size_t>(kind)]; }

}  // namespace qb::cli
