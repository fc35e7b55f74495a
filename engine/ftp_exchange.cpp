// The FTP side of the connection worker.
#include "engine/job.h"
#include "engine/readfile.h"
#include "resources/string_table.h"

namespace qb {

int readfile::FtpProbe() {
    PostStatus(LoadString(IDS_UNSUPPORTED_PROTOCOL));
    return -1;
}

int readfile::FtpGetPiece() { return -1; }

}  // namespace qb
