#pragma once

#include <QString>
#include <QUuid>
#include <optional>

#include "core/Instant.h"
#include "core/JsonRecord.h"

namespace tarnwick {

// One run of the console and its outcome.
struct QueryHistoryItem {
    QUuid id;
    QString sql;
    std::optional<QUuid> connectionID;  // absent: belongs to no profile
    Instant ranAt = 0;
    bool succeeded = false;
    std::optional<qint64> rowCount;       // successful runs
    std::optional<QString> errorMessage;  // failed runs

    static QueryHistoryItem fromJson(const json::Json& obj);  // throws JsonDecodeError
    json::Json toJson() const;

    friend bool operator==(const QueryHistoryItem& a, const QueryHistoryItem& b);
};

size_t qHash(const QueryHistoryItem& h, size_t seed = 0);

}  // namespace tarnwick
