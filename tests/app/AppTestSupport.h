#pragma once

// Shared pieces of the application suites: the real application object with its real windows,
// a private data folder per test (set before any store exists), the keyring of
// scripts/test-session (an in-memory one when run outside it, never the developer's own), the
// local Data API endpoint over real PostgreSQL loaded with the demo's sample database, and
// helpers that drive the screens as a user would: typing, clicking, choosing menu items.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "LocalDataApi.h"
#include "MemoryKeychainBackend.h"
#include "QtTestSupport.h"
#include "TestKeyring.h"
#include "app/TarnwickApp.h"
#include "core/AppStore.h"
#include "core/Keychain.h"
#include "core/RDSDataService.h"
#include "core/WorkspaceViewModel.h"
#include "ui/ConnectionEditorView.h"
#include "ui/ConnectionsView.h"
#include "ui/ContentView.h"
#include "ui/SidebarListView.h"
#include "ui/WorkspaceView.h"

namespace tarnwick::testing {

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The demo's sample database: schemas shop and reporting, a few thousand rows, a view and
// functions.
inline std::string sampleSql() {
    return readFile(QStringLiteral(TARNWICK_SOURCE_DIR "/tools/demo/sample.sql")).toStdString();
}

// Replaces a text field's contents by typing, as a user who selected all would.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

inline void clickSidebarRow(SidebarListView* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
}

inline int sidebarRowNamed(SidebarListView* list, const QString& title) {
    const QList<SidebarRow>& rows = list->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == SidebarRow::Kind::Item && rows[i].title == title)
            return i;
    }
    return -1;
}

// The texts of a menu's items; separators as "-".
inline QStringList menuTexts(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

inline QAction* menuItem(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->text() == text)
            return a;
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
}

// Each test gets the real application object, its own data folder and its own endpoint over a
// fresh database with the sample data. Windows are closed and their tasks run out before the
// folder and the endpoint go.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid()) << "cannot create a temporary folder";
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
        // Window places are remembered in the user's settings: keep them in the test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home_.path() + QStringLiteral("/config"));
        if (wantsEndpoint()) {
            api = LocalDataApi::start();
            ASSERT_TRUE(api) << LocalDataApi::lastStartError();
            api->execAdminSql(sampleSql());
            qputenv("AWS_ENDPOINT_URL_RDS_DATA", QByteArray::fromStdString(api->endpointUrl));
        } else {
            // Nothing may leave the machine: a loopback port where nothing listens.
            qputenv("AWS_ENDPOINT_URL_RDS_DATA", "http://127.0.0.1:9");
        }
        TarnwickApp::configureApplication();
        app = std::make_unique<TarnwickApp>(keyring());
    }

    void TearDown() override {
        // Every profile that was ever stored leaves no keyring items behind.
        std::vector<QUuid> ids;
        {
            AppStore store(keyring());
            for (const ConnectionConfig& p : store.connections())
                ids.push_back(p.id);
        }
        app.reset();
        settle();
        // Tasks still in flight keep their workspaces; let them end before the endpoint stops.
        EXPECT_TRUE(spinUntil([&] {
            for (const auto& w : workspaces_) {
                if (!w.expired())
                    return false;
            }
            // Connection tests too: a call on the pool is a task not yet ended.
            return !RDSDataService::hasCallsInFlight();
        })) << "a workspace outlived its window and its requests";
        // The tasks whose calls have just ended resume and end.
        settle();
        for (const QUuid& id : ids) {
            try {
                keychain().remove(secretAccessKeyAccount(id));
                keychain().remove(sessionTokenAccount(id));
            } catch (const KeychainError&) {
            }
        }
        api.reset();
        qunsetenv("AWS_ENDPOINT_URL_RDS_DATA");
        qunsetenv("XDG_DATA_HOME");
    }

    // The keyring of the application's stores: the throwaway system keyring of
    // scripts/test-session, an in-memory one outside it (never the developer's own).
    KeychainBackend& keyring() { return testKeyring(memoryKeyring_); }
    Keychain keychain() { return Keychain(keyring()); }

    // Suites without network use override this.
    virtual bool wantsEndpoint() const { return true; }

    QString dataFolder() const { return home_.path() + QStringLiteral("/Tarnwick"); }

    // A new window of the group, shown and active.
    TarnwickWindow* openWindow() {
        TarnwickWindow* w = app->newWindow();
        w->show();
        activate(w);
        return w;
    }

    static void activate(QWidget* w) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // Follows a window's workspaces so that TearDown can wait for their tasks.
    void track(const std::shared_ptr<WorkspaceViewModel>& vm) {
        if (vm)
            workspaces_.push_back(vm);
    }

    static ConnectionsView* connections(TarnwickWindow* w) {
        return w->contentView()->connectionsView();
    }
    static WorkspaceView* workspace(TarnwickWindow* w) { return w->contentView()->workspaceView(); }
    static ConnectionEditorView* editor(TarnwickWindow* w) { return connections(w)->editor(); }
    template <typename T = QLineEdit>
    static T* field(TarnwickWindow* w, const char* name) {
        T* found = editor(w)->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no field " << name;
        return found;
    }
    static QPushButton* editorButton(TarnwickWindow* w, const char* name) {
        return field<QPushButton>(w, name);
    }

    // On the connection screen: "New Connection", then the form filled in for the local
    // endpoint by typing, then "Save". Returns the saved profile's id.
    QUuid createProfileThroughTheForm(TarnwickWindow* w, const QString& name,
                                      const QString& colorName = QStringLiteral("green")) {
        ConnectionsView* screen = connections(w);
        EXPECT_NE(screen, nullptr) << "not on the connection screen";
        if (!screen)
            return {};
        QTest::mouseClick(screen->newConnectionButton(), Qt::LeftButton);
        typeInto(field(w, "nicknameField"), name);
        QTest::mouseClick(
            editor(w)->findChild<QAbstractButton*>(QStringLiteral("swatch-") + colorName),
            Qt::LeftButton);
        typeInto(field(w, "regionField"), qs(api->region));
        typeInto(field(w, "clusterArnField"), qs(api->clusterArn));
        typeInto(field(w, "secretArnField"), qs(api->secretArn));
        typeInto(field(w, "databaseField"), qs(api->database));
        typeInto(field(w, "accessKeyIdField"), qs(api->accessKeyId));
        typeInto(field(w, "secretAccessKeyField"), qs(api->secretAccessKey));
        QTest::mouseClick(editorButton(w, "saveButton"), Qt::LeftButton);
        EXPECT_TRUE(screen->selectedID().has_value()) << "the saved profile is not selected";
        return screen->selectedID().value_or(QUuid());
    }

    // Clicks the profile's row in the connection list.
    static void clickProfileRow(TarnwickWindow* w, const QUuid& id) {
        QListView* list = connections(w)->connectionList();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(ConnectionsView::ProfileIDRole).toUuid() == id) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(index).center());
                return;
            }
        }
        ADD_FAILURE() << "no row for the profile";
    }

    // "Connect" on the connection screen, then waits for the workspace with its schema loaded.
    void connectAndWaitForSchema(TarnwickWindow* w) {
        QTest::mouseClick(editorButton(w, "connectButton"), Qt::LeftButton);
        waitForWorkspace(w);
    }

    void waitForWorkspace(TarnwickWindow* w) {
        ASSERT_TRUE(spinUntil([&] { return workspace(w) != nullptr; }))
            << "the workspace did not open";
        track(w->contentView()->workspace());
        const auto vm = w->contentView()->workspace();
        ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingSchema() && !vm->tables().isEmpty(); }))
            << "the schema did not load: " << vm->schemaError().value_or(QString()).toStdString();
    }

    // Opens the connection badge's menu under the badge (without a nested event loop).
    static QMenu* openBadgeMenu(TarnwickWindow* w) {
        QToolButton* badge = workspace(w)->connectionBadge();
        QMenu* menu = workspace(w)->connectionMenu();
        menu->popup(badge->mapToGlobal(QPoint(0, badge->height())));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        return menu;
    }

    // Chooses an item of the connection badge's menu as a user would: opens the menu and
    // clicks the item.
    static void chooseFromBadgeMenu(TarnwickWindow* w, const QString& text) {
        QPointer<QMenu> menu = openBadgeMenu(w);
        if (QAction* item = menuItem(menu, text))
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        EXPECT_TRUE(spinUntil([&] { return !menu || !menu->isVisible(); }));
    }

    // A profile for the local endpoint stored as an earlier run would have left it: in
    // connections.json and its secret in the keyring.
    ConnectionConfig seedProfile(const QString& name, const QString& colorName) {
        ConnectionConfig p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.region = qs(api->region);
        p.clusterArn = qs(api->clusterArn);
        p.secretArn = qs(api->secretArn);
        p.database = qs(api->database);
        p.accessKeyId = qs(api->accessKeyId);
        p.colorName = colorName;
        AppStore store(keyring());
        store.upsertConnection(p);
        keychain().save(qs(api->secretAccessKey), secretAccessKeyAccount(p.id));
        return p;
    }

    std::unique_ptr<LocalDataApi> api;
    std::unique_ptr<TarnwickApp> app;

private:
    QTemporaryDir home_;
    MemoryKeychainBackend memoryKeyring_;
    std::vector<std::weak_ptr<WorkspaceViewModel>> workspaces_;
};

}  // namespace tarnwick::testing
