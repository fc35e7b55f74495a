#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace qb {

// Why a job's run ended unfinished, carried from where the failure happened to the front ends,
// which turn it into their texts and (the CLI) into the exit status.
enum class ErrorKind : uint8_t {
    None,           // the run finished, or has not ended
    Lookup,         // the host's name does not exist
    Network,        // no connection, or it broke: refused, reset, timed out, no resolver; or the
                    // system would not give what a connection needs (a socket, a thread, memory)
    Tls,            // the TLS handshake failed or timed out
    Certificate,    // the server's certificate failed verification
    ServerRefused,  // the server refused the file for good (404, 410, a permanent FTP refusal), or
                    // named another place for it
    ServerError,    // the server failed or was busy (5xx, 408, 429, an FTP error reply), or answered
                    // in a form that another attempt may not repeat (no status line, a wrong range)
    Protocol,       // an answer (or a URL) that cannot be used however often it is asked: a head too
                    // large, a coding that cannot be undone, lengths that disagree, no such scheme
    FileChanged,    // the file on the server is no longer the one being resumed
    LocalFile,      // the local file could not be made, written or kept (disk full, no permission, a
                    // link), or the profile could not keep the job's record
    Checksum,       // the finished file is not the one the checksum names
    Stopped,        // the user stopped it
};

// The word a kind is stored by (a job's ERRORKIND): names, not numbers, so that the store does not
// depend on the order of the enum.
inline constexpr const char* kErrorKindNames[] = {
    "None", "Lookup", "Network", "Tls", "Certificate", "ServerRefused",
    "ServerError", "Protocol", "FileChanged", "LocalFile", "Checksum", "Stopped",
};
static_assert(std::size(kErrorKindNames) == static_cast<size_t>(ErrorKind::Stopped) + 1, "one name per error kind");

inline const char* ErrorKindName(ErrorKind kind) { return kErrorKindNames[static_cast<size_t>(kind)]; }

// The kind of a stored word; a word this build does not know (written by a later one) is taken
// for a failure of no particular kind.
inline ErrorKind ErrorKindFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kErrorKindNames); ++i)
        if (name == kErrorKindNames[i]) return static_cast<ErrorKind>(i);
    return ErrorKind::None;
}

}  // namespace qb
