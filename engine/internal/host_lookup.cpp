#include "engine/internal/host_lookup.h"
#include "engine/internal/pooled_thread.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace qb {

std::string SocketAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(storage);
        if (!inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text)) return {};
    } else if (family() == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(storage);
        if (!inet_ntop(AF_INET, &a.sin_addr, text, sizeof text)) return {};
    }
    return text;
}

bool SocketAddress::operator==(const SocketAddress& other) const {
    if (family() != other.family()) return false;
    if (family() == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(storage);
        const auto& b = reinterpret_cast<const sockaddr_in6&>(other.storage);
        return std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 && a.sin6_port == b.sin6_port &&
               a.sin6_scope_id == b.sin6_scope_id;
    }
    const auto& a = reinterpret_cast<const sockaddr_in&>(storage);
    const auto& b = reinterpret_cast<const sockaddr_in&>(other.storage);
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

SocketAddress SocketAddress::WithPort(uint16_t port) const {
    SocketAddress copy = *this;
    if (family() == AF_INET6) reinterpret_cast<sockaddr_in6&>(copy.storage).sin6_port = htons(port);
    else reinterpret_cast<sockaddr_in&>(copy.storage).sin_port = htons(port);
    return copy;
}

std::optional<SocketAddress> ParseIpAddress(const std::string& text) {
    SocketAddress out;
    auto& v4 = reinterpret_cast<sockaddr_in&>(out.storage);
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        out.length = sizeof v4;
        return out;
    }
    std::string bare = text;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(out.storage);
    if (inet_pton(AF_INET6, bare.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        out.length = sizeof v6;
        return out;
    }
    return std::nullopt;
}

// Shared by the lookup thread and the HostLookup waiting for it; whichever lets go last frees it.
struct LookupState {
    std::string host;
    int readyFd = -1;
    std::atomic<bool> done{false};
    LookupOutcome outcome = LookupOutcome::Failed;  // written before `done` is set
    std::vector<SocketAddress> addresses;           // likewise
    ~LookupState() {
        if (readyFd >= 0) ::close(readyFd);
    }
};

namespace {

LookupOutcome SystemLookup(const std::string& host, std::vector<SocketAddress>& out) {
    addrinfo hints{};
    // Both families, in the order the system's address selection gives them (RFC 6724). No
    // AI_ADDRCONFIG: it counts no loopback address, so a machine whose only IPv6 address is ::1
    // would be denied a name that maps to it; an address the machine cannot reach fails at once
    // when connected to and the next one is tried.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0) {
        // EAI_NODATA: the name exists but has no address; as final as a name that does not.
        const bool final = rc == EAI_NONAME
#ifdef EAI_NODATA
                           || rc == EAI_NODATA
#endif
            ;
        return final ? LookupOutcome::NoSuchName : LookupOutcome::Failed;
    }
    for (addrinfo* a = res; a; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress s;
        std::memcpy(&s.storage, a->ai_addr, a->ai_addrlen);
        s.length = a->ai_addrlen;
        out.push_back(s);
    }
    freeaddrinfo(res);
    return out.empty() ? LookupOutcome::NoSuchName : LookupOutcome::Found;
}

std::atomic<BlockingLookup> g_lookup{nullptr};

}  // namespace

std::unique_ptr<HostLookup> HostLookup::Start(const std::string& host) {
    std::shared_ptr<LookupState> state;
    try {
        state = std::make_shared<LookupState>();
        state->host = host;
        state->readyFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (state->readyFd < 0) return nullptr;
        BlockingLookup lookup = g_lookup.load();
        if (!lookup) lookup = SystemLookup;
        const bool started = PooledThread::Detach([state, lookup] {
            try {
                state->outcome = lookup(state->host, state->addresses);
                if (state->outcome == LookupOutcome::Found && state->addresses.empty())
                    state->outcome = LookupOutcome::NoSuchName;
            } catch (...) {
                state->addresses.clear();
                state->outcome = LookupOutcome::Failed;
            }
            state->done.store(true, std::memory_order_release);
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t r = ::write(state->readyFd, &one, sizeof one);
        });
        if (!started) return nullptr;
        return std::unique_ptr<HostLookup>(new HostLookup(std::move(state)));
    } catch (...) {
        // No memory or no thread: the connection fails like a lookup that found nothing for now.
        return nullptr;
    }
}

HostLookup::~HostLookup() = default;

int HostLookup::ReadyFd() const { return state_->readyFd; }

std::optional<LookupOutcome> HostLookup::Outcome() const {
    if (!state_->done.load(std::memory_order_acquire)) return std::nullopt;
    return state_->outcome;
}

std::vector<SocketAddress> HostLookup::Addresses() const {
    if (Outcome() != LookupOutcome::Found) return {};
    return state_->addresses;
}

void SetBlockingLookupForTest(BlockingLookup lookup) { g_lookup.store(lookup); }

}  // namespace qb
