#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <optional>

namespace tarnwick {

// One column of a table's structure, as information_schema.columns lists it.
struct DBColumn {
    QString name;
    QString dataType;
    bool isNullable = true;
    std::optional<QString> defaultValue;  // column_default; absent for a NULL
    qint64 ordinal = 0;                   // ordinal_position; 0 when unreadable
    bool isPrimaryKey = false;

    // Identity in lists: the ordinal.
    qint64 id() const { return ordinal; }

    friend bool operator==(const DBColumn& a, const DBColumn& b);
};

size_t qHash(const DBColumn& c, size_t seed = 0);

}  // namespace tarnwick
