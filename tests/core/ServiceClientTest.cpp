// The client settings a query service builds for a profile and its secrets.

#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>

#include "client/DataApiClient.h"
#include "core/ConnectionConfig.h"
#include "core/internal/ServiceClient.h"

namespace tarnwick {
namespace {

// clientConfig copies the region without trimming its spaces and copies the access key as given.
// The secret is converted to UTF-8, so its one non-ASCII character becomes two bytes.
TEST(ServiceClientConfig, CarriesRegionAndStaticCredentialsAsGiven) {
    ConnectionConfig profile;
    profile.region = QStringLiteral(" eu-west-1 ");
    profile.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    const auto config =
        clientConfig(profile, QStringLiteral("s3cr\u00E9t"), QStringLiteral("token"));
    EXPECT_EQ(config.region, " eu-west-1 ");
    EXPECT_EQ(config.credentials.accessKeyId, "AKIDEXAMPLE");
    EXPECT_EQ(config.credentials.secretAccessKey, "s3cr\xC3\xA9t");
    EXPECT_EQ(config.credentials.sessionToken, std::optional<std::string>("token"));
    // Every other setting stays at the client's default.
    const client::ClientConfig defaults;
    EXPECT_EQ(config.endpointOverride, defaults.endpointOverride);
    EXPECT_EQ(config.maxAttempts, defaults.maxAttempts);
    EXPECT_EQ(config.readTimeout, defaults.readTimeout);
}

// An empty QString and nullopt both leave the session token absent, so an empty token is treated
// the same as no token.
TEST(ServiceClientConfig, EmptyOrAbsentSessionTokenMeansNone) {
    const ConnectionConfig profile;
    EXPECT_FALSE(
        clientConfig(profile, QStringLiteral("k"), QString()).credentials.sessionToken.has_value());
    EXPECT_FALSE(clientConfig(profile, QStringLiteral("k"), std::nullopt)
                     .credentials.sessionToken.has_value());
}

}  // namespace
}  // namespace tarnwick
