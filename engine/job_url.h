#pragma once
#include <cstdint>
#include <string>

namespace qb {

enum UrlProtocol : int {
    ProtocolHttp = 0,
    ProtocolFtp = 1,
    ProtocolOther = 2,
    ProtocolHttps = 3,
};

// The parts of a job's URL the workers connect with.
struct JobUrl {
    int protocol = ProtocolOther;
    uint16_t port = 0;
    std::string host;
    std::string path;
    // The URL ended right after the host; the path was taken as "/". A job without a local
    // file then names it "noname.html".
    bool pathWasEmpty = false;
};

// True for an IPv6 address without brackets ("::1"), the form JobUrl::host holds it in.
bool IsIpv6Literal(const std::string& host);
// The host as a URL, a Host field or a CONNECT line write it: an IPv6 address in brackets.
std::string UrlHost(const std::string& host);

// Splits a job URL into protocol, host, port and path. False when the URL is malformed. A scheme
// other than http, https or ftp is not malformed: it yields ProtocolOther and true, with the
// other fields left empty. An IPv6 host in brackets ("http://[::1]:8080/f") yields the address
// without them. A URL holding a carriage return or a line feed is refused as
// malformed, since its host and path go verbatim into request and command lines.
bool ParseJobUrl(const std::string& url, JobUrl& out);

// A URL's part with "%XX" turned into its byte; a '%' not followed by two hex digits stays as it
// is. What the bytes may then hold (line breaks, a NUL, '/') is the caller's to judge.
std::string PercentDecoded(const std::string& s);

}  // namespace qb
