#pragma once

// Small helpers for reading and writing the stored JSON records.

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace tarnwick {

// A record that does not have the shape its reader expects.
class JsonDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

using Json = nlohmann::json;

// Member access: "required" throws JsonDecodeError when missing, null or of the wrong type;
// "optional" gives nothing for a missing or null member and throws for the wrong type.
const Json& object(const Json& j);
QString requiredString(const Json& obj, const char* key);
std::optional<QString> optionalString(const Json& obj, const char* key);
QUuid requiredUuid(const Json& obj, const char* key);
std::optional<QUuid> optionalUuid(const Json& obj, const char* key);
double requiredNumber(const Json& obj, const char* key);
bool requiredBool(const Json& obj, const char* key);
std::optional<qint64> optionalInt64(const Json& obj, const char* key);

Json fromText(const QString& s);
Json fromUuid(const QUuid& id);

// Parses bytes; throws JsonDecodeError when they are not JSON.
Json parse(const QByteArray& bytes);
// Compact JSON with every "/" inside a string written as "\/".
QByteArray writeCompact(const Json& j);

}  // namespace json
}  // namespace tarnwick
