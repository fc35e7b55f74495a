#include "engine/internal/job_failure.h"

#include <cerrno>

#include "engine/internal/retry_after.h"
#include "engine/internal/timed_socket.h"
#include "engine/internal/tls_stream.h"

namespace qb {

ErrorKind HttpStatusKind(long code) {
    if (IsDefiniteRefusal(code)) return ErrorKind::ServerRefused;
    if (code / 100 == 1) return ErrorKind::Protocol;
    return ErrorKind::ServerError;
}

ErrorKind ConnectFailureKind(ConnectFailure failure) {
    switch (failure) {
    case ConnectFailure::NoSuchName: return ErrorKind::Lookup;
    case ConnectFailure::Aborted: return ErrorKind::Stopped;
    // A resolver that cannot be reached or cannot answer now may answer later.
    default: return ErrorKind::Network;
    }
}

ErrorKind TlsFailureKind(TlsFailure failure) { return IsCertificateFailure(failure) ? ErrorKind::Certificate : ErrorKind::Tls; }

bool RetriesRun(ErrorKind kind, int systemError) {
    switch (kind) {
    case ErrorKind::None:
    case ErrorKind::Network:
    case ErrorKind::Tls:
    case ErrorKind::ServerError: return true;
    case ErrorKind::LocalFile:
        // No room, no right to write stays so for the next attempt, as does a link in the file's
        // place, a file where a folder should be (or a folder where the file should be) and a name
        // the file system takes not; a missing folder may not (the user may make it meanwhile).
        // Without an error number the failure is the job's own finding (no room by the count,
        // the file replaced, the record not kept): it stays.
        switch (systemError) {
        case 0:
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EIO:
        case EROFS:
        case ELOOP:
        case EACCES:
        case EPERM:
        case ENOTDIR:
        case EISDIR:
        case ENAMETOOLONG: return false;
        default: return true;
        }
    case ErrorKind::Lookup:
    case ErrorKind::Certificate:
    case ErrorKind::ServerRefused:
    case ErrorKind::Protocol:
    case ErrorKind::FileChanged:
    case ErrorKind::Checksum:
    case ErrorKind::Stopped: return false;
    }
    return false;
}

bool RetriesPiece(ErrorKind kind) { return kind != ErrorKind::Lookup && kind != ErrorKind::ServerRefused && kind != ErrorKind::Stopped; }

}  // namespace qb
