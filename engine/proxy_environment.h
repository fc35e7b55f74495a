#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings.h"

namespace qb {

// Reads one environment variable; null when it is not set. The process's own by default.
using EnvLookup = std::function<const char*(const char*)>;
const char* ProcessEnv(const char* name);

// A proxy URL as the environment gives it: "[scheme://][user[:password]@]host[:port][/]". Without
// a scheme it is http; without a port 1080, as curl takes it.
struct ProxyUrl {
    std::string scheme;  // lower case
    std::string host;    // an IPv6 address without brackets
    uint16_t port = 1080;
    std::string user, pass;  // percent-decoded
    bool hasPassword = false;
};
std::optional<ProxyUrl> ParseProxyUrl(const std::string& text);

// The proxy URL with its password replaced by "***", for every place that shows or logs one.
std::string MaskedProxyUrl(const std::string& text);

// no_proxy as curl reads it: entries separated by commas or blanks; "*" matches every host; a
// host name matches itself and every name below it (a leading dot changes nothing); an IP address
// matches itself, and an address with "/bits" a range. An entry with a port ("host:8080",
// ".example.com:443", "[::1]:8080") matches only a job on that port, one without a port every
// port. A trailing dot and letter case are ignored. Host names are not resolved: a name never
// matches an address entry.
bool NoProxyMatches(const std::string& noProxy, const std::string& host, uint16_t port);

// The environment's proxy for a job on host:port: the variable of its scheme (http_proxy,
// https_proxy or ftp_proxy), else all_proxy, lower case before upper case, empty values as unset;
// none when no_proxy (or NO_PROXY) names the host. Plain http reads http_proxy only, never
// HTTP_PROXY, which a CGI-style environment fills from a request's "Proxy:" header.
struct EnvironmentProxy {
    std::string variable;  // the one that named it, e.g. "https_proxy"
    std::string text;      // its value, as set (never shown without MaskedProxyUrl)
    std::optional<ProxyUrl> url;  // empty when the value does not read as a proxy URL
    // The engine speaks to an HTTP proxy only (Get mode for http, CONNECT for https and ftp).
    bool Supported() const { return url && url->scheme == "http"; }
};
// `protocol` is a JobUrl protocol (ProtocolHttp, ProtocolHttps, ProtocolFtp).
std::optional<EnvironmentProxy> ProxyForJob(int protocol, const std::string& host, uint16_t port,
                                            const EnvLookup& env = ProcessEnv);

// True when the settings leave the choice to the environment (PROXY 0, ENVPROXY 1).
inline bool UsesEnvironmentProxy(const DownloadSettings& s) { return !s.PROXY && s.ENVPROXY; }

// Puts the environment's proxy into the proxy fields the connection set-up reads, for one job's
// run: PROXY on, the HTTP proxy's address, port and credentials, Get mode for http and the tunnel
// for https and ftp. Nothing changes unless UsesEnvironmentProxy and a supported proxy applies.
void ApplyEnvironmentProxy(DownloadSettings& s, const EnvironmentProxy& proxy, int protocol);

// The proxy variables that are set and read, as "name=value" with passwords masked, for `show`
// and the Proxy page (HTTP_PROXY, which is never read, is not among them); empty when none is.
std::vector<std::string> EnvironmentProxyVariables(const EnvLookup& env = ProcessEnv);

}  // namespace qb
