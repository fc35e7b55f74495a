#pragma once
// A real squid on a free loopback port as the HTTP proxy in Get mode (absolute URLs) and in
// Connect mode (tunnels to any port on 127.0.0.1). Nothing is cached; only 127.0.0.1 may be
// reached. With user/pass set every request needs Basic proxy authorization.
#include <memory>
#include <string>

#include "fixture.h"
#include "servers/child_process.h"

namespace qb::test {

struct SquidOptions {
    std::string user{}, pass{};  // empty user: no proxy authorization
};

class SquidProxy {
public:
    static constexpr const char* kProgram = "/usr/sbin/squid";
    static constexpr const char* kAuthHelper = "/usr/lib/squid/basic_ncsa_auth";

    // Null on failure (see QB_REQUIRE_SERVER).
    static std::unique_ptr<SquidProxy> Start(const Sandbox& sandbox, SquidOptions options = {});
    ~SquidProxy();

    int port() const { return port_; }
    // squid's own log and the access log, for a failing test's message.
    std::string cacheLog() const;
    std::string accessLog() const;

private:
    SquidProxy() = default;
    bool Launch(std::string* error);
    void RemoveSharedMemory() const;

    SquidOptions options_;
    std::string dir_, serviceName_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace qb::test
