#include "engine/url_credentials.h"

#include <strings.h>

namespace qb {
namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

}  // namespace

UrlJobSetup SchemeDefaults(UrlJobSetup::Scheme scheme, const DownloadSettings& s) {
    UrlJobSetup out;
    out.scheme = scheme;
    if (scheme == UrlJobSetup::Http) {
        out.maxThreads = s.THREADNUM;
        out.pieceSize = s.THREADSIZE;
        out.user = s.HTTPFILEUSER;
        out.pass = s.HTTPFILEPASS;
        out.part = s.HTTPPART;
        out.partSize = s.HTTPPARTSIZE;
    } else if (scheme == UrlJobSetup::Ftp) {
        out.maxThreads = s.THREADNUMFTP;
        out.pieceSize = s.THREADSIZEFTP;
        out.user = s.FTPFILEUSER;
        out.pass = s.FTPFILEPASS;
        out.part = s.FTPPART;
        out.partSize = s.FTPPARTSIZE;
    }
    return out;
}

UrlJobSetup SetupFromUrl(const std::string& url, const DownloadSettings& s) {
    UrlJobSetup::Scheme scheme = UrlJobSetup::Other;
    if (StartsWithNoCase(url, "http", 4)) scheme = UrlJobSetup::Http;
    else if (StartsWithNoCase(url, "ftp", 3)) scheme = UrlJobSetup::Ftp;
    UrlJobSetup out = SchemeDefaults(scheme, s);
    if (scheme == UrlJobSetup::Other) return out;

    const size_t sep = url.find("://");
    if (sep == std::string::npos) return out;
    const size_t start = sep + 3;
    size_t end = url.find('/', start);
    if (end == std::string::npos) end = url.size();
    const size_t at = end == start ? std::string::npos : url.rfind('@', end - 1);
    if (at == std::string::npos || at < start) return out;
    const std::string info = url.substr(start, at - start);
    const size_t colon = info.find(':');
    out.user = info.substr(0, colon);
    if (colon != std::string::npos) out.pass = info.substr(colon + 1);
    out.hasLogin = true;
    out.realUrl = url.substr(0, start) + url.substr(at + 1);
    out.httpAuth = scheme == UrlJobSetup::Http;
    return out;
}

}  // namespace qb
