/*
 * Moves a job from its URL's name to the one a Content-Disposition header offers. The refusals
 * come first and change nothing; once the owner has accepted the new path, the old empty file
 * goes, then the job, its stored record and its row take the path.
 */
#include "engine/internal/server_file_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/internal/content_disposition.h"
#include "engine/file_placement.h"
#include "engine/internal/job.h"
#include "engine/job_columns.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"

namespace qb {

void AdoptServerFileName(file& job, const std::string& disposition) {
    if (!job.LiveSettings()->CONTENTDISPOSITION || job.HasMap() || job.downloaded.load() != 0) return;
    if (!UrlNameIsGeneric(job.URLNAME) || !NameCameFromUrl(job.LOCALFILE, job.URLNAME)) return;
    const auto name = FileNameFromContentDisposition(disposition);
    if (!name) return;
    const size_t slash = job.LOCALFILE.rfind('/');
    // The slash stays with the folder part; a path without one gives the bare name.
    std::string path = (slash == std::string::npos ? std::string() : job.LOCALFILE.substr(0, slash + 1)) + *name;
    if (path == job.LOCALFILE) return;
    if (!job.owner()->PlaceRenamedFile(path, job.URLNAME)) return;  // the URL's name stays
    // The empty file made when the job was added is no one's now.
    struct stat st{};
    // lstat does not follow a symbolic link, so a link fails S_ISREG and stays, as does a file
    // that holds bytes.
    if (::lstat(job.LOCALFILE.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(job.LOCALFILE.c_str());
    job.LOCALFILE = path;
    job.owner()->store().WriteProfileString(job.URLNAME, job_key::LOCALFILE, path);
    job.PostLocalFile(path);
}

}  // namespace qb
