#include "engine/network_dial_up.h"

#include "platform/network_manager.h"
#include "resources/string_table.h"

namespace qb {
namespace {
// The error code of a failed dial; the text says what NetworkManager reported.
constexpr int kDialError = 1;
}  // namespace

NetworkDialUp::NetworkDialUp() : loaded_(nm::Reachable()) {}

void NetworkDialUp::AdoptConnection() {
    current.clear();
    if (!loaded_) return;
    for (const auto& path : nm::ActiveConnections()) {
        uint32_t state = 0;
        if (nm::State(path, state) && state == nm::Activated) {
            current = path;
            return;
        }
    }
}

std::vector<std::string> NetworkDialUp::Entries() {
    std::vector<std::string> out;
    if (!loaded_) return out;
    for (auto& c : nm::Connections()) out.push_back(c.id);
    return out;
}

int NetworkDialUp::Dial(const std::string& entry, const std::string&, const std::string&, std::string& handle,
                        std::string& errorText) {
    if (!loaded_) return -1;
    for (auto& c : nm::Connections()) {
        if (c.id != entry) continue;
        std::string reason;
        if (nm::Activate(c.path, handle, reason)) return 0;
        errorText = reason;
        return kDialError;
    }
    errorText = FormatString(LoadString(IDS_DIAL_NO_ENTRY), {entry});
    return kDialError;
}

int NetworkDialUp::HangUp(const std::string& handle) {
    if (!loaded_) return -1;
    std::string reason;
    // A connection already gone needs no hang-up; the status query then reports it released.
    nm::Deactivate(handle, reason);
    return 0;
}

int NetworkDialUp::ConnectStatus(const std::string& handle, uint32_t& state, int& error, std::string& errorText) {
    if (!loaded_) return -1;
    error = 0;
    uint32_t s = 0;
    if (!nm::State(handle, s) || s == nm::Deactivated) return kDialInvalidHandle;
    switch (s) {
    case nm::Activating: state = DialAuthenticate; break;
    case nm::Activated: state = DialConnected; break;
    case nm::Deactivating:
        // A line that goes down while it is being dialled has failed.
        state = DialDisconnected;
        error = kDialError;
        errorText = LoadString(IDS_DIAL_FAILED);
        break;
    default: state = 0; break;
    }
    return 0;
}

}  // namespace qb
