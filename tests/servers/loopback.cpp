/*
 * Helpers for tests that talk to servers on this machine: finding and awaiting ports, exchanging
 * raw bytes, and taking HTTP replies apart. Connections go to the loopback address only, over IPv4
 * or IPv6, and each function closes the socket it opens. LoopbackExchange returns plain bytes that
 * ParseHttpReply can split, and a chunked body from that can go through DecodeChunked. Nothing is
 * shared between calls.
 */
#include "servers/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <strings.h>
#include <thread>

namespace qb::test {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int ConnectLoopback(int port, bool ipv6) {
    int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = Loopback(port);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(static_cast<uint16_t>(port));
    a6.sin6_addr = in6addr_loopback;
    const int r = ipv6 ? ::connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                       : ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Binds to port 0, which makes the kernel choose a free port, and reads the number back with
// getsockname. The socket is closed again so that a server can bind that port. Returns 0 on
// failure.
int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool PortAccepts(int port, bool ipv6) {
    int fd = ConnectLoopback(port, ipv6);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Tries at least once, even with a zero timeout. `keepWaiting` may be empty; otherwise it is asked
// after each failed attempt and can end the wait early, for instance when the server has died.
bool WaitForPort(int port, std::chrono::milliseconds timeout,
                 const std::function<bool()>& keepWaiting) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (PortAccepts(port)) return true;
        if (keepWaiting && !keepWaiting()) return false;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Sends the request and collects what comes back until the peer closes, nothing arrives for
// `idle`, or `maxBytes` are read. `idle` limits each wait, not the whole exchange. A failed
// connection also gives an empty string.
std::string LoopbackExchange(int port, const std::string& request, std::chrono::milliseconds idle,
                             size_t maxBytes, bool ipv6) {
    int fd = ConnectLoopback(port, ipv6);
    if (fd < 0) return {};
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A failed send does not end the exchange: the server may have answered before reading the
        // whole request, and that answer is still read below.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string out;
    char buf[65536];
    while (out.size() < maxBytes) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(idle.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        // The cap is exact: with maxBytes 70000 and 65536 bytes collected, this asks for at most
        // 4464.
        ssize_t n = ::recv(fd, buf, std::min(sizeof buf, maxBytes - out.size()), 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool HttpReply::has(const std::string& name) const {
    for (const auto& h : headers)
        if (::strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
    return false;
}

// Names compare without regard to case and the last of several equal headers wins. A missing
// header and an empty one both give "", so use has() to tell them apart.
std::string HttpReply::header(const std::string& name) const {
    std::string value;
    for (const auto& h : headers)
        if (::strcasecmp(h.first.c_str(), name.c_str()) == 0) value = h.second;
    return value;
}

HttpReply ParseHttpReply(const std::string& raw) {
    HttpReply reply;
    size_t pos = 0;
    bool first = true;
    while (true) {
        size_t eol = raw.find('\n', pos);
        // Without the blank line after the headers, the reply goes back with what was parsed so
        // far and `complete` not set here.
        if (eol == std::string::npos) return reply;
        std::string line = raw.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = eol + 1;
        if (first) {
            reply.statusLine = line;
            auto sp = line.find(' ');
            // For "HTTP/1.1 404 Not Found" atoi starts after the first space and stops at the
            // next, giving 404.
            if (sp != std::string::npos) reply.status = std::atoi(line.c_str() + sp + 1);
            first = false;
            continue;
        }
        if (line.empty()) break;
        auto colon = line.find(':');
        // A line without a colon becomes a name with an empty value.
        std::string name = line.substr(0, colon);
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        reply.headers.emplace_back(name, value);
    }
    // `complete` means that the header block ended; the body is whatever followed, with no check
    // of its length and any chunking still in place.
    reply.complete = true;
    reply.body = raw.substr(pos);
    return reply;
}

// Appends the decoded data to `out` without clearing it. For "4\r\nWiki\r\n0\r\n\r\n" it reads
// size 4, appends "Wiki", moves to position 9, reads size 0 and returns true. Truncated input
// returns false, with the chunks before the break already appended.
bool DecodeChunked(const std::string& coded, std::string* out) {
    size_t pos = 0;
    while (true) {
        size_t eol = coded.find("\r\n", pos);
        if (eol == std::string::npos) return false;
        char* end = nullptr;
        std::string sizeText = coded.substr(pos, eol - pos);
        // Sizes are hexadecimal, and parsing stops at the first other character, so an extension
        // after ';' is ignored.
        unsigned long long n = std::strtoull(sizeText.c_str(), &end, 16);
        if (end == sizeText.c_str()) return false;
        pos = eol + 2;
        if (n == 0) return true;
        if (coded.size() < pos + n + 2 || coded.compare(pos + n, 2, "\r\n") != 0) return false;
        out->append(coded, pos, n);
        pos += n + 2;
    }
}

std::string Base64(const std::string& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes make four characters of six bits each: "Man" is 0x4D616E, whose top six bits are
    // 19, 'T', and the whole gives "TWFu".
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    // One byte left over gives two characters and "==", so "M" becomes "TQ=="; two give three
    // characters and one '='.
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += '=';
    }
    return out;
}

}  // namespace qb::test
