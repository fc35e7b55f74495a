#pragma once
#include <optional>
#include <string>

namespace qb {

// The digest of a file's bytes in lower-case hexadecimal, by algorithm name (md5, sha1, sha256,
// sha512). nullopt when the file cannot be read (`error` says why) or the name is unknown.
std::optional<std::string> FileDigestHex(const std::string& path, const std::string& algorithm, std::string* error);

}  // namespace qb
