#pragma once

#include <QString>
#include <cstddef>
#include <optional>

namespace tarnwick {

// One routine of the schema browser, as information_schema.routines lists it.
struct DBFunction {
    QString schema;
    QString name;
    std::optional<QString> returnType;  // data_type; absent for a NULL

    // Identity in lists: schema + "." + name, so overloads share one identity.
    QString id() const { return schema + QLatin1Char('.') + name; }

    friend bool operator==(const DBFunction& a, const DBFunction& b);
};

size_t qHash(const DBFunction& f, size_t seed = 0);

}  // namespace tarnwick
