#include "engine/internal/host_lookup.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace qb {

// Shared by the lookup thread and the HostLookup waiting for it; whichever lets go last frees it.
struct LookupState {
    std::string host;
    int readyFd = -1;
    std::atomic<bool> done{false};
    bool found = false;  // written before `done` is set
    in_addr address{};
    ~LookupState() {
        if (readyFd >= 0) ::close(readyFd);
    }
};

namespace {

bool SystemLookup(const std::string& host, in_addr& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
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
        std::thread([state, lookup] {
            state->found = lookup(state->host, state->address);
            state->done.store(true, std::memory_order_release);
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t r = ::write(state->readyFd, &one, sizeof one);
        }).detach();
        return std::unique_ptr<HostLookup>(new HostLookup(std::move(state)));
    } catch (...) {
        // No memory or no thread: the connection fails like a name that does not resolve.
        return nullptr;
    }
}

HostLookup::~HostLookup() = default;

int HostLookup::ReadyFd() const { return state_->readyFd; }

bool HostLookup::Result(in_addr& out) const {
    if (!state_->done.load(std::memory_order_acquire) || !state_->found) return false;
    out = state_->address;
    return true;
}

void SetBlockingLookupForTest(BlockingLookup lookup) { g_lookup.store(lookup); }

}  // namespace qb
