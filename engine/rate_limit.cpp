#include "engine/rate_limit.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace qb {

void RateLimit::SetRate(int64_t bytesPerSecond) {
    bytesPerSecond = std::max<int64_t>(0, bytesPerSecond);
    // The settings are handed round again and again; only a change starts the bucket afresh.
    if (bytesPerSecond == rate_.load()) return;
    std::lock_guard<std::mutex> lock(lock_);
    rate_ = bytesPerSecond;
    tokens_ = 0;
    last_ = std::chrono::steady_clock::now();
}

bool RateLimit::Take(size_t bytes, const std::atomic<bool>& stop) {
    const int64_t rate = rate_.load();
    if (rate <= 0) return true;
    std::chrono::steady_clock::time_point until;
    {
        std::lock_guard<std::mutex> lock(lock_);
        const auto now = std::chrono::steady_clock::now();
        if (last_ == std::chrono::steady_clock::time_point{}) last_ = now;
        // A tenth of a second's worth may be saved up, so short pauses of a server are made good
        // without letting an idle spell turn into a burst past the limit.
        const double burst = static_cast<double>(rate) / 10;
        tokens_ = std::min(burst, tokens_ + std::chrono::duration<double>(now - last_).count() * static_cast<double>(rate));
        last_ = now;
        tokens_ -= static_cast<double>(bytes);
        if (tokens_ >= 0) return true;
        until = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(-tokens_ / static_cast<double>(rate)));
    }
    // The wait is cut into short sleeps so that a stop ends it at once.
    while (!stop.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
    return false;
}

uint32_t ConnectionsTheLimitFeeds(int64_t bytesPerSecond) {
    if (bytesPerSecond <= 0) return UINT32_MAX;
    return static_cast<uint32_t>(std::clamp<int64_t>(bytesPerSecond / kLeastLimitedShare, 1, UINT32_MAX));
}

int64_t EffectiveRate(int64_t jobRate, uint32_t globalKiBPerSecond) {
    if (jobRate >= 0) return jobRate;
    return static_cast<int64_t>(globalKiBPerSecond) * 1024;
}

std::optional<int64_t> ParseRate(const std::string& text) {
    if (text.empty() || text.size() > 24) return std::nullopt;
    size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) ++digits;
    if (digits == 0 || text[0] == '.') return std::nullopt;
    const std::string number = text.substr(0, digits);
    if (std::count(number.begin(), number.end(), '.') > 1 || number.back() == '.') return std::nullopt;
    double factor = 1;
    const std::string suffix = text.substr(digits);
    if (suffix == "k" || suffix == "K") factor = 1024.0;
    else if (suffix == "m" || suffix == "M") factor = 1024.0 * 1024;
    else if (suffix == "g" || suffix == "G") factor = 1024.0 * 1024 * 1024;
    else if (!suffix.empty()) return std::nullopt;
    // Read by hand: strtod would follow the locale's decimal separator.
    double value = 0, scale = 1;
    bool fraction = false;
    for (char c : number) {
        if (c == '.') {
            fraction = true;
        } else if (fraction) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    value *= factor;
    if (!std::isfinite(value) || value > 1024.0 * 1024 * 1024 * 1024) return std::nullopt;
    return static_cast<int64_t>(value);
}

}  // namespace qb
