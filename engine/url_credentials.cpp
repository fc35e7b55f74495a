/*
 * Fills a job record's transfer settings from its URL. The scheme is judged first, since it picks
 * which group of settings is copied and whether a login is looked for at all. One private search
 * finds the login's bounds for the setup, the yes-or-no test and the stripping function, so the
 * three agree on what counts as a login.
 */
#include "engine/url_credentials.h"

#include <strings.h>

namespace qb {
namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// Where the login of a URL of a known scheme ends ('@'), and where its authority starts;
// npos when it has none.
size_t LoginEnd(const std::string& url, size_t& start) {
    const size_t sep = url.find("://");
    if (sep == std::string::npos) return std::string::npos;
    start = sep + 3;
    size_t end = url.find('/', start);
    if (end == std::string::npos) end = url.size();
    const size_t at = end == start ? std::string::npos : url.rfind('@', end - 1);
    if (at == std::string::npos || at < start) return std::string::npos;
    return at;
}

}  // namespace

UrlScheme SchemeOfUrl(const std::string& url) {
    if (StartsWithNoCase(url, "http", 4)) return UrlScheme::Http;
    if (StartsWithNoCase(url, "ftp", 3)) return UrlScheme::Ftp;
    return UrlScheme::Other;
}

void ApplySchemeDefaults(JobRecord& r, UrlScheme scheme, const DownloadSettings& s) {
    r.MAXNUM = r.THREADSIZE = r.PART = r.PARTSIZE = 0;
    r.USER.clear();
    r.PASS.clear();
    if (scheme == UrlScheme::Http) {
        r.MAXNUM = s.THREADNUM;
        r.THREADSIZE = s.THREADSIZE;
        r.USER = s.HTTPFILEUSER;
        r.PASS = s.HTTPFILEPASS;
        r.PART = s.HTTPPART;
        r.PARTSIZE = s.HTTPPARTSIZE;
    } else if (scheme == UrlScheme::Ftp) {
        r.MAXNUM = s.THREADNUMFTP;
        r.THREADSIZE = s.THREADSIZEFTP;
        r.USER = s.FTPFILEUSER;
        r.PASS = s.FTPFILEPASS;
        r.PART = s.FTPPART;
        r.PARTSIZE = s.FTPPARTSIZE;
    }
}

bool ApplyUrlSetup(JobRecord& r, const std::string& url, const DownloadSettings& s) {
    const UrlScheme scheme = SchemeOfUrl(url);
    // Has to come before the login is read, because it clears USER and PASS; a URL that names only
    // a user therefore keeps the scheme's default password.
    ApplySchemeDefaults(r, scheme, s);
    if (scheme == UrlScheme::Other) return false;
    size_t start = 0;
    const size_t at = LoginEnd(url, start);
    if (at == std::string::npos) return false;
    const std::string info = url.substr(start, at - start);
    // The first colon splits, so "joe:a:b" gives the user "joe" and the password "a:b". Without a
    // colon, npos makes substr take the whole text as the user.
    const size_t colon = info.find(':');
    r.USER = info.substr(0, colon);
    if (colon != std::string::npos) r.PASS = info.substr(colon + 1);
    r.REALURLNAME = url.substr(0, start) + url.substr(at + 1);
    if (scheme == UrlScheme::Http) r.HTTPUSEAUTH = 1;
    return true;
}

bool UrlHasLogin(const std::string& url) {
    size_t start = 0;
    return SchemeOfUrl(url) != UrlScheme::Other && LoginEnd(url, start) != std::string::npos;
}

std::string UrlWithoutLogin(const std::string& url) {
    size_t start = 0;
    if (SchemeOfUrl(url) == UrlScheme::Other) return url;
    const size_t at = LoginEnd(url, start);
    return at == std::string::npos ? url : url.substr(0, start) + url.substr(at + 1);
}

}  // namespace qb
