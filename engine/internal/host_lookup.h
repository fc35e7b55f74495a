#pragma once
#include "engine/internal/engine_only.h"
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb {

struct LookupState;

// One address of a host, IPv4 or IPv6, without a port (the connection sets it).
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
    // The address as text: dotted for IPv4, the usual colon form (no brackets) for IPv6.
    std::string Text() const;
    bool operator==(const SocketAddress& other) const;
    // A copy with `port` set.
    SocketAddress WithPort(uint16_t port) const;
};

// A dotted IPv4 address or an IPv6 address (bare or in URL brackets); nullopt for anything else.
std::optional<SocketAddress> ParseIpAddress(const std::string& text);

// What a finished lookup found. A name the resolver says does not exist will not exist on the
// next attempt either; any other failure (no answer from the name server, a busy resolver) may
// pass.
enum class LookupOutcome { Found, NoSuchName, Failed };

// A name lookup the caller can walk away from: the resolver blocks a thread of its own, and the
// caller waits for ReadyFd() beside its abort descriptor. getaddrinfo cannot be interrupted, so a
// stop or a time-out abandons the lookup, which then finishes unobserved and frees itself.
class HostLookup {
public:
    // Starts resolving `host`: its IPv6 and IPv4 addresses, in the resolver's order.
    // nullptr when no thread could be started.
    static std::unique_ptr<HostLookup> Start(const std::string& host);
    // Abandons a lookup still running.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Turns readable once the answer is in.
    int ReadyFd() const;
    // nullopt while running.
    std::optional<LookupOutcome> Outcome() const;
    // The addresses found (empty unless the outcome is Found).
    std::vector<SocketAddress> Addresses() const;

private:
    explicit HostLookup(std::shared_ptr<LookupState> state) : state_(std::move(state)) {}
    std::shared_ptr<LookupState> state_;
};

// The blocking step a lookup thread runs: every address of `host`, both families.
using BlockingLookup = LookupOutcome (*)(const std::string& host, std::vector<SocketAddress>& out);
// For tests that need a resolver that is slow or wrong on cue; nullptr restores the system
// resolver. Lookups already started keep the step they began with.
void SetBlockingLookupForTest(BlockingLookup lookup);

}  // namespace qb
