#pragma once
#include "engine/internal/engine_only.h"
// Connecting to a host with several addresses the way RFC 8305 ("Happy Eyeballs") describes:
// IPv6 first, the families taking turns, the next attempt started when the last one has not
// connected within a short delay (or has failed), and the first connection that completes wins.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/internal/host_lookup.h"

namespace qb {

// How long an attempt runs alone before the next address is tried beside it.
inline constexpr uint32_t kConnectionAttemptDelayMs = 250;

// The order in which to try a lookup's addresses: the resolver's order within each family, the
// first IPv6 address first, then IPv4 and IPv6 by turns; once one family runs out the rest of
// the other follows. An address given twice is tried once.
std::vector<SocketAddress> HappyEyeballsOrder(const std::vector<SocketAddress>& answer);

// Why a race ended without a connection.
enum class RaceFailure { None, Refused, TimedOut, Aborted };

// Races connections to `order` (each address with `port`): a new attempt every `attemptDelayMs`
// or as soon as the last one fails, until one completes. The winner's non-blocking socket is
// returned and every other attempt is closed; -1 when none connected within `timeoutMs`, when
// `abort` was set (checked at least every 100 ms; `wakeFd`, an eventfd or -1, ends a wait at
// once) or when every attempt failed. `why` says which.
int RaceConnect(const std::vector<SocketAddress>& order, uint16_t port, uint32_t timeoutMs, int wakeFd,
                const std::atomic<bool>& abort, RaceFailure& why,
                uint32_t attemptDelayMs = kConnectionAttemptDelayMs);

}  // namespace qb
