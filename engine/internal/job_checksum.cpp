/*
 * Hashes a completed download, compares the digest with the job's checksum and keeps a failure in
 * the profile store. The coordinator thread calls in before FinishAttempt; on false it ends the
 * attempt and posts JobFailed.
 */
#include "engine/internal/job_checksum.h"

#include "engine/checksum.h"
#include "engine/internal/job.h"
#include "engine/job_columns.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "platform/file_digest.h"
#include "resources/string_table.h"

namespace qb {

bool VerifyJobChecksum(file& job, std::string* error) {
    if (job.CHECKSUM.empty()) return true;
    ProfileStore& store = job.owner()->store();
    job.PostStatusLine(LoadString(IDS_CHECKSUM_VERIFYING));
    const auto expected = ParseChecksum(job.CHECKSUM);
    std::string reason;
    // A checksum that does not parse gives no digest and leaves the file unread, so wherever
    // digest is set, expected is too.
    const auto digest = expected ? FileDigestHex(job.LOCALFILE, expected->algorithm, &reason) : std::nullopt;
    if (!digest) {
        *error = FormatString(LoadString(IDS_CHECKSUM_UNREADABLE), {expected ? reason : job.CHECKSUM});
    } else if (*digest != expected->hex) {
        *error = FormatString(LoadString(IDS_CHECKSUM_MISMATCH), {expected->algorithm, *digest, expected->hex});
    } else {
        store.DeleteKey(job.URLNAME, job_key::CHECKSUMBAD);
        return true;
    }
    // Reached by an unparsable checksum or a failed digest as well, not just by a mismatch.
    store.WriteProfileInt(job.URLNAME, job_key::CHECKSUMBAD, 1);
    return false;
}

bool CheckFinishedFile(file& job) {
    std::string error;
    if (VerifyJobChecksum(job, &error)) return true;
    job.AttemptFailed({ErrorKind::Checksum, error});
    return false;
}

}  // namespace qb
