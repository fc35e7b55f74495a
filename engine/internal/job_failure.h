#pragma once
#include "engine/internal/engine_only.h"
#include <string>

#include "engine/job_error.h"

namespace qb {

enum class ConnectFailure;
enum class TlsFailure;

// A failure as it travels from where it happened to the job: what failed, the words the Status
// column shows, and for the local file the system's error number (0 when the failure has none).
// noRetry: asking again brings the same answer, though its kind is one that is often worth
// another attempt (a server's answer that is never the file): the run is not retried.
struct JobFailure {
    ErrorKind kind = ErrorKind::None;
    std::string text;
    int systemError = 0;
    bool noRetry = false;
};

// The kind of an HTTP answer whose status is not the file's: a refusal asking again cannot change
// (4xx but 408 and 429), an interim answer where the real one belongs, or the server's failure.
ErrorKind HttpStatusKind(long code);
// The kind of a failed Connect: a name that does not exist, or no connection.
ErrorKind ConnectFailureKind(ConnectFailure failure);
// The kind of a failed TLS handshake: the certificate's, or the handshake's.
ErrorKind TlsFailureKind(TlsFailure failure);

// Whether the job tries the run again (while it has retries left) after it failed of `kind`:
// not when the same would come again. A local file's failure passes when its folder may appear
// meanwhile; a full disk, a read-only file system, no right to write, a link in the file's
// place, a file where a folder should be and a folder that could not be made stay.
bool RetriesRun(ErrorKind kind, int systemError);
// Whether a piece asks again on a new connection after an attempt that failed of `kind`: not
// once the name is gone or the server refused the file for good.
bool RetriesPiece(ErrorKind kind);

}  // namespace qb
