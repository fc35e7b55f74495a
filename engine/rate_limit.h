#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qb {

// The speed limit of one job, shared by all its connections: a token bucket that every
// connection draws on after it has received bytes. What was taken beyond the allowance is a debt
// the next taker waits off, so the job's average stays at the limit however many connections
// share it. Any thread.
class RateLimit {
public:
    // Bytes per second; 0 lifts the limit. Takes effect for the next Take.
    void SetRate(int64_t bytesPerSecond);
    int64_t rate() const { return rate_.load(); }
    // Accounts for `bytes` just received and waits as long as the limit asks. The wait ends early
    // once `stop` is set (checked every few milliseconds); false then.
    bool Take(size_t bytes, const std::atomic<bool>& stop);

private:
    std::atomic<int64_t> rate_{0};
    std::mutex lock_;  // guards the bucket below
    double tokens_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

// The most connections a job held to `bytesPerSecond` keeps open: each must carry at least
// kLeastLimitedShare of the limit, since one that carries less only costs the server a
// connection and the job a handshake (500 KiB/s: 7). No cap (UINT32_MAX) without a limit.
constexpr int64_t kLeastLimitedShare = 64 * 1024;
uint32_t ConnectionsTheLimitFeeds(int64_t bytesPerSecond);

// A job's effective limit in bytes per second: its own (`jobRate` >= 0, from --limit-rate or the
// Add new job dialog), else the global LIMITRATE in KiB per second.
int64_t EffectiveRate(int64_t jobRate, uint32_t globalKiBPerSecond);

// "2M", "512k", "1.5M", "300000": bytes per second, the suffixes k, M, G (any case) times 1024,
// 1024^2, 1024^3. nullopt for anything else, or a value past 1 TiB/s.
std::optional<int64_t> ParseRate(const std::string& text);

}  // namespace qb
