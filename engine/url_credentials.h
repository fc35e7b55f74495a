#pragma once
#include <string>

#include "engine/job_record.h"
#include "engine/settings.h"

namespace qb {

// What a new job takes from its URL: the transfer defaults of its scheme and a login written
// into the URL. Shared by the job list core and every dialog that makes a job from a URL, so
// that they agree on what is sent where.
enum class UrlScheme { Http, Ftp, Other };
// "http..." (http and https) or "ftp..." by the first letters, without regard to case.
UrlScheme SchemeOfUrl(const std::string& url);

// The scheme's defaults from the settings into MAXNUM, THREADSIZE, USER, PASS, PART and
// PARTSIZE; all zero and empty for another scheme.
void ApplySchemeDefaults(JobRecord& record, UrlScheme scheme, const DownloadSettings& s);
// The scheme's defaults, then a "user[:password]@" in the URL's authority: the user (and the
// password when one was written) replace the defaults, REALURLNAME becomes the URL without them,
// its scheme as typed (an https URL stays https), and on an http or https URL HTTPUSEAUTH is set
// (the user asked for authorization; it is never cleared here). A '@' after the authority (in
// the path) is no login. True when the URL held a login.
bool ApplyUrlSetup(JobRecord& record, const std::string& url, const DownloadSettings& s);
// Whether the URL's authority holds a login, as ApplyUrlSetup finds one.
bool UrlHasLogin(const std::string& url);
// The URL without the login of its authority (as REALURLNAME holds it); the URL itself when it has none.
std::string UrlWithoutLogin(const std::string& url);

}  // namespace qb
