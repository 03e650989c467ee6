// JSON records, equality and hashing of SavedQuery and QueryHistoryItem.
#include <QHashFunctions>

#include "core/QueryHistoryItem.h"
#include "core/SavedQuery.h"
#include "core/UnicodeText.h"

namespace tarnwick {

namespace {

// Equal when both are absent, or when both are present and eq holds for their values. One present
// and one absent is unequal.
template <typename T, typename Eq>
bool optionalEquals(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || eq(*a, *b);
}

// A named function for UUID equality, so it can be passed to optionalEquals in the same way
// textEquals is.
bool uuidEq(const QUuid& a, const QUuid& b) {
    return a == b;
}

// Hashes presence before the value, which matches the way optionalEquals separates absent from
// present.
size_t hashOptionalUuid(const std::optional<QUuid>& id, size_t seed) {
    seed = ::qHash(id.has_value(), seed);
    return id ? ::qHash(*id, seed) : seed;
}

}  // namespace

// id, name, sql and updatedAt go through required readers and connectionID through an optional
// one. This matches toJson, which writes connectionID only when it is set.
SavedQuery SavedQuery::fromJson(const json::Json& obj) {
    json::object(obj);
    SavedQuery q;
    q.id = json::requiredUuid(obj, "id");
    q.name = json::requiredString(obj, "name");
    q.sql = json::requiredString(obj, "sql");
    q.connectionID = json::optionalUuid(obj, "connectionID");
    q.updatedAt = json::requiredNumber(obj, "updatedAt");
    return q;
}

// connectionID is added only when present, so a query bound to no profile has no such key at all.
json::Json SavedQuery::toJson() const {
    json::Json j{
        {"id", json::fromUuid(id)}, {"name", json::fromText(name)}, {"sql", json::fromText(sql)}};
    if (connectionID)
        j["connectionID"] = json::fromUuid(*connectionID);
    j["updatedAt"] = updatedAt;
    return j;
}

// Every field is compared, including updatedAt, so two saves of the same query at different
// instants are unequal.
bool operator==(const SavedQuery& a, const SavedQuery& b) {
    return a.id == b.id && textEquals(a.name, b.name) && textEquals(a.sql, b.sql) &&
           optionalEquals(a.connectionID, b.connectionID, uuidEq) && a.updatedAt == b.updatedAt;
}

// Folds in exactly the fields operator== compares, in a fixed order.
size_t qHash(const SavedQuery& q, size_t seed) {
    seed = ::qHash(q.id, seed);
    seed = textHash(q.name, seed);
    seed = textHash(q.sql, seed);
    seed = hashOptionalUuid(q.connectionID, seed);
    return ::qHash(q.updatedAt, seed);
}

QueryHistoryItem QueryHistoryItem::fromJson(const json::Json& obj) {
    json::object(obj);
    QueryHistoryItem h;
    h.id = json::requiredUuid(obj, "id");
    h.sql = json::requiredString(obj, "sql");
    h.connectionID = json::optionalUuid(obj, "connectionID");
    h.ranAt = json::requiredNumber(obj, "ranAt");
    h.succeeded = json::requiredBool(obj, "succeeded");
    h.rowCount = json::optionalInt64(obj, "rowCount");
    h.errorMessage = json::optionalString(obj, "errorMessage");
    return h;
}

// rowCount and errorMessage, like connectionID, are written only when present, while ranAt and
// succeeded are always written.
json::Json QueryHistoryItem::toJson() const {
    json::Json j{{"id", json::fromUuid(id)}, {"sql", json::fromText(sql)}};
    if (connectionID)
        j["connectionID"] = json::fromUuid(*connectionID);
    j["ranAt"] = ranAt;
    j["succeeded"] = succeeded;
    if (rowCount)
        j["rowCount"] = *rowCount;
    if (errorMessage)
        j["errorMessage"] = json::fromText(*errorMessage);
    return j;
}

bool operator==(const QueryHistoryItem& a, const QueryHistoryItem& b) {
    return a.id == b.id && textEquals(a.sql, b.sql) &&
           optionalEquals(a.connectionID, b.connectionID, uuidEq) && a.ranAt == b.ranAt &&
           a.succeeded == b.succeeded &&
           optionalEquals(a.rowCount, b.rowCount, std::equal_to<qint64>()) &&
           optionalEquals(a.errorMessage, b.errorMessage, textEquals);
}

// Spells out the presence-then-value step inline for rowCount and errorMessage, the same scheme
// hashOptionalUuid uses for connectionID.
size_t qHash(const QueryHistoryItem& h, size_t seed) {
    seed = ::qHash(h.id, seed);
    seed = textHash(h.sql, seed);
    seed = hashOptionalUuid(h.connectionID, seed);
    seed = ::qHash(h.ranAt, seed);
    seed = ::qHash(h.succeeded, seed);
    seed = ::qHash(h.rowCount.has_value(), seed);
    if (h.rowCount)
        seed = ::qHash(*h.rowCount, seed);
    seed = ::qHash(h.errorMessage.has_value(), seed);
    if (h.errorMessage)
        seed = textHash(*h.errorMessage, seed);
    return seed;
}

}  // namespace tarnwick
