/*
 * Picks the proxy for a job from environment variables and writes it into the job's settings.
 * ProxyForJob finds the variable for the protocol, lets NoProxyMatches veto it and has
 * ParseProxyUrl split the value; ApplyEnvironmentProxy then copies the parts into
 * DownloadSettings. Nothing is cached between calls, so a changed variable shows at the next one.
 * MaskedProxyUrl works on the raw text and therefore also serves values that do not parse.
 */
#include "engine/proxy_environment.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "engine/job_url.h"

namespace qb {
namespace {

// Only ASCII letters change, whatever the locale; other bytes stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    // For an all-blank string substr would throw, with npos as its start.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The first of the names that is set to something.
std::optional<std::pair<std::string, std::string>> FirstSet(const EnvLookup& env, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const char* v = env(n);
        // A value of blanks counts as unset and the search goes on. The text is copied at once,
        // since a pointer from getenv may not outlast a change of the environment.
        if (v && *v && !Trim(v).empty()) return std::make_pair(std::string(n), Trim(v));
    }
    return std::nullopt;
}

// An address of either family as bytes; nullopt for a host name.
std::optional<std::vector<unsigned char>> AddressBytes(const std::string& text) {
    unsigned char buf[16];
    // inet_pton gives 1 only for a complete address, so a short form such as "10.1" counts as a
    // host name. The length of the result, 4 or 16, tells callers the family.
    if (inet_pton(AF_INET, text.c_str(), buf) == 1) return std::vector<unsigned char>(buf, buf + 4);
    if (inet_pton(AF_INET6, text.c_str(), buf) == 1) return std::vector<unsigned char>(buf, buf + 16);
    return std::nullopt;
}

bool PrefixMatches(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, unsigned bits) {
    if (a.size() != b.size() || bits > a.size() * 8) return false;
    for (unsigned i = 0; i < bits; ++i) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (i % 8));
        if ((a[i / 8] & mask) != (b[i / 8] & mask)) return false;
    }
    return true;
}

// A host without brackets, letter case or a trailing dot.
std::string BareHost(std::string h) {
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    while (!h.empty() && h.back() == '.') h.pop_back();
    return Lower(h);
}

// One no_proxy entry split from its port: "[v6]:p", "v4:p" and "name:p" name a port, a bare IPv6
// address (more than one colon) and "[v6]" none. False for a port that is no number from 1 to
// 65535: such an entry matches nothing rather than every port.
bool SplitEntryPort(const std::string& e, std::string& host, std::optional<uint16_t>& port) {
    port.reset();
    size_t colon = std::string::npos;
    if (!e.empty() && e[0] == '[') {
        const size_t close = e.find(']');
        if (close == std::string::npos) {
            host = e;
            return true;
        }
        size_t after = close + 1;
        // A prefix length may stand between bracket and port: "[2001:db8::]/32:443" splits into
        // "[2001:db8::]/32" and 443. Without a later colon `after` becomes npos and the entry has
        // no port.
        if (after < e.size() && e[after] == '/') after = e.find(':', after);
        if (after != std::string::npos && after < e.size() && e[after] == ':') colon = after;
    } else {
        colon = e.find(':');
        if (colon != std::string::npos && e.find(':', colon + 1) != std::string::npos) colon = std::string::npos;
    }
    if (colon == std::string::npos) {
        host = e;
        return true;
    }
    host = e.substr(0, colon);
    const std::string digits = e.substr(colon + 1);
    // With at most five digits, stoul below can neither throw nor overflow.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long n = std::stoul(digits);
    if (n < 1 || n > 65535) return false;
    port = static_cast<uint16_t>(n);
    return true;
}

}  // namespace

const char* ProcessEnv(const char* name) { return std::getenv(name); }

std::optional<ProxyUrl> ParseProxyUrl(const std::string& input) {
    const std::string text = Trim(input);
    ProxyUrl p;
    size_t i = 0;
    const size_t sep = text.find("://");
    if (sep != std::string::npos) {
        p.scheme = Lower(text.substr(0, sep));
        i = sep + 3;
    } else {
        p.scheme = "http";
    }
    const size_t end = text.find_first_of("/?#", i);
    std::string authority = text.substr(i, (end == std::string::npos ? text.size() : end) - i);
    // The last "@" ends the credentials, so an unescaped one in the password survives:
    // "joe:p@ss@proxy" gives the host "proxy".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string info = authority.substr(0, at);
        const size_t colon = info.find(':');
        // Decoding comes after the split, so "%3A" in a user name becomes part of the name and not
        // a separator. Without a colon, npos takes the whole text.
        p.user = PercentDecoded(info.substr(0, colon));
        if (colon != std::string::npos) {
            p.pass = PercentDecoded(info.substr(colon + 1));
            p.hasPassword = true;
        }
        authority = authority.substr(at + 1);
    }
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        p.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            portText = authority.substr(close + 2);
        }
        if (!IsIpv6Literal(p.host)) return std::nullopt;
    } else {
        // An IPv6 address without brackets is turned down further on: "::1" leaves an empty host,
        // and "fe80::1" the port text ":1", which is no number.
        const size_t colon = authority.find(':');
        p.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (p.host.empty() || p.host.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    // An empty port text, as in "proxy:", keeps the default port.
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        const long port = std::strtol(portText.c_str(), nullptr, 10);
        if (port < 1 || port > 65535) return std::nullopt;
        p.port = static_cast<uint16_t>(port);
    }
    return p;
}

std::string MaskedProxyUrl(const std::string& text) {
    const size_t sep = text.find("://");
    const size_t start = sep == std::string::npos ? 0 : sep + 3;
    const size_t end = std::min(text.find_first_of("/?#", start), text.size());
    const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return text;
    const size_t colon = text.find(':', start);
    // A first colon behind the "@" belongs to the port: there is no password to hide.
    if (colon == std::string::npos || colon > at) return text;
    return text.substr(0, colon + 1) + "***" + text.substr(at);
}

bool NoProxyMatches(const std::string& noProxy, const std::string& hostText, uint16_t port) {
    const std::string host = BareHost(hostText);
    if (host.empty()) return false;
    // Decides how the entries are read: an address is compared by its bytes, so different
    // spellings of one IPv6 address match, and a name by its text.
    const auto hostAddress = AddressBytes(host);
    size_t i = 0;
    while (i < noProxy.size()) {
        const size_t end = std::min(noProxy.find_first_of(", \t", i), noProxy.size());
        std::string entry = noProxy.substr(i, end - i);
        i = end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        std::string bare;
        std::optional<uint16_t> entryPort;
        if (!SplitEntryPort(entry, bare, entryPort) || (entryPort && *entryPort != port)) continue;
        entry = bare;
        if (hostAddress) {
            std::string address = entry;
            std::optional<unsigned> bits;
            const size_t slash = entry.find('/');
            if (slash != std::string::npos) {
                address = entry.substr(0, slash);
                const std::string b = entry.substr(slash + 1);
                // A malformed length drops the entry. One too long for the family, such as "/33"
                // on IPv4, passes here and is turned down by PrefixMatches.
                if (b.empty() || b.size() > 3 || b.find_first_not_of("0123456789") != std::string::npos) continue;
                bits = static_cast<unsigned>(std::stoul(b));
            }
            const auto entryAddress = AddressBytes(BareHost(address));
            if (!entryAddress || entryAddress->size() != hostAddress->size()) continue;
            if (PrefixMatches(*hostAddress, *entryAddress, bits.value_or(static_cast<unsigned>(hostAddress->size() * 8)))) return true;
            continue;
        }
        while (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
        entry = BareHost(entry);
        if (entry.empty()) continue;
        if (host == entry) return true;
        if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
            host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

std::optional<EnvironmentProxy> ProxyForJob(int protocol, const std::string& host, uint16_t port, const EnvLookup& env) {
    std::optional<std::pair<std::string, std::string>> set;
    // HTTP_PROXY is left alone: a CGI program's environment gets HTTP_* from the request's own
    // headers, so a client's "Proxy:" line would choose where this process sends its requests.
    if (protocol == ProtocolHttp) set = FirstSet(env, {"http_proxy"});
    else if (protocol == ProtocolHttps) set = FirstSet(env, {"https_proxy", "HTTPS_PROXY"});
    else if (protocol == ProtocolFtp) set = FirstSet(env, {"ftp_proxy", "FTP_PROXY"});
    else return std::nullopt;
    if (!set) set = FirstSet(env, {"all_proxy", "ALL_PROXY"});
    if (!set) return std::nullopt;
    // The lists are not merged: a no_proxy that is set hides NO_PROXY.
    if (auto no = FirstSet(env, {"no_proxy", "NO_PROXY"}); no && NoProxyMatches(no->second, host, port)) return std::nullopt;
    EnvironmentProxy p;
    p.variable = set->first;
    p.text = set->second;
    // A value that does not parse still gives a result, with an empty url, so the caller can tell
    // it from having no proxy and name the variable.
    p.url = ParseProxyUrl(set->second);
    return p;
}

void ApplyEnvironmentProxy(DownloadSettings& s, const EnvironmentProxy& proxy, int protocol) {
    // Supported also ensures that url holds a value, which the lines below dereference. Once PROXY
    // is 1, UsesEnvironmentProxy is false, so a second call on the same settings changes nothing.
    if (!UsesEnvironmentProxy(s) || !proxy.Supported()) return;
    s.PROXY = 1;
    s.HTTPADDRESS = proxy.url->host;
    s.HTTPPORT = proxy.url->port;
    // The user name decides: a password alone leaves authentication off.
    s.HTTPAUTH = proxy.url->user.empty() ? 0 : 1;
    s.HTTPUSER = proxy.url->user;
    s.HTTPPASS = proxy.url->pass;
    s.HTTPNO = protocol == ProtocolHttp ? 1 : 0;
    s.FTPNO = 0;
}

std::vector<std::string> EnvironmentProxyVariables(const EnvLookup& env) {
    std::vector<std::string> out;
    // These are the names ProxyForJob looks up; one added there belongs here too.
    for (const char* n : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        const char* v = env(n);
        if (v && *v) out.push_back(std::string(n) + "=" + MaskedProxyUrl(v));
    }
    return out;
}

}  // namespace qb
