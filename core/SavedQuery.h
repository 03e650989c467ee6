#pragma once

#include <QString>
#include <QUuid>
#include <optional>

#include "core/Instant.h"
#include "core/JsonRecord.h"

namespace tarnwick {

// A named SQL text the user saved from the console.
struct SavedQuery {
    QUuid id;
    QString name;
    QString sql;
    std::optional<QUuid> connectionID;  // absent: belongs to no profile
    Instant updatedAt = 0;

    static SavedQuery fromJson(const json::Json& obj);  // throws JsonDecodeError
    json::Json toJson() const;

    friend bool operator==(const SavedQuery& a, const SavedQuery& b);
};

size_t qHash(const SavedQuery& q, size_t seed = 0);

}  // namespace tarnwick
