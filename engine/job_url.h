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

// Splits a job URL into protocol, host, port and path. False when the URL is malformed. A scheme
// other than http, https or ftp is not malformed: it yields ProtocolOther and true, with the
// other fields left empty. A URL holding a carriage return or a line feed is refused as
// malformed, since its host and path go verbatim into request and command lines.
bool ParseJobUrl(const std::string& url, JobUrl& out);

}  // namespace qb
