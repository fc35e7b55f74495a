#pragma once
#include "engine/internal/engine_only.h"
#include <atomic>
#include <cstdint>

#include "engine/socket_timeouts.h"

namespace qb {

// Bytes delivered to and sent by every connection of the process, for the status bar and the
// histogram. Added to without a lock by all connections (relaxed): the readers only display them.
extern std::atomic<uint64_t> g_totalReceived;
extern std::atomic<uint64_t> g_totalSent;

inline uint64_t TotalReceived() { return g_totalReceived.load(std::memory_order_relaxed); }
inline uint64_t TotalSent() { return g_totalSent.load(std::memory_order_relaxed); }

// The limits of one socket wait, in milliseconds (CONNECTOUT, READOUT, WRITEOUT, ACCEPTOUT).
// 60000 each until the settings are loaded. A value of 0 makes every wait of that kind fail.
extern std::atomic<uint32_t> g_connectTimeout;
extern std::atomic<uint32_t> g_readTimeout;
extern std::atomic<uint32_t> g_writeTimeout;
extern std::atomic<uint32_t> g_acceptTimeout;

}  // namespace qb
