#pragma once

// How a query service reaches its cluster: the Data API client it sends its calls through, and
// the client settings for a profile. Core-internal: the client layer stays out of core's public
// headers, so only core itself (and core's own tests) build or hand over a client.

#include <QString>
#include <memory>
#include <optional>

#include "client/DataApiClient.h"
#include "core/ConnectionConfig.h"

namespace tarnwick {

// The client a service calls. The service and every call it has in flight each hold a
// reference, so the client outlives a service dropped mid-call.
struct ServiceClient {
    std::shared_ptr<client::DataApiClient> client;
};

// The client settings for a profile and its secrets (region and credentials only).
client::ClientConfig clientConfig(const ConnectionConfig& config, const QString& secretAccessKey,
                                  const std::optional<QString>& sessionToken);

}  // namespace tarnwick
