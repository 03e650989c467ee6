#include "core/internal/ServiceClient.h"

namespace tarnwick {

client::ClientConfig clientConfig(const ConnectionConfig& config, const QString& secretAccessKey,
                                  const std::optional<QString>& sessionToken) {
    client::ClientConfig result;
    result.region = config.region.toStdString();
    result.credentials.accessKeyId = config.accessKeyId.toStdString();
    result.credentials.secretAccessKey = secretAccessKey.toStdString();
    if (sessionToken && !sessionToken->isEmpty())
        result.credentials.sessionToken = sessionToken->toStdString();
    return result;
}

}  // namespace tarnwick
