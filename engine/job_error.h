#pragma once
#include <cstdint>

namespace qb {

// Why a job's run ended unfinished, carried from where the failure happened to the front ends
// (the CLI turns it into its exit status). Kept coarse: Download covers every failure that is
// not the local file's.
enum class ErrorKind : uint8_t {
    None,       // the run finished, or has not ended
    Download,   // the server, the network or what was fetched
    LocalFile,  // the local file could not be made, written or kept (disk full, no permission, a link)
    Stopped,    // the user stopped it
};

}  // namespace qb
