#pragma once
#include <cstdint>
#include <string>

#include "engine/settings.h"

namespace qb {

// What a new job takes from its URL: the transfer defaults of its scheme and a login written
// into the URL. Shared by the job list core and every dialog that makes a job from a URL, so
// that they agree on what is sent where.
struct UrlJobSetup {
    enum Scheme { Http, Ftp, Other };
    Scheme scheme = Other;  // "http..." (http and https) or "ftp..." by the first letters
    // The scheme's defaults from the settings; all zero and empty for another scheme.
    uint32_t maxThreads = 0, pieceSize = 0, part = 0, partSize = 0;
    std::string user, pass;
    // A "user[:password]@" in the URL's authority: the user (and the password when one was
    // written) replace the defaults, and realUrl is the URL without them, its scheme as typed,
    // so an https URL stays https.
    bool hasLogin = false;
    std::string realUrl;
    // True when a login was found on an http or https URL: the user asked for authorization.
    bool httpAuth = false;
};

// The defaults of one scheme, as a new job of that scheme starts with them.
UrlJobSetup SchemeDefaults(UrlJobSetup::Scheme scheme, const DownloadSettings& s);
// The scheme's defaults and the login taken out of `url`. A '@' after the authority (in the
// path) is no login.
UrlJobSetup SetupFromUrl(const std::string& url, const DownloadSettings& s);

}  // namespace qb
