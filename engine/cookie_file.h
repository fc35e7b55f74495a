#pragma once
#include <cstdint>
#include <string>

namespace qb {

// The cookies of a Netscape cookies.txt file (what browsers' export add-ons, curl -c and wget
// --save-cookies write) that a browser would send to `url` at the time `now`: one line per
// cookie, seven fields separated by tabs (domain, subdomains TRUE/FALSE, path, secure TRUE/FALSE,
// expiry in seconds since 1970 with 0 for a session cookie, name, value). Lines starting with
// '#' are comments, except "#HttpOnly_" in front of a domain, which marks an HttpOnly cookie.
// The result is a Cookie header's value ("a=b; c=d"), longer paths first as RFC 6265 orders
// them; empty when none matches. Malformed lines are passed by. A login in the URL's authority
// ("http://user:pw@host/f") is no part of its host.
std::string CookiesForUrl(const std::string& fileText, const std::string& url, int64_t now);

}  // namespace qb
