#include "engine/job_redirect.h"

#include <strings.h>

#include "engine/file_placement.h"
#include "engine/job_name.h"
#include "engine/job_request.h"
#include "engine/job_url.h"
#include "engine/url_credentials.h"

namespace qb {
namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : NormalizeLocalPath(path.substr(0, slash + 1));
}

// RFC 3986 reg-name: unreserved, percent escapes and sub-delims; no blank, no control, no '@'.
bool IsRegName(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && std::string_view("-._~%!$&'()*+,;=").find(static_cast<char>(c)) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

bool IsRedirectTarget(const std::string& url) {
    if (!IsJobName(url)) return false;
    JobUrl parts;
    if (!ParseJobUrl(UrlWithoutLogin(url), parts) || parts.protocol == ProtocolOther) return false;
    return IsIpv6Literal(parts.host) || IsRegName(parts.host);
}

void InheritRedirectOptions(JobRecord& successor, const JobRecord& moved) {
    successor.COMMENT = moved.URLNAME;
    successor.REDIRECTS = moved.REDIRECTS + 1;
    successor.AGENT = moved.AGENT;
    successor.MAXNUM = moved.MAXNUM;
    successor.THREADSIZE = moved.THREADSIZE;
    successor.PART = moved.PART;
    successor.PARTSIZE = moved.PARTSIZE;
    successor.MFILETIME = moved.MFILETIME;
    successor.LOG = moved.LOG;
    successor.PASV = moved.PASV;
    successor.USELIST = moved.USELIST;
    successor.LIMITRATE = moved.LIMITRATE;
    successor.CHECKSUM = moved.CHECKSUM;
    successor.GIVENFILE = moved.GIVENFILE;
    successor.RETRY = moved.RETRY;
    successor.MAXREDIRECT = moved.MAXREDIRECT;
    // A login written into the new URL is the new URL's own (REALURLNAME is set only then).
    const bool ownLogin = !successor.REALURLNAME.empty() && successor.REALURLNAME != successor.URLNAME;
    if (!ownLogin && SameOrigin(moved.RequestUrl(), successor.RequestUrl())) {
        successor.USER = moved.USER;
        successor.PASS = moved.PASS;
        successor.HTTPUSEAUTH = moved.HTTPUSEAUTH;
    }
    // What the moved job sent goes along, less the cookies and Authorization another origin is
    // not to see; the referer, the user agent and the other headers stay.
    JobRequest carried = RequestOfRecord(moved);
    DropCredentialsOnOtherOrigin(carried, moved.RequestUrl(), successor.RequestUrl());
    ApplyRequest(successor, carried);
}

std::optional<std::string> RedirectLocalFile(const JobRecord& moved, const std::string& newUrl,
                                             const DownloadSettings& s) {
    if (moved.LOCALFILE.empty()) return std::nullopt;
    if (moved.GIVENFILE) return moved.LOCALFILE;
    const std::string folder = FolderOf(moved.LOCALFILE);
    const auto byRule = ProposeLocalPath(moved.URLNAME, s.PATH, s.SURFIX, s.FOLDER);
    if (byRule && FolderOf(*byRule) == folder) return std::nullopt;
    return ProposeLocalPath(newUrl, s.PATH, s.SURFIX, s.FOLDER, folder);
}

}  // namespace qb
