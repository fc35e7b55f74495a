#include "engine/checksum.h"

#include <cctype>

#include "engine/internal/job.h"
#include "engine/job_columns.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "platform/file_digest.h"
#include "resources/string_table.h"

namespace qb {

std::optional<ChecksumSpec> ParseChecksum(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;
    ChecksumSpec spec;
    for (char c : text.substr(0, eq)) spec.algorithm += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t digits = spec.algorithm == "md5"      ? 32
                          : spec.algorithm == "sha1"   ? 40
                          : spec.algorithm == "sha256" ? 64
                          : spec.algorithm == "sha512" ? 128
                                                       : 0;
    if (digits == 0) return std::nullopt;
    for (char c : text.substr(eq + 1)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        spec.hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (spec.hex.size() != digits) return std::nullopt;
    return spec;
}

std::string ChecksumText(const ChecksumSpec& spec) { return spec.algorithm + "=" + spec.hex; }

bool VerifyJobChecksum(file& job, std::string* error) {
    if (job.CHECKSUM.empty()) return true;
    ProfileStore& store = job.owner()->store();
    job.PostJobText(LoadString(IDS_CHECKSUM_VERIFYING), ColStatus);
    const auto spec = ParseChecksum(job.CHECKSUM);
    std::string reason;
    const auto digest = spec ? FileDigestHex(job.LOCALFILE, spec->algorithm, &reason) : std::nullopt;
    if (!digest) {
        *error = FormatString(LoadString(IDS_CHECKSUM_UNREADABLE), {spec ? reason : job.CHECKSUM});
    } else if (*digest != spec->hex) {
        *error = FormatString(LoadString(IDS_CHECKSUM_MISMATCH), {spec->algorithm, *digest, spec->hex});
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
