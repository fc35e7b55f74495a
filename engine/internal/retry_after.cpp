/*
 * Turns the header's value into a bounded pause: digits alone are read as seconds, and other text
 * is tried as a date and measured from the caller's `now`.
 */
#include "engine/internal/retry_after.h"

#include <algorithm>

#include "engine/internal/http_protocol.h"

namespace qb {

std::optional<int64_t> ParseRetryAfter(const std::string& value, time_t now) {
    if (value.empty()) return std::nullopt;
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        // Long runs of digits are simply long pauses.
        if (value.size() > 9) return kMaxRetryAfterMs;
        // At most nine digits get here, so neither stoll nor the product overflows: "120" gives
        // 120000, "900" gives 900000 and is cut to 600000.
        return std::min<int64_t>(std::stoll(value) * 1000, kMaxRetryAfterMs);
    }
    time_t when = 0;
    if (!ParseLastModified("Retry-After: " + value, when)) return std::nullopt;
    if (when <= now) return 0;
    return std::min<int64_t>(static_cast<int64_t>(when - now) * 1000, kMaxRetryAfterMs);
}

}  // namespace qb
