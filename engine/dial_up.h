#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qb {

// The states of a line as the dial dialog shows them (the remote-access numbering).
enum DialState : uint32_t {
    DialAuthenticate = 19,
    DialLoggingIn = 21,
    DialConnected = 0x2000,
    DialDisconnected = 0x2001,
};
// ConnectStatus's answer once the system has released the connection.
inline constexpr int kDialInvalidHandle = 6;

// The dial-up library: phone-book entries, dialling, hanging up and the connection the view
// knows. The base is the library that cannot be loaded: every operation answers -1.
class DialUp {
public:
    virtual ~DialUp() = default;
    virtual bool Available() { return false; }
    virtual bool Connected() { return !current.empty(); }
    // Sets `current` to the first connected line, or clears it.
    virtual void AdoptConnection() {}
    virtual std::vector<std::string> Entries() { return {}; }
    // Starts dialling an entry: 0 and the new connection's handle, or an error code and its text.
    virtual int Dial(const std::string& entry, const std::string& user, const std::string& password,
                     std::string& handle, std::string& errorText) { return -1; }
    virtual int HangUp(const std::string& handle) { return -1; }
    // 0 with the line's state (and a non-zero error with its text when the line failed);
    // kDialInvalidHandle once the connection is gone.
    virtual int ConnectStatus(const std::string& handle, uint32_t& state, int& error, std::string& errorText) {
        return -1;
    }

    std::string current;  // the view's current connection; empty: none known
};

}  // namespace qb
