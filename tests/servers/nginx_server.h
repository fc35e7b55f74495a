#pragma once
// A real nginx on a free loopback port serving a folder the test fills, with one location per
// way of sending a file that the client must cope with:
//   /files/     static files with byte ranges (Accept-Ranges: bytes, Last-Modified)
//   /noranges/  the same files, a Range request answered 200 with the whole file
//   /chunked/   Transfer-Encoding: chunked, no Content-Length
//   /nolength/  neither Content-Length nor chunked; the connection closes at the end
//   /auth/      Basic authorization with authUser/authPass, 401 otherwise
//   /moved/N    302 to http://127.0.0.1:<port>/files/N
//   /relmoved/N 301 with the relative Location N
//   /slow/      the files at rateLimitBytesPerSec (unlimited when 0)
// With tlsCert/tlsKey set a second port serves the same locations over TLS. It listens on
// 127.0.0.1, on [::1], or on both, as asked.
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "servers/child_process.h"

namespace qb::test {

struct NginxOptions {
    std::string root{};  // empty: <sandbox>/www, created
    std::string authUser = "user", authPass = "secret";
    std::string tlsCert{}, tlsKey{};
    int rateLimitBytesPerSec = 0;
    bool ipv4 = true, ipv6 = false;  // listen on 127.0.0.1, on [::1]
    // /page/ sets this cookie (name=value) on what it serves; /session/ answers 403 unless that
    // cookie and a Referer naming a /page/ come with the request.
    std::string sessionCookie = "qbsession=c00k1e-5e55i0n";
    // When set, /away/X answers 302 to http://127.0.0.1:awayPort/files/X.
    int awayPort = 0;
    // When set, /linked/ serves the files with these add_header arguments ("Link '<...>; rel=duplicate'").
    std::vector<std::string> linkedHeaders{};
};

class NginxServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";

    // Null on failure (see QB_REQUIRE_SERVER).
    static std::unique_ptr<NginxServer> Start(const Sandbox& sandbox, NginxOptions options = {});
    ~NginxServer();

    int port() const { return port_; }
    int tlsPort() const { return tlsPort_; }
    const std::string& root() const { return options_.root; }
    // "http://127.0.0.1:<port>" + path ("http://[::1]:<port>" when it listens on [::1] only);
    // path begins with '/'.
    std::string url(const std::string& path) const;
    std::string tlsUrl(const std::string& path) const;
    // The server's error log, for a failing test's message.
    std::string errorLog() const;
    // One line per request: the request line, then cookie="...", referer="..." and agent="...",
    // then conn=N (the connection's serial number), host=H, user=U (a Basic login's, "-") and
    // sent=B (the body bytes sent).
    std::string accessLog() const;

private:
    NginxServer() = default;
    bool Launch(std::string* error);

    NginxOptions options_;
    std::string dir_;
    int port_ = 0, tlsPort_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace qb::test
