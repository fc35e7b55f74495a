#include "engine/internal/file_version.h"

#include "engine/internal/http_protocol.h"

namespace qb {

std::string HeaderLineValue(const std::string& line) {
    std::string name, value;
    return SplitHeaderField(line, name, value) ? value : std::string();
}

bool IsAnotherVersion(const FileVersion& known, const FileVersion& seen) {
    // A validator only one side carries says nothing: a proxy may drop it, a server may begin
    // sending one.
    if (!known.etag.empty() && !seen.etag.empty() && known.etag != seen.etag) return true;
    const std::string before = HeaderLineValue(known.fileTime), now = HeaderLineValue(seen.fileTime);
    if (!before.empty() && !now.empty() && before != now) return true;
    return known.length >= 0 && seen.length >= 0 && known.length != seen.length;
}

std::string IfRangeValidator(const std::string& etag, const std::string& fileTime) {
    if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
    return HeaderLineValue(fileTime);
}

}  // namespace qb
