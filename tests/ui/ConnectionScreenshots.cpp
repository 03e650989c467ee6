// Renders the connection screen to PNG files under <build>/screenshots (the paths are
// printed), so that its look can be checked by eye.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <iostream>
#include <memory>

#include "ConnectionScreenTestSupport.h"
#include "HostileNames.h"
#include "core/AppStore.h"
#include "ui/ConnectionEditorView.h"
#include "ui/ConnectionsView.h"

namespace tarnwick {
namespace {

using testing::ConnectionScreenTest;
using testing::makeProfile;
using testing::screenshotPath;
using testing::spinUntil;

void save(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    const QString path = screenshotPath(name);
    ASSERT_TRUE(image.save(path));
    std::cout << "screenshot: " << path.toStdString() << std::endl;
}

class ConnectionScreenshots : public ConnectionScreenTest {};

TEST_F(ConnectionScreenshots, StoredProfilesWithAConnectErrorAndAFailedTest) {
    ConnectionConfig prod = makeProfile("Elm Hollow DB (prod)", "red");
    prod.region = "eu-west-1";
    prod.database = "orders";
    ConnectionConfig staging = makeProfile("Staging", "teal");
    staging.database = "orders_staging";
    ConnectionConfig analytics = makeProfile("Analytics replica", "Purple");
    analytics.database = "warehouse";
    analytics.region = "us-east-2";
    seedProfiles({prod, staging, analytics});
    seedSecrets(prod, "example-secret-value", QStringLiteral("example-token"));

    AppStore store(keyring());
    ConnectionsView view(&store);
    view.resize(980, 640);
    view.show();
    view.setConnectError(
        QStringLiteral("Forbidden: credentials are invalid or the Data API is not accessible."));
    view.startConnectionTest();
    ASSERT_TRUE(
        spinUntil([&] { return view.testStatus() != ConnectionsView::TestStatus::testing(); }));
    save(&view, "connections-profiles.png");
}

TEST_F(ConnectionScreenshots, AnEmptyStoreWithTheNewDraft) {
    AppStore store(keyring());
    ConnectionsView view(&store);
    view.resize(980, 640);
    view.show();
    save(&view, "connections-empty.png");
}

TEST_F(ConnectionScreenshots, TheEditorWhileTestingAndAfterSuccess) {
    ConnectionEditorView editor;
    editor.resize(620, 600);
    ConnectionConfig profile = makeProfile("Staging", "teal");
    editor.setDraft(profile);
    editor.setSecretAccessKey("example");
    editor.setHasDeleteAction(true);
    editor.show();
    editor.setTestStatus(ConnectionTestStatus::testing());
    save(&editor, "connection-editor-testing.png");
    editor.setTestStatus(ConnectionTestStatus::success());
    save(&editor, "connection-editor-success.png");
}

TEST_F(ConnectionScreenshots, TheSwatchesWithKeyboardFocus) {
    ConnectionEditorView editor;
    editor.resize(620, 300);
    editor.setDraft(makeProfile("Staging", "teal"));
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    for (const char* raw : {"teal", "blue"}) {
        editor.findChild<QWidget*>(QStringLiteral("swatch-") + QLatin1String(raw))
            ->setFocus(Qt::TabFocusReason);
        QWidget* row = editor.findChild<QWidget*>(QStringLiteral("colorPickerRow"));
        QApplication::processEvents();
        const QImage image = row->grab().toImage().scaled(row->size() * 4);
        const QString path =
            screenshotPath(QStringLiteral("swatch-focus-%1.png").arg(QLatin1StringView(raw)));
        ASSERT_TRUE(image.save(path));
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }
}

TEST_F(ConnectionScreenshots, HostileNamesEverywhere) {
    std::vector<ConnectionConfig> profiles;
    for (const QString& name : testing::hostileNames()) {
        ConnectionConfig p = makeProfile(name, "orange");
        p.database = name;
        profiles.push_back(p);
    }
    seedProfiles(profiles);
    const QStringList names = testing::hostileNames();
    for (int selected : {0, 3, 5}) {
        AppStore store(keyring());
        ConnectionsView view(&store);
        view.resize(980, 640);
        view.show();
        view.setSelectedID(profiles.at(selected).id);
        view.setConnectError(names.at(selected));
        view.editor()->setTestStatus(ConnectionTestStatus::failure(names.at(selected)));
        save(&view, QStringLiteral("connections-hostile-%1.png").arg(selected));
    }
}

}  // namespace
}  // namespace tarnwick
