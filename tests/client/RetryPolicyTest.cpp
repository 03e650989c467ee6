// Which failures are retried, the back-off and the retry quota.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "client/RetryPolicy.h"

using namespace tarnwick::client;
using std::chrono::milliseconds;

// Every throttling-style code is retried even with a plain 400 status.
TEST(RetryPolicy, ServiceErrorClasses) {
    for (const char* code :
         {"Throttling", "ThrottlingException", "ThrottledException", "RequestThrottledException",
          "TooManyRequestsException", "ProvisionedThroughputExceededException",
          "TransactionInProgressException", "RequestLimitExceeded", "BandwidthLimitExceeded",
          "LimitExceededException", "RequestThrottled", "SlowDown", "PriorRequestNotComplete",
          "EC2ThrottledException", "ServiceUnavailableError"}) {
        EXPECT_EQ(classifyServiceError(code, 400), RetryClass::Retry) << code;
    }
    // A numeric code with a matching 503 status is also retried.
    EXPECT_EQ(classifyServiceError("503", 503), RetryClass::Retry);
    // DatabaseResumingException gets its own class, separate from ordinary retries.
    EXPECT_EQ(classifyServiceError("DatabaseResumingException", 400), RetryClass::Resuming);
    // What may have run the statement, or can never succeed, is reported.
    for (const char* code :
         {"BadRequestException", "InternalServerErrorException", "InternalError", "RequestTimeout",
          "RequestTimeoutException", "StatementTimeoutException", "DatabaseErrorException",
          "ForbiddenException", "throttling", "500", "502", "504"}) {
        // Numeric codes double as their own status, and named codes use 400. Lowercase
        // "throttling" is not retried, so code matching is case-sensitive.
        const int status =
            std::isdigit(static_cast<unsigned char>(code[0])) ? std::atoi(code) : 400;
        EXPECT_EQ(classifyServiceError(code, status), RetryClass::None) << code;
    }
    EXPECT_EQ(classifyServiceError("InternalServerErrorException", 500), RetryClass::None);
}

// The results fit min(cap, base * 2^(attempt-1)) times the random factor. Attempt 3 gives 4000 *
// 0.5 = 2000, and attempt 6 would be 32000, so it is held at 20000. Attempt 60 must not overflow,
// and a factor of 0 gives no delay.
TEST(RetryPolicy, BackoffIsFullJitterUnderACap) {
    const milliseconds base(1000);
    const milliseconds cap(20000);
    EXPECT_EQ(backoffDelay(1, base, cap, 1.0), milliseconds(1000));
    EXPECT_EQ(backoffDelay(2, base, cap, 1.0), milliseconds(2000));
    EXPECT_EQ(backoffDelay(3, base, cap, 0.5), milliseconds(2000));
    EXPECT_EQ(backoffDelay(5, base, cap, 1.0), milliseconds(16000));
    EXPECT_EQ(backoffDelay(6, base, cap, 1.0), milliseconds(20000));
    EXPECT_EQ(backoffDelay(60, base, cap, 1.0), milliseconds(20000));
    EXPECT_EQ(backoffDelay(1, base, cap, 0.0), milliseconds(0));
}

// The bucket starts at 500, and exactly 100 acquisitions drain it, so kRetryCost is 5. One
// no-retry increment does not restore enough for a retry. Adding a timeout cost then allows
// exactly that cost but not two more, and releasing 10'000 tops out at 500.
TEST(RetryPolicy, QuotaTokens) {
    RetryQuota quota;
    EXPECT_EQ(quota.available(), 500);
    int retries = 0;
    while (quota.acquire(RetryQuota::kRetryCost)) {
        ++retries;
    }
    EXPECT_EQ(retries, 100);
    EXPECT_EQ(quota.available(), 0);
    quota.release(RetryQuota::kNoRetryIncrement);
    EXPECT_FALSE(quota.acquire(RetryQuota::kRetryCost));
    quota.release(RetryQuota::kTimeoutRetryCost);
    EXPECT_FALSE(quota.acquire(RetryQuota::kTimeoutRetryCost + 2));
    EXPECT_TRUE(quota.acquire(RetryQuota::kTimeoutRetryCost));
    quota.release(10'000);
    EXPECT_EQ(quota.available(), 500);
}
