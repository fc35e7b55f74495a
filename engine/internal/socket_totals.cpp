/*
 * Defines the byte counters and wait limits that the process's connections share as relaxed
 * atomics.
 */
#include "engine/internal/socket_totals.h"

namespace qb {

std::atomic<uint64_t> g_totalReceived{0};
std::atomic<uint64_t> g_totalSent{0};

std::atomic<uint32_t> g_connectTimeout{60000};
std::atomic<uint32_t> g_readTimeout{60000};
std::atomic<uint32_t> g_writeTimeout{60000};
std::atomic<uint32_t> g_acceptTimeout{60000};

// The four stores are separate: a thread reading meanwhile may see the new connect limit beside
// the old read limit.
void SetSocketTimeouts(uint32_t connect, uint32_t read, uint32_t write, uint32_t accept) {
    g_connectTimeout.store(connect, std::memory_order_relaxed);
    g_readTimeout.store(read, std::memory_order_relaxed);
    g_writeTimeout.store(write, std::memory_order_relaxed);
    g_acceptTimeout.store(accept, std::memory_order_relaxed);
}

}  // namespace qb
