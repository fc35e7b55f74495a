#pragma once
// A real vsftpd on a free loopback port serving a folder the test fills, to anonymous logins
// ("anonymous" with any password) and, when user is set, to that local user. Passive mode answers
// with 127.0.0.1 and a port from the passive range; active mode (PORT) connects back to the
// client. Needs root: vsftpd chroots each session, and the local user is a system account.
#include <memory>
#include <string>

#include "fixture.h"
#include "servers/child_process.h"

namespace qb::test {

struct VsftpdOptions {
    // A system account made for the tests (created when missing, its password set on each start;
    // an existing account not made by the tests is never touched). Empty: anonymous only.
    std::string user{}, pass{};
    std::string root{};  // empty: <sandbox>/ftproot, created
    int pasvMinPort = 0, pasvMaxPort = 0;  // 0: a free range of 20 ports
    bool ipv6 = false;  // listen on [::1] instead of 127.0.0.1
    // Anonymous logins are logged in at USER (230), without a PASS (no_anon_password).
    bool noAnonPassword = false;
    // Each session sends at most this many bytes a second (0: no limit).
    int maxRate = 0;
};

class VsftpdServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/vsftpd";

    // Null on failure (see QB_REQUIRE_SERVER).
    static std::unique_ptr<VsftpdServer> Start(const Sandbox& sandbox, VsftpdOptions options = {});
    ~VsftpdServer();

    int port() const { return port_; }
    const std::string& root() const { return options_.root; }
    // "ftp://127.0.0.1:<port>" + path, or "ftp://[::1]:<port>" + path.
    std::string url(const std::string& path) const;
    std::string log() const;

private:
    VsftpdServer() = default;
    bool Launch(std::string* error);

    VsftpdOptions options_;
    std::string dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace qb::test
