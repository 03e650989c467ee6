#pragma once

// RDS Data API client: ExecuteStatement over HTTPS, signed with SigV4, with retries.
// Synchronous and thread-safe: one client may serve several calls at once.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "client/DataApiTypes.h"
#include "client/SigV4.h"

namespace tarnwick::client {

class ReplySink;

struct ClientConfig {
    std::string region;
    SigV4Credentials credentials;
    // Empty: AWS_ENDPOINT_URL_RDS_DATA, then AWS_ENDPOINT_URL, then the regional endpoint.
    std::string endpointOverride;
    // Defaults are the production values; tests shorten them.
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds readTimeout{60'000};
    int maxAttempts = 3;
    std::chrono::milliseconds maxBackoff{20'000};
    std::chrono::milliseconds backoffBase{1'000};
    std::chrono::milliseconds resumingBudget{40'000};
    // Replies above this size are refused (the service caps its replies at 1 MiB).
    std::size_t maxReplyBytes = 64u << 20;
    // Empty: the system CA store. Another bundle replaces it; the certificate and host name
    // checks stay on either way.
    std::string caFile;
};

// Thrown by DataApiClient::create when the client cannot be built; what() says why.
class ClientInitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataApiClient {
public:
    static std::shared_ptr<DataApiClient> create(ClientConfig config);
    virtual ~DataApiClient() = default;

    virtual ExecuteStatementOutcome executeStatement(const ExecuteStatementRequest& request) = 0;

    // The same call, with a successful reply read straight into `sink` instead of into
    // records (see ReplySink). Nothing: success. On failure the sink may hold part of the
    // reply. This default delivers the records of executeStatement.
    virtual std::optional<ClientError> executeStatementInto(const ExecuteStatementRequest& request,
                                                            ReplySink& sink);

protected:
    DataApiClient() = default;
};

}  // namespace tarnwick::client
