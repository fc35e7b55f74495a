#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace qb {

// The longest pause a server may ask for before the next attempt.
inline constexpr int64_t kMaxRetryAfterMs = 10 * 60 * 1000;

// A Retry-After value, seconds ("120") or an HTTP date, as milliseconds from `now`, capped at
// kMaxRetryAfterMs; a date in the past is 0. nullopt for a value that is neither.
std::optional<int64_t> ParseRetryAfter(const std::string& value, time_t now);

// Statuses that say the request itself is wrong, so asking again cannot help: every 4xx but
// 408 (time-out) and 429 (too many requests).
inline bool IsDefiniteRefusal(long code) { return code >= 400 && code < 500 && code != 408 && code != 429; }

// Statuses after which the server wants the client to come back later.
inline bool IsBusyAnswer(long code) { return code == 503 || code == 429; }

}  // namespace qb
