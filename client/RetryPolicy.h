#pragma once

// Which failures are tried again, how long to wait, and the retry quota. This follows the AWS
// SDKs' "standard" retry mode with one deliberate limit: only what cannot have run the statement
// is retried (throttling, HTTP 503, a resuming cluster, failures before the request was sent).
// A read time-out, a connection broken after the request went out, HTTP 500/502/504 and the
// SDKs' transient codes are reported instead, since ExecuteStatement may change data and a
// blind retry would run the statement again.

#include <chrono>
#include <mutex>
#include <string_view>

namespace tarnwick::client {

// The SDKs' throttling codes.
bool isThrottlingCode(std::string_view code);

// An auto-paused Aurora Serverless cluster is waking up; the statement did not run.
constexpr std::string_view kDatabaseResumingCode = "DatabaseResumingException";

enum class RetryClass {
    None,      // report the failure
    Retry,     // try again within the attempt limit, paying the quota
    Resuming,  // try again until the resuming budget is spent
};

// A service error reply (bare code, HTTP status).
RetryClass classifyServiceError(std::string_view code, int httpStatus);

// The wait before attempt `attempt + 1` after attempt `attempt` failed (counted from 1):
// random(0..1) x min(base x 2^(attempt-1), cap).
std::chrono::milliseconds backoffDelay(int attempt, std::chrono::milliseconds base,
                                       std::chrono::milliseconds cap, double random01);

// The per-client token bucket of the standard mode: 500 tokens, a retry costs 5 (10 after a
// time-out), a success without a retry puts 1 back and a success after a retry puts back what
// that retry cost.
class RetryQuota {
public:
    static constexpr int kCapacity = 500;
    static constexpr int kRetryCost = 5;
    static constexpr int kTimeoutRetryCost = 10;
    static constexpr int kNoRetryIncrement = 1;

    // Takes `cost` tokens; false (and nothing taken) when fewer are left.
    bool acquire(int cost);
    void release(int amount);
    int available() const;

private:
    mutable std::mutex mutex_;
    int available_ = kCapacity;
};

}  // namespace tarnwick::client
