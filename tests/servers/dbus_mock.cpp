/*
 * Runs a private dbus-daemon on a socket in the sandbox and points this process at it through
 * DBUS_SYSTEM_BUS_ADDRESS, so that SystemBus() and the mock services meet on one bus. Start sets
 * the address and folder that AddTemplate and Python build on. The destructor ends the mocks
 * before the daemon they are connected to, then sets or unsets the variable as Start noted it.
 */
#include "servers/dbus_mock.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/system_bus.h"
#include "servers/server_start.h"

namespace qb::test {
namespace {
// Debian's interpreter: python3-dbusmock is installed for it, not for one on PATH before it.
constexpr const char* kPython = "/usr/bin/python3";
}  // namespace

std::unique_ptr<MockSystemBus> MockSystemBus::Start(const Sandbox& sandbox) {
    if (!ProgramExists("/usr/bin/dbus-daemon")) {
        RecordServerStartFailure(true, "dbus-daemon is not installed (tools/install-deps --test)");
        return nullptr;
    }
    // Tried with the same interpreter that AddTemplate uses. The first argument is true for a
    // missing installation and false for the start failures below.
    if (RunProgram({kPython, "-c", "import dbusmock"}, "", nullptr) != 0) {
        RecordServerStartFailure(true, "python3-dbusmock is not installed (tools/install-deps --test)");
        return nullptr;
    }
    std::unique_ptr<MockSystemBus> bus(new MockSystemBus);
    bus->dir_ = sandbox.file("dbus");
    ::mkdir(bus->dir_.c_str(), 0700);
    bus->address_ = "unix:path=" + bus->dir_ + "/system_bus_socket";
    std::string error;
    // With --nofork the daemon stays our direct child, which ChildProcess needs in order to signal
    // and reap it.
    bus->daemon_ = ChildProcess::Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--address=" + bus->address_}, {}, &error);
    if (!bus->daemon_) {
        RecordServerStartFailure(false, "dbus-daemon: " + error);
        return nullptr;
    }
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    bus->hadOldAddress_ = old != nullptr;
    if (old) bus->oldAddress_ = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address_.c_str(), 1);
    // Spawn returns before the daemon listens on its socket, hence the retries.
    if (!waitFor([] { return static_cast<bool>(SystemBus()); }, std::chrono::seconds(10))) {
        RecordServerStartFailure(false, "the private bus did not come up");
        return nullptr;
    }
    return bus;
}

MockSystemBus::~MockSystemBus() {
    for (auto& m : mocks_) m->Terminate();
    if (daemon_) daemon_->Terminate();
    if (hadOldAddress_) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress_.c_str(), 1);
    else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool MockSystemBus::AddTemplate(const std::string& templ, const std::string& busName, const std::string& parametersJson) {
    std::vector<std::string> argv{kPython, "-m", "dbusmock", "--system", "--template", templ, "--logfile", logPath(templ)};
    if (!parametersJson.empty()) {
        argv.push_back("--parameters");
        argv.push_back(parametersJson);
    }
    SpawnOptions o;
    o.extraEnv.push_back(EnvEntry());
    o.stderrPath = dir_ + "/" + templ + ".err";
    auto child = ChildProcess::Spawn(argv, o);
    if (!child) return false;
    // Stored before the wait, so the destructor ends the mock even if its name never appears.
    mocks_.push_back(std::move(child));
    return waitFor([&] { return SystemBus().NameHasOwner(busName.c_str()); }, std::chrono::seconds(20));
}

bool MockSystemBus::Python(const std::string& code, std::string* out) {
    // `code` is placed at the top level of the script, so its first line must not be indented.
    std::string script = "import dbus, dbus.bus\nbus = dbus.bus.BusConnection('" + address_ + "')\n" + code + "\n";
    return RunProgram({kPython, "-c", script}, "", out) == 0;
}

}  // namespace qb::test
