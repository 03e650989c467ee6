#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace tarnwick {

// One column of a fetched result; ids are fresh on every fetch.
struct QueryColumn {
    QUuid id;
    QString name;
    std::optional<QString> typeName;

    friend bool operator==(const QueryColumn& a, const QueryColumn& b);
};

size_t qHash(const QueryColumn& c, size_t seed = 0);

}  // namespace tarnwick
