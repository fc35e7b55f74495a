// The process-wide side of the networking that engine.h offers the front ends: its start-up and
// the byte counts of every socket.
#include <cstdlib>

#include "engine/engine.h"
#include "engine/internal/socket_totals.h"
#include "engine/internal/tls_stream.h"

namespace qb::engine {

void StartProcess() {
    if (const char* ca = std::getenv("QUILLABY_CA_FILE"); ca && *ca) SetExtraCaFile(ca);
}

void TrustCaFile(const std::string& path) { SetExtraCaFile(path); }

uint64_t TotalReceived() { return qb::TotalReceived(); }
uint64_t TotalSent() { return qb::TotalSent(); }

}  // namespace qb::engine
