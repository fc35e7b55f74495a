#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The texts of an HTTP exchange, built and read without I/O: the request the workers send, the
// CONNECT request of a proxy tunnel, and the lines they read back.

namespace qb {

// RFC 2045 alphabet, '=' padding, no line breaks.
std::string Base64Encode(const std::string& data);

struct HttpRequestParams {
    std::string method = "GET";
    std::string host;  // the job's host; an IPv6 address without brackets
    uint16_t port = 80;
    // The scheme: Host names the port only when it is not the scheme's own (80, or 443 for https).
    bool https = false;
    std::string path;
    std::string agent;
    // The job's own request data: a Referer and a Cookie line when not empty, then further
    // "Name: value" lines as they stand.
    std::string referer, cookie;
    std::vector<std::string> extraHeaders;
    // The job's own credentials (HTTPUSEAUTH, USER, PASS).
    bool useAuth = false;
    std::string user, pass;
    // Proxy in Get mode (PROXY on, HTTPNO 1): the request line names the whole URL; with
    // proxyAuth (HTTPAUTH) the proxy's credentials follow (HTTPUSER, HTTPPASS).
    bool proxyGetMode = false;
    bool proxyAuth = false;
    std::string proxyUser, proxyPass;
    // A piece's bytes, both inclusive.
    bool hasRange = false;
    uint64_t rangeFirst = 0, rangeLast = 0;
    // The range runs from rangeFirst to the end of the file, whatever its size.
    bool rangeToEnd = false;
    // The connection line of a direct or tunnelled request: the classic "Connect: Close", or
    // HTTP/1.1's own Connection header asking to keep the connection or to close it.
    enum class Persistence { Classic, KeepAlive, Close } persistence = Persistence::Classic;
};

// The request target of a URL's path: without the fragment, which stays with the client (RFC
// 9110 7.1), and with every byte that may not stand in a target percent-encoded (controls,
// blanks, non-ASCII and the characters RFC 3986 leaves out); escapes already there stay as
// they are.
std::string RequestTarget(const std::string& path);

// The whole request, blank line included. Carriage returns and line feeds are dropped from the
// host, path, agent, referer, cookie, extra headers and method, so that no field can add a line
// of its own; an extra line without a colon is left out. One Authorization line at most: an
// extra one (the last, when several) in place of the job's login; likewise Proxy-Authorization
// in place of the proxy's login, sent only in Get mode.
std::string BuildHttpRequest(const HttpRequestParams& p);

// The request that opens a proxy tunnel to host:port (an IPv6 host in brackets), with the proxy's credentials when `auth`.
std::string BuildConnectRequest(const std::string& host, uint16_t port, bool auth,
                                const std::string& user, const std::string& pass);

// The byte range of the piece of blocks [current, last] of a file of `length` bytes in
// `blockCount` blocks of 1024: the last block ends at the file's end.
void PieceByteRange(uint64_t current, uint64_t last, uint64_t blockCount, uint64_t length,
                    uint64_t& firstByte, uint64_t& lastByte);

// A status line read as a word and then a decimal code ("HTTP/1.1 206 Partial Content").
bool ParseStatusLine(const std::string& line, long& code);

// The first two blank-separated words of a header line: "Content-length:" and "1234". False
// when the line holds no word; a missing second word leaves `value` empty.
bool ParseHeaderLine(const std::string& line, std::string& name, std::string& value);

// A decimal number as "%ld" reads it: blanks, an optional sign, digits; what follows is ignored.
bool ParseDecimal(const std::string& text, int64_t& value);

// A header line as HTTP frames it: the name up to the colon (no blanks in it), the value with
// the blanks around it and the line end removed. False for a line that is no header field.
bool SplitHeaderField(const std::string& line, std::string& name, std::string& value);

// A Content-Length value: decimal digits only, within 64 bits. A sign, a blank inside, a list or
// an overflow is no length.
bool ParseContentLength(const std::string& value, int64_t& length);

// "bytes first-last/total", every number present; nullopt for anything else ("*" totals,
// first > last, last beyond the total).
struct ContentRange { int64_t first = 0, last = 0, total = 0; };
std::optional<ContentRange> ParseContentRange(const std::string& value);

// The size line of a chunk, hexadecimal ("1a2b", "1A2B; ext"). False without a hex digit, for
// a negative size and for one too large for 64 bits.
bool ParseChunkSize(const std::string& line, uint64_t& size);

// The URL a Location value points at, resolved against the job's URL as RFC 3986 says (dot
// segments removed).
std::string RedirectTarget(const std::string& jobUrl, const std::string& location);

// A Last-Modified line ("Last-Modified: Mon, 15 Jun 1998 12:34:56 GMT"), header name included,
// as a UTC time. False when the line does not hold a valid date.
bool ParseLastModified(const std::string& line, time_t& out);

}  // namespace qb
