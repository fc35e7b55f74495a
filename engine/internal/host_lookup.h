#pragma once
#include "engine/internal/engine_only.h"
#include <netinet/in.h>

#include <memory>
#include <string>

namespace qb {

struct LookupState;

// A name lookup the caller can walk away from: the resolver blocks a thread of its own, and the
// caller waits for ReadyFd() beside its abort descriptor. getaddrinfo cannot be interrupted, so a
// stop or a time-out abandons the lookup, which then finishes unobserved and frees itself.
class HostLookup {
public:
    // Starts resolving `host` (its IPv4 addresses, as every name has been resolved so far).
    // nullptr when no thread could be started.
    static std::unique_ptr<HostLookup> Start(const std::string& host);
    // Abandons a lookup still running.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Turns readable once the answer is in.
    int ReadyFd() const;
    // The first address of the answer; false while running and when the name did not resolve.
    bool Result(in_addr& out) const;

private:
    explicit HostLookup(std::shared_ptr<LookupState> state) : state_(std::move(state)) {}
    std::shared_ptr<LookupState> state_;
};

// The blocking step a lookup thread runs: the first IPv4 address of `host`, or false.
using BlockingLookup = bool (*)(const std::string& host, in_addr& out);
// For tests that need a resolver that is slow on cue; nullptr restores the system resolver.
// Lookups already started keep the step they began with.
void SetBlockingLookupForTest(BlockingLookup lookup);

}  // namespace qb
