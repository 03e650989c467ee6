#pragma once

// Shared parts of the workspace-screen suites: a workspace over the local Data API endpoint
// (real PostgreSQL) with its store in a private data folder, a client that holds chosen calls
// back so that a request can be kept in flight, and event-loop helpers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "LocalDataApi.h"
#include "LocalEndpointTest.h"
#include "QtTestSupport.h"
#include "client/DataApiClient.h"
#include "core/AppStore.h"
#include "core/ConnectionConfig.h"
#include "core/Instant.h"
#include "core/QueryHistoryItem.h"
#include "core/RDSDataService.h"
#include "core/SavedQuery.h"
#include "core/Uuid.h"
#include "core/WorkspaceViewModel.h"
#include "ui/WorkspaceView.h"

namespace tarnwick::testing {

// Each test gets its own endpoint with a fresh database, a private data folder for the store
// (XDG_DATA_HOME) and a workspace for one profile on that endpoint, whose client can hold calls.
class WorkspaceScreenTest : public LocalEndpointTest {
protected:
    void TearDown() override {
        if (holding)
            holding->release();
        // Let tasks in flight finish before their workspace and store go.
        if (vm)
            spinUntil([&] {
                return !vm->isRunningConsole() && !vm->isLoadingSchema() &&
                       !vm->isLoadingTableContent() && !vm->isLoadingStructure();
            });
        settle();
        vm.reset();
        LocalEndpointTest::TearDown();
    }

    // Opens the profile's workspace over a client that can hold calls back.
    std::shared_ptr<WorkspaceViewModel> openWorkspace() { return openWorkspaceFor(profile); }
    std::shared_ptr<WorkspaceViewModel> openWorkspaceFor(const ConnectionConfig& p) {
        return WorkspaceViewModel::create(holdingService(p, holding), store.get());
    }

    // Loads the schema and waits for it.
    void loadSchema() {
        startAndWait([&] { return vm->loadSchema(); }, [&] { return !vm->isLoadingSchema(); });
    }

    template <typename Start, typename Done>
    void startAndWait(Start start, Done done) {
        [[maybe_unused]] QCoro::Task<> task = start();
        ASSERT_TRUE(spinUntil(done));
    }

    QueryHistoryItem historyEntry(const QString& sql, std::optional<QUuid> connectionID,
                                  bool succeeded, Instant ranAt) const {
        QueryHistoryItem h;
        h.id = newUuid();
        h.sql = sql;
        h.connectionID = connectionID;
        h.ranAt = ranAt;
        h.succeeded = succeeded;
        if (succeeded)
            h.rowCount = 1;
        else
            h.errorMessage = QStringLiteral("failed");
        return h;
    }

    SavedQuery savedQuery(const QString& name, const QString& sql,
                          std::optional<QUuid> connectionID, Instant updatedAt) const {
        SavedQuery q;
        q.id = newUuid();
        q.name = name;
        q.sql = sql;
        q.connectionID = connectionID;
        q.updatedAt = updatedAt;
        return q;
    }

    std::shared_ptr<HoldingClient> holding;
    std::shared_ptr<WorkspaceViewModel> vm;
};

// A workspace screen test with the whole workspace shell shown in an active window.
class WorkspaceShellTest : public WorkspaceScreenTest {
protected:
    void TearDown() override {
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    void openShell() {
        view = std::make_unique<WorkspaceView>(vm, store.get());
        view->resize(1100, 700);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    std::unique_ptr<WorkspaceView> view;
};

}  // namespace tarnwick::testing
