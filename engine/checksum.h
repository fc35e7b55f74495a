#pragma once
#include <optional>
#include <string>

namespace qb {

// A digest the finished file must have, as the user gives it: "sha256=HEX" (also md5, sha1,
// sha512, and sha-1, sha-256, sha-512; the name in any case, the digest in either case and of the
// algorithm's length).
struct ExpectedDigest {
    std::string algorithm;  // lower case
    std::string hex;        // lower case
};
std::optional<ExpectedDigest> ParseChecksum(const std::string& text);
// The stored form of an expected digest, "sha256=hex".
std::string ChecksumText(const ExpectedDigest& expected);

}  // namespace qb
