#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/job_record.h"
#include "engine/settings.h"

namespace qb {

// The hops one download may take: a job that came this many redirects from the URL the user
// gave is not offered another ("Error: Too many redirections").
inline constexpr uint32_t kMaxRedirects = 10;

// Whether a redirect may lead to `url` (resolved already): an http, https or ftp URL whose host
// is a host (a name of the characters names are made of, or an address) and that a job may be
// named by. Anything else (javascript:, data:, mailto:, a Location that is no URL) ends the job
// that moved, with no offer of a new one.
bool IsRedirectTarget(const std::string& url);

// The job that moved, as its redirect offer hands it to the job the offer makes.
struct RedirectOrigin {
    JobRecord record;       // as it ran; its password is never shown
    bool insecure = false;  // its run accepted certificates that fail verification (--insecure)
};

// The one place that says what the job a redirect makes keeps of the job that moved: every option
// the user chose for it (connections, piece size, splitting, speed limit, checksum, agent, log,
// file time, FTP modes), its request data (cookies and Authorization only to the same origin), its
// hop count plus one, and the old URL as its comment. The job's own
// credentials go along only while the new URL keeps the scheme, host and port and brings no login
// of its own: a password is not handed to another server. The local file is RedirectLocalFile's;
// `insecure` is the caller's to pass to the new job's run. Used by the CLI, the desktop program's
// Add new job dialog and the job list core.
void InheritRedirectOptions(JobRecord& successor, const JobRecord& moved);

// The local file of the job a redirect makes: the moved job's own when the user named it
// (GIVENFILE); the new URL's name in the moved job's folder when that folder is not the one the
// naming rule gave; otherwise nullopt, and the naming rule decides as for any new job.
std::optional<std::string> RedirectLocalFile(const JobRecord& moved, const std::string& newUrl,
                                             const DownloadSettings& s);

}  // namespace qb
