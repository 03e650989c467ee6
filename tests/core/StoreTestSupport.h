#pragma once

// Shared helpers of the store and keyring suites: a private storage folder per test and
// small record builders.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <optional>
#include <ostream>

#include "MemoryKeychainBackend.h"
#include "QtTestSupport.h"
#include "TestKeyring.h"
#include "core/AppStore.h"
#include "core/ConnectionConfig.h"
#include "core/Keychain.h"
#include "core/QueryHistoryItem.h"
#include "core/SavedQuery.h"
#include "core/Uuid.h"

namespace tarnwick::testing {

// Points XDG_DATA_HOME (and so AppStore::storageDirectory()) at a fresh temporary folder for
// the test's life, so no test ever sees the real home or another test's files.
//
// Outside scripts/test-session (someone running the binary by hand) keyring() is an in-memory
// keyring, never the developer's own: a store whose test deletes profiles is built on it.
class DataHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataHome_.isValid()) << "cannot create a temporary folder";
        previous_ = qgetenv("XDG_DATA_HOME");
        hadPrevious_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        switchDataHome(QString());
    }

    void TearDown() override {
        if (hadPrevious_)
            qputenv("XDG_DATA_HOME", previous_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Moves the data home to a subfolder of the temporary folder (not created here), so one
    // test can start several stores from scratch.
    void switchDataHome(const QString& subfolder) {
        current_ = subfolder.isEmpty() ? dataHome_.path() : dataHome_.path() + u'/' + subfolder;
        qputenv("XDG_DATA_HOME", current_.toUtf8());
    }

    // The keyring of this test's stores: the system keyring inside scripts/test-session (a
    // throwaway one), else an in-memory one.
    KeychainBackend& keyring() { return testKeyring(memoryKeyring_); }

    QString dataHome() const { return current_; }
    QString folder() const { return current_ + QStringLiteral("/Tarnwick"); }
    QString path(const QString& name) const { return folder() + u'/' + name; }

    // The names in the storage folder, sorted, once the queued writes are done.
    QStringList folderEntries() const {
        EXPECT_TRUE(AppStore::waitForWrites());
        return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                        QDir::Name);
    }

    void writeFile(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(folder());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // The file's bytes once the queued writes are done.
    std::optional<QByteArray> readFile(const QString& name) const {
        EXPECT_TRUE(AppStore::waitForWrites());
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

private:
    QTemporaryDir dataHome_;
    QString current_;
    MemoryKeychainBackend memoryKeyring_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

inline ConnectionConfig makeProfile(const QString& name, QUuid id = newUuid()) {
    ConnectionConfig c;
    c.id = id;
    c.name = name;
    c.region = QStringLiteral("eu-west-1");
    c.clusterArn = QStringLiteral("arn:aws:rds:eu-west-1:123456789012:cluster:") + name;
    c.secretArn = QStringLiteral("arn:aws:secretsmanager:eu-west-1:123456789012:secret:db/x");
    c.database = QStringLiteral("app");
    c.accessKeyId = QStringLiteral("AKIAEXAMPLE");
    return c;
}

inline SavedQuery makeSavedQuery(const QString& name, Instant updatedAt,
                                 std::optional<QUuid> connectionID = std::nullopt,
                                 QUuid id = newUuid()) {
    SavedQuery q;
    q.id = id;
    q.name = name;
    q.sql = QStringLiteral("SELECT '") + name + QStringLiteral("'");
    q.connectionID = connectionID;
    q.updatedAt = updatedAt;
    return q;
}

inline QueryHistoryItem makeHistoryItem(const QString& sql,
                                        std::optional<QUuid> connectionID = std::nullopt,
                                        Instant ranAt = 700000000) {
    QueryHistoryItem h;
    h.id = newUuid();
    h.sql = sql;
    h.connectionID = connectionID;
    h.ranAt = ranAt;
    h.succeeded = true;
    h.rowCount = 1;
    return h;
}

}  // namespace tarnwick::testing
