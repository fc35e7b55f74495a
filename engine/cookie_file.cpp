// The cookies.txt matcher: domain, subdomain flag, path, secure flag and expiry, as RFC 6265
// matches a stored cookie to a request.
#include "engine/cookie_file.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/job_url.h"
#include "engine/url_credentials.h"

namespace qb {
namespace {

// Empty fields are kept, so a line that ends in a tab still has its last field and a cookie with
// an empty value counts seven.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return out;
        at = tab + 1;
    }
}

bool IsTrue(const std::string& s) { return strcasecmp(s.c_str(), "TRUE") == 0; }

// Changes ASCII letters only, whatever the process locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// `host` must come in lower case already; only the domain is lowered here. A leading dot turns
// subdomain matching on, whatever the flag says.
bool DomainMatches(const std::string& host, std::string domain, bool subdomains) {
    if (!domain.empty() && domain[0] == '.') {
        domain.erase(0, 1);
        subdomains = true;
    }
    domain = Lower(domain);
    if (domain.empty()) return false;
    if (host == domain) return true;
    // A cookie of example.com reaches www.example.com, never badexample.com; an address has no
    // subdomains.
    return subdomains && !IsIpv6Literal(host) && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// A cookie path "/doc" covers "/doc" and "/doc/a" but not "/docs".
bool PathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (cookiePath.empty() || cookiePath == "/") return true;
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    // The prefix matched, so the request path is at least as long; equal sizes are ruled out
    // first, before the character after the prefix is read.
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

}  // namespace

std::string CookiesForUrl(const std::string& fileText, const std::string& url, int64_t now) {
    // The login of http://user:pw@host/ is the job's credentials, not part of the host the
    // cookies are matched against.
    JobUrl u;
    if (!ParseJobUrl(UrlWithoutLogin(url), u) || (u.protocol != ProtocolHttp && u.protocol != ProtocolHttps)) return {};
    const std::string host = Lower(u.host);
    // The path without query or fragment: "/a/b?x=1" is matched as "/a/b", and "?x=1" alone as
    // "/".
    const std::string path = u.path.empty() || u.path[0] == '?' || u.path[0] == '#'
                                 ? std::string(1, '/')
                                 : u.path.substr(0, u.path.find_first_of("?#"));
    struct Match {
        size_t pathLength;
        size_t order;
        std::string pair;
    };
    std::vector<Match> matches;
    size_t at = 0;
    while (at < fileText.size()) {
        size_t nl = fileText.find('\n', at);
        // A last line without a line feed ends with the text, and `at` then moves past the end and
        // stops the loop.
        if (nl == std::string::npos) nl = fileText.size();
        std::string line = fileText.substr(at, nl - at);
        at = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        static const std::string kHttpOnly = "#HttpOnly_";
        // Tested before the comment rule, which would otherwise drop these lines for their "#".
        if (line.compare(0, kHttpOnly.size(), kHttpOnly) == 0) line.erase(0, kHttpOnly.size());
        else if (line.empty() || line[0] == '#') continue;
        const auto f = SplitTabs(line);
        // A tab inside a value makes eight fields, so that line is passed by.
        if (f.size() != 7 || f[5].empty()) continue;
        if (!DomainMatches(host, f[0], IsTrue(f[1]))) continue;
        if (!PathMatches(path, f[2])) continue;
        if (IsTrue(f[3]) && u.protocol != ProtocolHttps) continue;
        char* end = nullptr;
        const long long expiry = std::strtoll(f[4].c_str(), &end, 10);
        // The whole field must be a number: "12x" stops at the x. Empty text would read as 0 and
        // pass for a session cookie, so it is tested separately.
        if (f[4].empty() || *end != '\0') continue;
        // A cookie that expires exactly at `now` is already out.
        if (expiry != 0 && expiry <= now) continue;
        // A value that would break the header apart is no cookie to send.
        const std::string pair = f[5] + "=" + f[6];
        // The zero byte needs its own search, since the character set given as a C string ends at
        // its first one.
        if (pair.find_first_of(";\r\n", 0) != std::string::npos || pair.find('\0') != std::string::npos) continue;
        matches.push_back({f[2].size(), matches.size(), pair});
    }
    // Stable, so cookies with paths of equal length keep the file's order: "/a/b" goes before
    // "/a", and two of "/a" stay as listed.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.pathLength > b.pathLength; });
    std::string out;
    for (const auto& m : matches) {
        if (!out.empty()) out += "; ";
        out += m.pair;
    }
    return out;
}

}  // namespace qb
