/*
 * Talks to NetworkManager over the system bus to list saved and active connections, bring one up
 * or down and read its state. Each public function that makes a method call or property read holds
 * the bus and a Call on its stack, and copies what it needs out of the reply before both go.
 * Connections needs one call for the paths and a further one per path for the name. The path that
 * Activate hands back is the one Deactivate and State take; nothing is remembered here between
 * calls.
 */
#include "platform/network_manager.h"

#include <systemd/sd-bus.h>

#include <cstring>

#include "platform/system_bus.h"

namespace qb::nm {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManager = "org.freedesktop.NetworkManager";

// Frees what one call left behind, whatever way it ends.
struct Call {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Callers declare their Call after the SystemBus, so the reply is released before the
    // connection closes. Strings read from the reply point into it and die here too.
    ~Call() {
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
    }
    // Falls back from the message to the error's name, then to fixed text for a failure that
    // filled in neither.
    std::string Reason() const { return error.message ? error.message : (error.name ? error.name : "D-Bus call failed"); }
};

// An array of another type gives an empty list; a read error part way keeps the paths gathered so
// far.
std::vector<std::string> ReadPaths(sd_bus_message* m) {
    std::vector<std::string> out;
    if (sd_bus_message_enter_container(m, 'a', "o") < 0) return out;
    const char* p = nullptr;
    while (sd_bus_message_read(m, "o", &p) > 0) out.emplace_back(p);
    sd_bus_message_exit_container(m);
    return out;
}

// connection.id from GetSettings' a{sa{sv}}.
std::string ReadConnectionId(sd_bus_message* m) {
    std::string id;
    // Three levels are walked: the outer array, an entry per settings group, and in it an array of
    // key and variant entries. An entry must be read to its end before sd-bus lets it be exited.
    if (sd_bus_message_enter_container(m, 'a', "{sa{sv}}") < 0) return id;
    while (sd_bus_message_enter_container(m, 'e', "sa{sv}") > 0) {
        const char* group = nullptr;
        if (sd_bus_message_read(m, "s", &group) < 0) return id;
        if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return id;
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(m, "s", &key) < 0) return id;
            const char* value = nullptr;
            // The variant is read only for connection/id; for a pair such as ipv4/method the test
            // stops early and the skip below steps over the value, leaving the entry fully
            // consumed.
            if (std::strcmp(group, "connection") == 0 && std::strcmp(key, "id") == 0 &&
                sd_bus_message_read(m, "v", "s", &value) >= 0 && value) {
                id = value;
            } else if (sd_bus_message_skip(m, "v") < 0) {
                return id;
            }
            sd_bus_message_exit_container(m);
        }
        // Two exits: first the group's array of settings, then the group's own entry, so the outer
        // loop can enter the next group.
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
    }
    return id;
}

}  // namespace

bool Reachable() {
    SystemBus bus;
    return bus.NameHasOwner(kService);
}

std::vector<Connection> Connections() {
    std::vector<Connection> out;
    SystemBus bus;
    if (!bus) return out;
    Call list;
    if (sd_bus_call_method(bus.get(), kService, "/org/freedesktop/NetworkManager/Settings",
                           "org.freedesktop.NetworkManager.Settings", "ListConnections", &list.error, &list.reply, "") < 0)
        return out;
    for (auto& path : ReadPaths(list.reply)) {
        Call settings;
        // A connection whose settings can't be read, for instance because it was deleted since the
        // listing, is left out and the rest still count.
        if (sd_bus_call_method(bus.get(), kService, path.c_str(), "org.freedesktop.NetworkManager.Settings.Connection",
                               "GetSettings", &settings.error, &settings.reply, "") < 0)
            continue;
        std::string id = ReadConnectionId(settings.reply);
        if (!id.empty()) out.push_back({path, id});
    }
    return out;
}

std::vector<std::string> ActiveConnections() {
    SystemBus bus;
    if (!bus) return {};
    Call c;
    if (sd_bus_get_property(bus.get(), kService, kPath, kManager, "ActiveConnections", &c.error, &c.reply, "ao") < 0)
        return {};
    // sd_bus_get_property leaves the reply positioned inside the property's variant, so the array
    // can be entered directly.
    return ReadPaths(c.reply);
}

bool Activate(const std::string& connectionPath, std::string& activePath, std::string& error) {
    SystemBus bus;
    if (!bus) {
        error = "no system bus";
        return false;
    }
    Call c;
    // "/" for the device and the specific object: NetworkManager picks what the connection names.
    if (sd_bus_call_method(bus.get(), kService, kPath, kManager, "ActivateConnection", &c.error, &c.reply, "ooo",
                           connectionPath.c_str(), "/", "/") < 0) {
        error = c.Reason();
        return false;
    }
    const char* p = nullptr;
    // The reply carries the new active connection's path; p stays owned by the reply, hence the
    // copy into activePath.
    if (sd_bus_message_read(c.reply, "o", &p) < 0 || !p) {
        error = "no active connection";
        return false;
    }
    activePath = p;
    return true;
}

bool Deactivate(const std::string& activePath, std::string& error) {
    SystemBus bus;
    if (!bus) {
        error = "no system bus";
        return false;
    }
    Call c;
    if (sd_bus_call_method(bus.get(), kService, kPath, kManager, "DeactivateConnection", &c.error, &c.reply, "o",
                           activePath.c_str()) < 0) {
        error = c.Reason();
        return false;
    }
    return true;
}

bool State(const std::string& activePath, uint32_t& state) {
    // Rejects text that can't be an object path before a bus connection is opened; `state` is then
    // left untouched.
    if (activePath.empty() || activePath[0] != '/') return false;
    SystemBus bus;
    if (!bus) return false;
    Call c;
    if (sd_bus_get_property(bus.get(), kService, activePath.c_str(), "org.freedesktop.NetworkManager.Connection.Active",
                            "State", &c.error, &c.reply, "u") < 0)
        return false;
    return sd_bus_message_read(c.reply, "u", &state) >= 0;
}

}  // namespace qb::nm
