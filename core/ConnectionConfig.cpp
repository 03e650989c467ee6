/*
 * Creates, checks, stores and compares connection profiles. newProfile fills only id, name, region
 * and colour, so its result fails isComplete until the user supplies the cluster, secret, database
 * and key fields. fromJson reads the same eight members that toJson writes, so a written record
 * reads back unchanged. operator== and qHash cover those same eight fields in the same order, the
 * pairing a hash key needs.
 */
#include "core/ConnectionConfig.h"

#include <QHashFunctions>

#include "core/UnicodeText.h"
#include "core/Uuid.h"

namespace tarnwick {

ConnectionConfig ConnectionConfig::newProfile() {
    ConnectionConfig fresh;
    fresh.id = newUuid();
    fresh.name = QStringLiteral("New Connection");
    fresh.region = QStringLiteral("eu-west-1");
    fresh.colorName = QStringLiteral("gray");
    return fresh;
}

// Name, id and colorName are not checked, so a profile with an empty name can still be complete.
bool ConnectionConfig::isComplete() const {
    return !region.isEmpty() && !clusterArn.isEmpty() && !secretArn.isEmpty() &&
           !database.isEmpty() && !accessKeyId.isEmpty();
}

ConnectionConfig ConnectionConfig::fromJson(const json::Json& obj) {
    // Called only for its check: a record that is not an object throws JsonDecodeError before any
    // member is read.
    json::object(obj);
    ConnectionConfig c;
    c.id = json::requiredUuid(obj, "id");
    c.name = json::requiredString(obj, "name");
    c.region = json::requiredString(obj, "region");
    c.clusterArn = json::requiredString(obj, "clusterArn");
    c.secretArn = json::requiredString(obj, "secretArn");
    c.database = json::requiredString(obj, "database");
    c.accessKeyId = json::requiredString(obj, "accessKeyId");
    // Missing or null gives gray, matching newProfile; a colorName that is not a string still
    // throws.
    c.colorName = json::optionalString(obj, "colorName").value_or(QStringLiteral("gray"));
    return c;
}

json::Json ConnectionConfig::toJson() const {
    return json::Json{{"id", json::fromUuid(id)},
                      {"name", json::fromText(name)},
                      {"region", json::fromText(region)},
                      {"clusterArn", json::fromText(clusterArn)},
                      {"secretArn", json::fromText(secretArn)},
                      {"database", json::fromText(database)},
                      {"accessKeyId", json::fromText(accessKeyId)},
                      {"colorName", json::fromText(colorName)}};
}

bool operator==(const ConnectionConfig& a, const ConnectionConfig& b) {
    return a.id == b.id && textEquals(a.name, b.name) && textEquals(a.region, b.region) &&
           textEquals(a.clusterArn, b.clusterArn) && textEquals(a.secretArn, b.secretArn) &&
           textEquals(a.database, b.database) && textEquals(a.accessKeyId, b.accessKeyId) &&
           textEquals(a.colorName, b.colorName);
}

size_t qHash(const ConnectionConfig& c, size_t seed) {
    // Qualified so the QUuid overload is used rather than this file's qHash overloads.
    seed = ::qHash(c.id, seed);
    // Iterating over pointers avoids copying each string into the initializer list.
    for (const QString* s : {&c.name, &c.region, &c.clusterArn, &c.secretArn, &c.database,
                             &c.accessKeyId, &c.colorName}) {
        seed = textHash(*s, seed);
    }
    return seed;
}

}  // namespace tarnwick
