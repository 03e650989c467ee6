#pragma once

#include <QString>
#include <QUuid>

#include "core/JsonRecord.h"

namespace tarnwick {

// One connection profile. It never holds a secret (see AWSSecretCredentials).
struct ConnectionConfig {
    QUuid id;
    QString name;
    QString region;
    QString clusterArn;
    QString secretArn;
    QString database;
    QString accessKeyId;
    QString colorName = QStringLiteral("gray");

    // A profile the user has not filled in yet: a new id, "New Connection" in eu-west-1, gray,
    // every other field empty.
    static ConnectionConfig newProfile();

    // True when region, cluster ARN, secret ARN, database and access key id are all non-empty.
    bool isComplete() const;

    // Throws JsonDecodeError when the record lacks a required member or has a wrong type.
    static ConnectionConfig fromJson(const json::Json& obj);
    json::Json toJson() const;

    friend bool operator==(const ConnectionConfig& a, const ConnectionConfig& b);
};

size_t qHash(const ConnectionConfig& c, size_t seed = 0);

}  // namespace tarnwick
