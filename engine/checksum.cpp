#include "engine/checksum.h"

#include <cctype>

#include "engine/internal/job.h"
#include "engine/job_columns.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "platform/file_digest.h"
#include "resources/string_table.h"

namespace qb {

std::optional<ExpectedDigest> ParseChecksum(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;
    ExpectedDigest expected;
    for (char c : text.substr(0, eq)) expected.algorithm += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t digits = expected.algorithm == "md5"      ? 32
                          : expected.algorithm == "sha1"   ? 40
                          : expected.algorithm == "sha256" ? 64
                          : expected.algorithm == "sha512" ? 128
                                                       : 0;
    if (digits == 0) return std::nullopt;
    for (char c : text.substr(eq + 1)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        expected.hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (expected.hex.size() != digits) return std::nullopt;
    return expected;
}

std::string ChecksumText(const ExpectedDigest& expected) { return expected.algorithm + "=" + expected.hex; }

bool VerifyJobChecksum(file& job, std::string* error) {
    if (job.CHECKSUM.empty()) return true;
    ProfileStore& store = job.owner()->store();
    job.PostJobText(LoadString(IDS_CHECKSUM_VERIFYING), ColStatus);
    const auto expected = ParseChecksum(job.CHECKSUM);
    std::string reason;
    const auto digest = expected ? FileDigestHex(job.LOCALFILE, expected->algorithm, &reason) : std::nullopt;
    if (!digest) {
        *error = FormatString(LoadString(IDS_CHECKSUM_UNREADABLE), {expected ? reason : job.CHECKSUM});
    } else if (*digest != expected->hex) {
        *error = FormatString(LoadString(IDS_CHECKSUM_MISMATCH), {expected->algorithm, *digest, expected->hex});
    } else {
        store.DeleteKey(job.URLNAME, job_key::CHECKSUMBAD);
        return true;
    }
    store.WriteProfileInt(job.URLNAME, job_key::CHECKSUMBAD, 1);
    return false;
}

bool CheckFinishedFile(file& job) {
    std::string error;
    if (VerifyJobChecksum(job, &error)) return true;
    job.noRetry = true;
    job.PostJobText(error, ColStatus);
    return false;
}

}  // namespace qb
