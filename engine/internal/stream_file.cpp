/*
 * Carries a stream from the connection to the local file: Begin opens the file and marks the
 * length unknown, Append writes at the running offset, End settles the length and closes. have_ is
 * at once the write offset, the count shown and the final length of a whole stream. Append relies
 * on a Begin that succeeded.
 */
#include "engine/internal/stream_file.h"

#include <cerrno>

#include "engine/internal/job.h"
#include "engine/internal/session_link.h"
#include "engine/job_columns.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "resources/string_table.h"

namespace qb {

bool StreamFile::Begin(const std::string& fileTime, const std::string& etag) {
    if (!job_.OpenLocalFile(true)) {
        job_.AttemptFailed(job_.LocalFileFailure(errno));
        return false;
    }
    open_ = true;
    // Kept in the job for now; End stores both values beside the length, and only for a whole
    // stream.
    job_.FILETIME = fileTime;
    job_.ETAG = etag;
    link_.PostStatus(job_.StatusText(IDS_DOWNLOADING));
    link_.PostFigures({.total = -1, .resume = false});
    job_.BeginDownloading();
    job_.SetLength(-1);
    job_.downloaded = 0;
    ProfileStore& store = job_.owner()->store();
    store.Put(job_.URLNAME, job_key::LENGTH, -1);
    store.Put(job_.URLNAME, job_key::ISCONTINUE, job_.ISCONTINUE);
    return true;
}

bool StreamFile::Append(const char* data, size_t n) {
    // The limit is taken before the write. A stop during this wait leaves writeFailed_ false,
    // which tells it from a disk error.
    if (!job_.rateLimit.Take(n, link_.StopFlag())) return false;
    if (!job_.WriteAt(data, n, have_)) {
        job_.AttemptFailed(job_.LocalFileFailure(errno));
        writeFailed_ = true;
        return false;
    }
    have_ += static_cast<int64_t>(n);
    job_.downloaded = have_;
    // The row shows the count; one text per buffer is enough.
    if (have_ != lastPosted_) {
        link_.PostFigures({.downloaded = have_});
        lastPosted_ = have_;
    }
    return true;
}

void StreamFile::End(bool whole) {
    // Without a successful Begin, or on a second call, there is nothing to settle and the record
    // stays as it is.
    if (!open_) return;
    open_ = false;
    job_.SetLength(whole ? have_ : -1);
    if (whole) {
        ProfileStore& store = job_.owner()->store();
        store.Put(job_.URLNAME, job_key::LENGTH, have_);
        store.Put(job_.URLNAME, job_key::FILETIME, job_.FILETIME);
        store.Put(job_.URLNAME, job_key::ETAG, job_.ETAG);
        link_.PostFigures({.total = have_});
    }
    job_.SyncAndCloseLocalFile();
}

}  // namespace qb
