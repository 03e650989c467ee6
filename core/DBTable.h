#pragma once

#include <QString>
#include <cstddef>

namespace tarnwick {

// One table or view of the schema browser, as information_schema.tables lists it.
struct DBTable {
    QString schema;
    QString name;
    QString kind;  // table_type as the database spells it ("BASE TABLE", "VIEW", ...)

    // Identity in lists: schema + "." + name.
    QString id() const { return schema + QLatin1Char('.') + name; }

    friend bool operator==(const DBTable& a, const DBTable& b);
};

size_t qHash(const DBTable& t, size_t seed = 0);

}  // namespace tarnwick
