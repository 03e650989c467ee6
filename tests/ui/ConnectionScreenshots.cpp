// Renders the connection screen and its profile form to PNG files under
// <build>/screenshots/connections (the paths are printed), so that their look can be checked by
// eye. scripts/screenshots runs it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "ConnectionScreenTestSupport.h"
#include "HostileNames.h"
#include "Screenshots.h"
#include "core/AppStore.h"
#include "ui/ConnectionEditorView.h"
#include "ui/ConnectionsView.h"

namespace tarnwick {
namespace {

using testing::ConnectionScreenTest;
using testing::makeProfile;
using testing::settle;
using testing::spinUntil;

// settle runs the pending layout and paint work before the grab. The image is written under the
// "connections" folder with the given name. A failed write marks the test as failed but does not
// stop it.
void save(QWidget* widget, const QString& name) {
    settle();
    EXPECT_TRUE(testing::saveScreenshot(widget->grab(), QStringLiteral("connections"), name));
}

// Uses the shared fixture, so each screenshot test gets its own data folder and keyring, and the
// profiles it seeds are forgotten at its end.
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
    // All three profiles are seeded, but only prod gets a secret and a token.
    seedProfiles({prod, staging, analytics});
    seedSecrets(prod, "example-secret-value", QStringLiteral("example-token"));

    // The store is made after seeding, so it reads the three seeded profiles.
    AppStore store(keyring());
    ConnectionsView view(&store);
    view.resize(980, 640);
    view.show();
    view.setConnectError(
        QStringLiteral("Forbidden: credentials are invalid or the Data API is not accessible."));
    // The fixture points the endpoint at a loopback port where nothing listens, so this test ends
    // in a failure. spinUntil runs the event loop until the status leaves testing, so the grab
    // shows the failed result.
    view.startConnectionTest();
    // ASSERT, so a timeout stops the test before a half-finished screen is saved.
    ASSERT_TRUE(
        spinUntil([&] { return view.testStatus() != ConnectionsView::TestStatus::testing(); }));
    save(&view, "connections-profiles");
}

TEST_F(ConnectionScreenshots, AnEmptyStoreWithTheNewDraft) {
    AppStore store(keyring());
    ConnectionsView view(&store);
    view.resize(980, 640);
    view.show();
    // Nothing is seeded, so the screen shows its new unsaved draft.
    save(&view, "connections-empty");
}

TEST_F(ConnectionScreenshots, TheEditorWhileTestingAndAfterSuccess) {
    ConnectionEditorView editor;
    editor.resize(620, 600);
    ConnectionConfig profile = makeProfile("Staging", "teal");
    editor.setDraft(profile);
    editor.setSecretAccessKey("example");
    editor.setHasDeleteAction(true);
    editor.show();
    // The same editor is grabbed once per status, so the two pictures differ only in what the
    // status shows.
    editor.setTestStatus(ConnectionTestStatus::testing());
    save(&editor, "connection-editor-testing");
    editor.setTestStatus(ConnectionTestStatus::success());
    save(&editor, "connection-editor-success");
}

TEST_F(ConnectionScreenshots, TheSwatchesWithKeyboardFocus) {
    ConnectionEditorView editor;
    editor.resize(620, 300);
    editor.setDraft(makeProfile("Staging", "teal"));
    editor.show();
    // Keyboard focus reaches a widget only in the active window, so the test waits until the
    // editor's window is active.
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    for (const char* raw : {"teal", "blue"}) {
        // The focus is given with TabFocusReason, as a Tab key press would give it.
        editor.findChild<QWidget*>(QStringLiteral("swatch-") + QLatin1String(raw))
            ->setFocus(Qt::TabFocusReason);
        QWidget* row = editor.findChild<QWidget*>(QStringLiteral("colorPickerRow"));
        settle();
        // The colour row is grabbed and scaled up four times, so the focus drawing around a small
        // swatch can be seen pixel by pixel.
        EXPECT_TRUE(testing::saveScreenshot(row->grab().toImage().scaled(row->size() * 4),
                                            QStringLiteral("connections"),
                                            QStringLiteral("swatch-focus-") + QLatin1String(raw)));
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
    // Three of the names are shown selected, each in a fresh store and view. The same name also
    // serves as the connect error and the failure text.
    for (int selected : {0, 3, 5}) {
        AppStore store(keyring());
        ConnectionsView view(&store);
        view.resize(980, 640);
        view.show();
        view.setSelectedID(profiles.at(selected).id);
        view.setConnectError(names.at(selected));
        view.editor()->setTestStatus(ConnectionTestStatus::failure(names.at(selected)));
        // The file name carries the index, for example connections-hostile-3.
        save(&view, QStringLiteral("connections-hostile-%1").arg(selected));
    }
}

}  // namespace
}  // namespace tarnwick
