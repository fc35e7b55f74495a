#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qb {

// NetworkManager on the system bus, as the dial-up layer uses it: its saved connections are the
// entries, an active connection is a dialled line. Every call opens its own bus connection, so
// any thread may call; each answers false or empty when NetworkManager is not running.
namespace nm {

// The states of an active connection (NMActiveConnectionState).
enum ActiveState : uint32_t { Unknown = 0, Activating = 1, Activated = 2, Deactivating = 3, Deactivated = 4 };

struct Connection {
    std::string path;  // the settings object
    std::string id;    // its name, as users know it
};

bool Reachable();
std::vector<Connection> Connections();
// The paths of the active connections, in NetworkManager's order.
std::vector<std::string> ActiveConnections();
// Activates a saved connection; the path of the new active connection, or false with the reason.
bool Activate(const std::string& connectionPath, std::string& activePath, std::string& error);
bool Deactivate(const std::string& activePath, std::string& error);
// The state of an active connection; false once the object is gone.
bool State(const std::string& activePath, uint32_t& state);

}  // namespace nm
}  // namespace qb
