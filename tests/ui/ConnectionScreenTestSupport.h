#pragma once

// Helpers of the connection-screen suites: a private storage folder and keyring
// hygiene per test, profile builders, event-loop helpers and the local Data API endpoint.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "LocalDataApi.h"
#include "LocalProfile.h"
#include "MemoryKeychainBackend.h"
#include "QtTestSupport.h"
#include "TestKeyring.h"
#include "core/AppStore.h"
#include "core/ConnectionConfig.h"
#include "core/Keychain.h"
#include "core/Uuid.h"

namespace tarnwick::testing {

// Compares two secrets without ever printing them.
inline ::testing::AssertionResult sameSecret(const std::optional<QString>& actual,
                                             const std::optional<QString>& expected) {
    if (actual.has_value() != expected.has_value())
        return ::testing::AssertionFailure()
               << "one secret is present and the other absent (actual "
               << (actual ? "present" : "absent") << ")";
    if (actual && *actual != *expected)
        return ::testing::AssertionFailure() << "the secrets differ (values not shown)";
    return ::testing::AssertionSuccess();
}

inline ConnectionConfig makeProfile(const QString& name, const QString& colorName = "blue") {
    ConnectionConfig p;
    p.id = newUuid();
    p.name = name;
    p.region = QStringLiteral("eu-central-1");
    p.clusterArn = QStringLiteral("arn:aws:rds:eu-central-1:123456789012:cluster:") + name;
    p.secretArn = QStringLiteral("arn:aws:secretsmanager:eu-central-1:123456789012:secret:x");
    p.database = QStringLiteral("db_") + name;
    p.accessKeyId = QStringLiteral("AKIAEXAMPLE") + name.toUpper();
    p.colorName = colorName;
    return p;
}

// Each test gets its own storage folder (XDG_DATA_HOME) before any store exists, and every
// keyring item that a test's profiles may have left behind is removed at its end. The stores
// and keyring calls of a test use keyring(): outside scripts/test-session an in-memory keyring
// instead of the developer's own.
class ConnectionScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataHome_.isValid());
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_.path()));
        // A connection test never leaves the machine: without a local endpoint it goes to a
        // loopback port where nothing listens.
        qputenv("AWS_ENDPOINT_URL_RDS_DATA", "http://127.0.0.1:9");
    }

    void TearDown() override {
        for (const QUuid& id : profilesToForget_) {
            try {
                keychain().remove(secretAccessKeyAccount(id));
                keychain().remove(sessionTokenAccount(id));
            } catch (const KeychainError&) {
            }
        }
        qunsetenv("AWS_ENDPOINT_URL_RDS_DATA");
        if (hadDataHome_)
            qputenv("XDG_DATA_HOME", previousDataHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // The keyring of this test's stores: the system keyring inside scripts/test-session (a
    // throwaway one), else an in-memory one.
    KeychainBackend& keyring() { return testKeyring(memoryKeyring_); }
    Keychain keychain() { return Keychain(keyring()); }

    // Remembers a profile id whose keyring items are removed after the test.
    void forgetAfterwards(const QUuid& id) { profilesToForget_.push_back(id); }

    // Writes profiles into connections.json and their secrets into the keyring, as an earlier
    // run of the application would have left them; the store under test reads them afresh.
    void seedProfiles(const std::vector<ConnectionConfig>& profiles) {
        AppStore seeding(keyring());
        for (const ConnectionConfig& p : profiles) {
            seeding.upsertConnection(p);
            forgetAfterwards(p.id);
        }
    }

    void seedSecrets(const ConnectionConfig& profile, const QString& secret,
                     const std::optional<QString>& token = std::nullopt) {
        forgetAfterwards(profile.id);
        keychain().save(secret, secretAccessKeyAccount(profile.id));
        if (token)
            keychain().save(*token, sessionTokenAccount(profile.id));
    }

    std::optional<QString> storedSecret(const QUuid& id) {
        return keychain().read(secretAccessKeyAccount(id));
    }
    std::optional<QString> storedToken(const QUuid& id) {
        return keychain().read(sessionTokenAccount(id));
    }

    // A local endpoint for this test; AWS_ENDPOINT_URL_RDS_DATA points the service at it.
    std::unique_ptr<LocalDataApi> startEndpoint() {
        auto api = LocalDataApi::start();
        if (api)
            qputenv("AWS_ENDPOINT_URL_RDS_DATA", QByteArray::fromStdString(api->endpointUrl));
        return api;
    }

    QString dataFolder() const { return dataHome_.path() + QStringLiteral("/Tarnwick"); }

private:
    QTemporaryDir dataHome_;
    QByteArray previousDataHome_;
    bool hadDataHome_ = false;
    MemoryKeychainBackend memoryKeyring_;
    std::vector<QUuid> profilesToForget_;
};

// Finds a named child or fails the test.
template <typename T>
T* child(const QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no child named " << name;
    return found;
}

}  // namespace tarnwick::testing
