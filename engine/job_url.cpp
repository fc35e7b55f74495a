/*
 * Splits a job's URL into protocol, host, port and path, and offers the host and escape helpers
 * that go with it. ParseJobUrl picks the scheme and its default port, then finds where the host
 * ends, and what stands there decides whether a port, a path or nothing follows. IPv6 hosts are
 * held without brackets, and UrlHost puts them back for text. The functions share no state.
 */
#include "engine/job_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

namespace qb {
namespace {

// `n` must be the length of `prefix`; a shorter `s` is refused before the comparison.
bool StartsWithNoCase(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

}  // namespace

bool IsIpv6Literal(const std::string& host) {
    in6_addr a{};
    return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

std::string UrlHost(const std::string& host) {
    return IsIpv6Literal(host) ? "[" + host + "]" : host;
}

bool ParseJobUrl(const std::string& url, JobUrl& out) {
    out = JobUrl{};
    size_t schemeLength = 0;
    // "https" before "http": otherwise its 's' would stand where the colon must.
    if (StartsWithNoCase(url, "ftp", 3)) {
        out.protocol = ProtocolFtp;
        out.port = 21;
        schemeLength = 3;
    } else if (StartsWithNoCase(url, "https", 5)) {
        out.protocol = ProtocolHttps;
        out.port = 443;
        schemeLength = 5;
    } else if (StartsWithNoCase(url, "http", 4)) {
        out.protocol = ProtocolHttp;
        out.port = 80;
        schemeLength = 4;
    } else {
        out.protocol = ProtocolOther;
        return true;
    }
    if (url.find_first_of("\r\n") != std::string::npos) return false;
    if (url.compare(schemeLength, 3, "://") != 0) return false;

    const size_t hostStart = schemeLength + 3;
    size_t hostEnd;
    if (url.compare(hostStart, 1, "[") == 0) {
        // An IPv6 address in brackets (RFC 3986): its colons are no port separator. The host is
        // kept without the brackets, as the socket takes it; the request texts put them back.
        const size_t close = url.find(']', hostStart);
        if (close == std::string::npos) return false;
        out.host = url.substr(hostStart + 1, close - hostStart - 1);
        if (!IsIpv6Literal(out.host)) return false;
        hostEnd = close + 1 < url.size() ? close + 1 : std::string::npos;
        if (hostEnd != std::string::npos && url[hostEnd] != '/' && url[hostEnd] != ':') return false;
    } else {
        hostEnd = url.find_first_of("/:", hostStart);
        out.host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
        if (out.host.empty()) return false;
    }

    if (hostEnd == std::string::npos) {
        out.path.assign(1, '/');
        out.pathWasEmpty = true;
        return true;
    }
    if (url[hostEnd] == '/') {
        out.path = url.substr(hostEnd);
        return true;
    }
    // ':' then the port: only digits, up to a '/' that must follow.
    const size_t portStart = hostEnd + 1;
    const size_t slash = url.find('/', portStart);
    if (slash == std::string::npos || slash == portStart) return false;
    uint32_t port = 0;
    for (size_t i = portStart; i < slash; ++i) {
        const char c = url[i];
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<uint32_t>(c - '0');
        // Checked after each digit, so `port` never exceeds 655359 and cannot overflow, however
        // long the digits run; the cast below loses nothing.
        if (port > 65535) return false;
    }
    out.port = static_cast<uint16_t>(port);
    out.path = url.substr(slash);
    return true;
}

// Decodes in one pass and leaves an incomplete or non-hex escape as it stands: "%41%zz" gives
// "A%zz", and "%2541" gives "%41", not "A".
std::string PercentDecoded(const std::string& s) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace qb
