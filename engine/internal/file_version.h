#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <string>

namespace qb {

// What tells one version of a file on the server from another: its ETag value, its Last-Modified
// line (as an HTTP answer carries it, or as an FTP server's modification time is kept), its size.
struct FileVersion {
    std::string etag;
    std::string fileTime;
    int64_t length = -1;  // below 0: not known
};

// True when `seen` is another version than `known`: a validator both carry differs, or both know
// the length and it differs. A side without a validator compares only by length, and two equal
// sizes without any validator cannot be told apart.
bool IsAnotherVersion(const FileVersion& known, const FileVersion& seen);

// The validator a piece asks with in If-Range, so that a server whose file changed answers with
// the whole new file instead of a range of it: a strong ETag, else the Last-Modified date; empty
// when there is neither (a weak ETag may not stand in If-Range).
std::string IfRangeValidator(const std::string& etag, const std::string& fileTime);

// The value of a header line ("Name: value\r\n" -> "value"); empty for a line that is no field.
std::string HeaderLineValue(const std::string& line);

}  // namespace qb
