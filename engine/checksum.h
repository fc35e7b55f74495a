#pragma once
#include <optional>
#include <string>

namespace qb {

class file;

// A digest the finished file must have, as the user gives it: "sha256=HEX" (also md5, sha1,
// sha512; the name in any case, the digest in either case and of the algorithm's length).
struct ExpectedDigest {
    std::string algorithm;  // lower case
    std::string hex;        // lower case
};
std::optional<ExpectedDigest> ParseChecksum(const std::string& text);
// The stored form of an expected digest, "sha256=hex".
std::string ChecksumText(const ExpectedDigest& expected);

// Checks a finished job's file against its CHECKSUM. True when the job has none or the file
// matches; otherwise `error` holds the job's status text and the file is left as it is. A
// mismatch is kept in the job's record (CHECKSUMBAD), so the file is not taken for finished when
// the job is loaded again.
bool VerifyJobChecksum(file& job, std::string* error);
// The check at a job's end: false when it fails, with the reason shown in the job's row and the
// job marked not to be retried (another download of the same bytes would fail the same way).
bool CheckFinishedFile(file& job);

}  // namespace qb
