#pragma once

// Pieces of the workspace suites: a workspace over the local Data API endpoint with its store in
// a private data folder, a way to wait for tasks that nobody keeps, and a client that holds
// chosen calls back so that replies can be made to arrive late.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "LocalDataApi.h"
#include "LocalEndpointTest.h"
#include "QtTestSupport.h"
#include "client/DataApiClient.h"
#include "core/AppStore.h"
#include "core/ConnectionConfig.h"
#include "core/RDSDataService.h"
#include "core/Uuid.h"
#include "core/WorkspaceViewModel.h"

namespace tarnwick::testing {

// Each test gets its own endpoint process with a fresh database, and a private data folder for
// the store (XDG_DATA_HOME).
class WorkspaceTest : public LocalEndpointTest {
protected:
    // Opens the profile the way the connect task does.
    std::shared_ptr<WorkspaceViewModel> open() {
        return WorkspaceViewModel::create(profile, secretAccessKey, std::nullopt, store.get());
    }

    // Opens the profile over a client that can hold calls back.
    std::shared_ptr<WorkspaceViewModel> openHolding(std::shared_ptr<HoldingClient>& holding) {
        return WorkspaceViewModel::create(holdingService(profile, holding), store.get());
    }

    // A new store that reads the files again (the old one goes first, so nothing is shared).
    void reopenStore() {
        store.reset();
        store = std::make_unique<AppStore>();
    }

    // The path of a stored file, once the store's queued writes are done.
    QString storagePath(const QString& name) const {
        EXPECT_TRUE(AppStore::waitForWrites());
        return dataHome() + QStringLiteral("/Tarnwick/") + name;
    }
    void writeStorageFile(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(dataHome() + QStringLiteral("/Tarnwick"));
        QFile file(storagePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The file's bytes, or nothing when it does not exist.
    std::optional<QByteArray> readStorageFile(const QString& name) const {
        QFile file(storagePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    QJsonObject draftsFile() const {
        return QJsonDocument::fromJson(readStorageFile(QStringLiteral("drafts.json")).value_or(""))
            .object();
    }
};

}  // namespace tarnwick::testing
