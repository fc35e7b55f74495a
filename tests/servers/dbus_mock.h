#pragma once
// A private D-Bus daemon that this process and its children use as the system bus
// (DBUS_SYSTEM_BUS_ADDRESS), with python3-dbusmock's templates standing in for the system's
// services (NetworkManager, logind). Everything ends when the object goes.
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "servers/child_process.h"

namespace qb::test {

class MockSystemBus {
public:
    // Null (with the failure recorded for QB_REQUIRE_SERVER) when dbus-daemon or python3-dbusmock
    // is missing or the daemon does not start.
    static std::unique_ptr<MockSystemBus> Start(const Sandbox& sandbox);
    ~MockSystemBus();
    const std::string& address() const { return address_; }
    // "DBUS_SYSTEM_BUS_ADDRESS=...", for a child program.
    std::string EnvEntry() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + address_; }
    // Starts a dbusmock template on the bus and waits for its name; its method calls are logged
    // to logPath(name). False when it does not come up.
    bool AddTemplate(const std::string& templ, const std::string& busName, const std::string& parametersJson = "");
    std::string logPath(const std::string& templ) const { return dir_ + "/" + templ + ".log"; }
    // Runs Python with `bus` (this bus) and `dbus` imported; true when it exits 0.
    bool Python(const std::string& code, std::string* out = nullptr);

private:
    std::string dir_, address_, oldAddress_;
    bool hadOldAddress_ = false;
    std::unique_ptr<ChildProcess> daemon_;
    std::vector<std::unique_ptr<ChildProcess>> mocks_;
};

}  // namespace qb::test
