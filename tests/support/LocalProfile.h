#pragma once

// A connection profile for a local Data API endpoint; its secret access key is the endpoint's
// (api.secretAccessKey).

#include <QString>

#include "LocalDataApi.h"
#include "QtTestSupport.h"
#include "core/ConnectionConfig.h"
#include "core/Uuid.h"

namespace tarnwick::testing {

inline ConnectionConfig profileFor(const LocalDataApi& api,
                                   const QString& name = QStringLiteral("Local")) {
    ConnectionConfig p;
    p.id = newUuid();
    p.name = name;
    p.region = qs(api.region);
    p.clusterArn = qs(api.clusterArn);
    p.secretArn = qs(api.secretArn);
    p.database = qs(api.database);
    p.accessKeyId = qs(api.accessKeyId);
    p.colorName = QStringLiteral("green");
    return p;
}

}  // namespace tarnwick::testing
