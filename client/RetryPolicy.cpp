/*
 * Decides whether a service error is retried and how long to wait, and keeps a thread-safe token
 * count that gates retries. classifyServiceError picks the class, backoffDelay computes the wait,
 * and RetryQuota holds the budget the caller spends and returns.
 */
#include "client/RetryPolicy.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwick::client {

bool isThrottlingCode(std::string_view code) {
    static constexpr std::array<std::string_view, 14> kCodes = {
        "Throttling",
        "ThrottlingException",
        "ThrottledException",
        "RequestThrottledException",
        "TooManyRequestsException",
        "ProvisionedThroughputExceededException",
        "TransactionInProgressException",
        "RequestLimitExceeded",
        "BandwidthLimitExceeded",
        "LimitExceededException",
        "RequestThrottled",
        "SlowDown",
        "PriorRequestNotComplete",
        "EC2ThrottledException",
    };
    // Exact, case-sensitive match against the list.
    return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

RetryClass classifyServiceError(std::string_view code, int httpStatus) {
    // Checked first, so a resuming cluster is always classed Resuming even if a throttling rule
    // would also match.
    if (code == kDatabaseResumingCode) {
        return RetryClass::Resuming;
    }
    if (isThrottlingCode(code) || httpStatus == 503 || code == "ServiceUnavailableError") {
        return RetryClass::Retry;
    }
    return RetryClass::None;
}

std::chrono::milliseconds backoffDelay(int attempt, std::chrono::milliseconds base,
                                       std::chrono::milliseconds cap, double random01) {
    // Clamping keeps 2^exponent finite and treats attempt 0 or below as the first. For example,
    // attempt 4 with base 100 ms, cap 20 s and random 0.5 gives min(800, 20000) x 0.5 = 400 ms.
    const int exponent = std::clamp(attempt - 1, 0, 30);
    const double ceiling = std::min(static_cast<double>(base.count()) * std::ldexp(1.0, exponent),
                                    static_cast<double>(cap.count()));
    const double wait = std::clamp(random01, 0.0, 1.0) * std::max(ceiling, 0.0);
    // The cast truncates, so a wait below one millisecond becomes zero.
    return std::chrono::milliseconds(static_cast<long long>(wait));
}

bool RetryQuota::acquire(int cost) {
    std::lock_guard lock(mutex_);
    if (available_ < cost) {
        return false;
    }
    available_ -= cost;
    return true;
}

void RetryQuota::release(int amount) {
    std::lock_guard lock(mutex_);
    // Capped so that repeated releases never push the count above kCapacity.
    available_ = std::min(kCapacity, available_ + amount);
}

int RetryQuota::available() const {
    std::lock_guard lock(mutex_);
    return available_;
}

}  // namespace tarnwick::client
