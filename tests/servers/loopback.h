#pragma once
// Loopback ports and a raw client for checking what a test server really sends.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qb::test {

// A TCP port on 127.0.0.1 that was free a moment ago (the kernel's pick), or 0.
int FreeLoopbackPort();

// True when something accepts connections on 127.0.0.1:port ([::1]:port with ipv6).
bool PortAccepts(int port, bool ipv6 = false);

// Polls the port until it accepts, `keepWaiting` turns false, or `timeout` passes.
bool WaitForPort(int port, std::chrono::milliseconds timeout,
                 const std::function<bool()>& keepWaiting = {});

// Connects to 127.0.0.1:port ([::1]:port with ipv6), sends `request` and collects everything
// until the peer closes, no byte arrives for `idle`, or `maxBytes` have arrived. Empty when the
// connect fails.
std::string LoopbackExchange(int port, const std::string& request,
                             std::chrono::milliseconds idle = std::chrono::seconds(5),
                             size_t maxBytes = size_t(1) << 30, bool ipv6 = false);

// An HTTP answer taken apart: the status line, the header lines and what followed them.
struct HttpReply {
    bool complete = false;  // the header block ended with an empty line
    int status = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // as sent: still chunk-coded when the answer was chunked

    bool has(const std::string& name) const;
    // The last header of that name (compared without regard to case), or "".
    std::string header(const std::string& name) const;
};
HttpReply ParseHttpReply(const std::string& raw);

// Decodes a chunk-coded body; false when the coding is broken or the last chunk is missing.
bool DecodeChunked(const std::string& coded, std::string* out);

// The Base64 form used in Basic authorization.
std::string Base64(const std::string& in);

}  // namespace qb::test
