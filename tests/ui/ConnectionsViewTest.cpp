// The connection screen with a real store (files in a temporary folder), the real keyring of
// scripts/test-session and, for the connection test, the local Data API endpoint.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <memory>
#include <vector>

#include "ConnectionScreenTestSupport.h"
#include "HostileNames.h"
#include "core/AppStore.h"
#include "core/ConnectionTest.h"
#include "core/RDSDataError.h"
#include "core/RDSDataService.h"
#include "ui/ConnectionEditorView.h"
#include "ui/ConnectionsView.h"
#include "ui/platform/LineLimitedLabel.h"
#include "ui/platform/ProfileColors.h"

namespace tarnwick {
namespace {

using testing::child;
using testing::ConnectionScreenTest;
using testing::LocalDataApi;
using testing::makeProfile;
using testing::profileFor;
using testing::sameSecret;
using testing::spinUntil;
using Status = ConnectionsView::TestStatus;

// The connection tests a screen has started, and those not yet ended.
struct TestCounter {
    // Raised each time a counted test begins and never lowered.
    int started = 0;
    // Raised when a test begins and lowered once the real test has produced its status, so 0 means
    // no test is still waiting for a reply.
    int running = 0;
};

// The real connection test, counted.
QCoro::Task<ConnectionTestStatus> countedTest(std::shared_ptr<TestCounter> counter,
                                              ConnectionConfig profile, QString secretAccessKey,
                                              std::optional<QString> sessionToken) {
    // Both counters rise before the real test is created, so a test counts as started even when
    // the screen is gone before it ends.
    ++counter->started;
    ++counter->running;
    QCoro::Task<ConnectionTestStatus> real =
        testConnection(std::move(profile), std::move(secretAccessKey), std::move(sessionToken));
    // Suspends until the real test yields its status; running drops only after that.
    const ConnectionTestStatus status = co_await real;
    --counter->running;
    co_return status;
}

class ConnectionsViewTest : public ConnectionScreenTest {
protected:
    // The view was built on store.get(), so it is reset before the store. The base TearDown then
    // removes the keyring items and restores the environment.
    void TearDown() override {
        view.reset();
        store.reset();
        ConnectionScreenTest::TearDown();
    }

    // The window's store (reading what the test seeded) and the screen, shown.
    void openScreen() { openScreen(keyring()); }
    // The same with the store's secrets in `secrets`.
    void openScreen(KeychainBackend& secrets) {
        // A fresh store reads connections.json and the keyring when it is made, so a test must
        // seed before calling openScreen.
        store = std::make_unique<AppStore>(secrets);
        // The test runner captures the shared counter by value. Each counted test therefore keeps
        // the counter alive even if the view or fixture goes first.
        view = std::make_unique<ConnectionsView>(
            store.get(), [counter = tests](ConnectionConfig profile, QString secret,
                                           std::optional<QString> token) {
                return countedTest(counter, std::move(profile), std::move(secret),
                                   std::move(token));
            });
        view->resize(980, 640);
        view->show();
    }

    QListView* list() const { return view->connectionList(); }
    ConnectionEditorView* editor() const { return view->editor(); }
    // child fails the test and returns nullptr when the editor has no child with that object name.
    QLineEdit* field(const char* name) const { return child<QLineEdit>(editor(), name); }
    QPushButton* button(const char* name) const { return child<QPushButton>(editor(), name); }

    // Only the first selected index is looked at; with nothing selected the result is nullopt.
    std::optional<int> selectedRow() const {
        const QModelIndexList rows = list()->selectionModel()->selectedIndexes();
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().row();
    }

    // Clicks the centre of the row's rectangle in the viewport. With ControlModifier on the
    // selected row, the tests below expect the selection to be cleared.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // Builds the row menu directly instead of popping it up, and checks that it holds exactly
    // Connect and then Delete. It then triggers the action whose text equals item; an item
    // matching neither text triggers nothing.
    void triggerRowMenu(const ConnectionConfig& profile, const QString& item) {
        std::unique_ptr<QMenu> menu(view->makeConnectionRowMenu(profile));
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions.at(0)->text(), "Connect");
        EXPECT_EQ(actions.at(1)->text(), "Delete");
        for (QAction* action : actions) {
            if (action->text() == item)
                action->trigger();
        }
    }

    // selectAll makes the typed text replace the field's content. An empty text is produced by
    // pressing Delete on the selection, since keyClicks with an empty string would leave the old
    // text in place.
    void typeInto(const char* fieldName, const QString& text) {
        QLineEdit* f = field(fieldName);
        f->selectAll();
        if (text.isEmpty())
            QTest::keyClick(f, Qt::Key_Delete);
        else
            QTest::keyClicks(f, text);
    }

    // Declared before view, so even without TearDown the view would be destroyed first.
    std::unique_ptr<AppStore> store;
    std::unique_ptr<ConnectionsView> view;
    // Shared with the tests in flight, which may outlive a failed test.
    std::shared_ptr<TestCounter> tests = std::make_shared<TestCounter>();
};

// The same screen with a local Data API endpoint for its connection tests.
class ConnectionsWithLocalEndpoint : public ConnectionsViewTest {
protected:
    // The endpoint starts after the base SetUp because startEndpoint overwrites the
    // AWS_ENDPOINT_URL_RDS_DATA value the base sets. A failed start stops the test and prints the
    // endpoint's last error.
    void SetUp() override {
        ConnectionsViewTest::SetUp();
        api = startEndpoint();
        ASSERT_TRUE(api) << LocalDataApi::lastStartError();
    }
    // The endpoint is stopped only after the base TearDown has reset the view and store.
    void TearDown() override {
        ConnectionsViewTest::TearDown();
        api.reset();
    }

    // Shows an unsaved draft for the endpoint, with the given secret typed.
    void typeDraftFor(const QString& secret) {
        // profileFor gives the endpoint's profile. Each field is typed as a user would type it, so
        // the draft changes through the editor. The secret is passed separately so that a test can
        // type a wrong one.
        const ConnectionConfig profile = profileFor(*api);
        typeInto("nicknameField", profile.name);
        typeInto("regionField", profile.region);
        typeInto("clusterArnField", profile.clusterArn);
        typeInto("secretArnField", profile.secretArn);
        typeInto("databaseField", profile.database);
        typeInto("accessKeyIdField", profile.accessKeyId);
        typeInto("secretAccessKeyField", secret);
    }

    std::unique_ptr<LocalDataApi> api;
};

// ---- Coming into view

TEST_F(ConnectionsViewTest, AnEmptyStoreOpensOnANewUnsavedDraft) {
    openScreen();
    // With an empty store there is no selection, and the draft has a fresh non-null id with the
    // defaults checked below.
    EXPECT_FALSE(view->selectedID().has_value());
    EXPECT_FALSE(selectedRow().has_value());
    const ConnectionConfig& draft = view->draft();
    EXPECT_FALSE(draft.id.isNull());
    EXPECT_EQ(draft.name, "New Connection");
    EXPECT_EQ(draft.region, "eu-west-1");
    EXPECT_EQ(draft.colorName, "gray");
    for (const QString* empty :
         {&draft.clusterArn, &draft.secretArn, &draft.database, &draft.accessKeyId})
        EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(view->secretAccessKey().isEmpty());
    EXPECT_TRUE(view->sessionToken().isEmpty());
    EXPECT_EQ(view->testStatus(), Status::idle());

    // The editor shows it: texts in the fields, placeholders in the empty ones, no trash.
    EXPECT_EQ(field("nicknameField")->text(), "New Connection");
    EXPECT_EQ(field("regionField")->text(), "eu-west-1");
    EXPECT_TRUE(field("clusterArnField")->text().isEmpty());
    EXPECT_FALSE(button("deleteButton")->isVisible());
    // On this draft, Test and Connect are disabled while Save stays usable.
    EXPECT_FALSE(button("testButton")->isEnabled());
    EXPECT_TRUE(button("saveButton")->isEnabled());
    EXPECT_FALSE(button("connectButton")->isEnabled());
    EXPECT_FALSE(view->connectErrorLabel()->isVisible());
    EXPECT_TRUE(store->connections().isEmpty()) << "nothing is stored until Save or Connect";

    // The split view: the list pane at its ideal width, the editor taking the rest.
    QApplication::processEvents();
    const QWidget* pane = child<QWidget>(view.get(), "connectionListPane");
    EXPECT_EQ(pane->width(), 300);
    EXPECT_EQ(pane->minimumWidth(), 260);
    EXPECT_EQ(pane->maximumWidth(), 380);
    EXPECT_GE(editor()->width(), 420);
    EXPECT_EQ(editor()->minimumWidth(), 420);
    EXPECT_EQ(child<QLabel>(view.get(), "connectionsHeader")->text(), "Connections");
    EXPECT_EQ(view->newConnectionButton()->text(), "New Connection");
}

TEST_F(ConnectionsViewTest, TheFirstStoredProfileIsSelectedWithItsSecretsFromTheKeyring) {
    const ConnectionConfig first = makeProfile("Alpha", "red");
    const ConnectionConfig second = makeProfile("Beta", "teal");
    seedProfiles({first, second});
    seedSecrets(first, "alpha-secret", QStringLiteral("alpha-token"));
    seedSecrets(second, "beta-secret");

    openScreen();
    // On opening, the first stored profile is selected, and its secrets are read from the keyring
    // into the form.
    ASSERT_EQ(view->selectedID(), first.id);
    EXPECT_EQ(selectedRow(), 0);
    // The draft equals the stored profile field for field, colour included.
    EXPECT_EQ(view->draft(), first);
    EXPECT_TRUE(sameSecret(view->secretAccessKey(), QStringLiteral("alpha-secret")));
    EXPECT_TRUE(sameSecret(view->sessionToken(), QStringLiteral("alpha-token")));
    EXPECT_EQ(field("clusterArnField")->text(), first.clusterArn);
    EXPECT_TRUE(sameSecret(field("secretAccessKeyField")->text(), QStringLiteral("alpha-secret")));
    EXPECT_TRUE(button("deleteButton")->isVisible());
    EXPECT_TRUE(button("connectButton")->isEnabled());

    // The rows in stored order, with "database · region" under the name.
    ASSERT_EQ(list()->model()->rowCount(), 2);
    const QModelIndex row0 = list()->model()->index(0, 0);
    EXPECT_EQ(row0.data(Qt::DisplayRole).toString(), "Alpha");
    // makeProfile gives database db_Alpha and region eu-central-1, which show as "db_Alpha ·
    // eu-central-1".
    EXPECT_EQ(row0.data(ConnectionsView::SubtitleRole).toString(), "db_Alpha · eu-central-1");
    EXPECT_EQ(list()->model()->index(1, 0).data().toString(), "Beta");

    // A click on the other row loads it with its own secrets (no token: the empty text).
    clickRow(1);
    EXPECT_EQ(view->selectedID(), second.id);
    EXPECT_EQ(view->draft(), second);
    EXPECT_TRUE(sameSecret(view->secretAccessKey(), QStringLiteral("beta-secret")));
    // Beta was seeded without a token, so its token shows as empty text and Alpha's token does not
    // carry over.
    EXPECT_TRUE(view->sessionToken().isEmpty());
}

TEST_F(ConnectionsViewTest, ClickingAnotherRowDropsUnsavedEditsAndClearingKeepsThem) {
    const ConnectionConfig first = makeProfile("Alpha");
    const ConnectionConfig second = makeProfile("Beta");
    seedProfiles({first, second});
    openScreen();

    // Both the profile field and the typed secret are edited, so the test covers the secret as
    // well as the draft.
    typeInto("nicknameField", "Alpha edited");
    typeInto("secretAccessKeyField", "typed");
    ASSERT_EQ(view->draft().name, "Alpha edited");

    // Clearing the selection (Ctrl-click on the selected row) keeps the draft as it is.
    clickRow(0, Qt::ControlModifier);
    EXPECT_FALSE(view->selectedID().has_value());
    EXPECT_EQ(view->draft().name, "Alpha edited");
    EXPECT_TRUE(sameSecret(view->secretAccessKey(), QStringLiteral("typed")));
    // The Delete button follows whether the draft's profile is stored, not whether a row is
    // selected.
    EXPECT_TRUE(button("deleteButton")->isVisible()) << "the profile is still stored";

    // Selecting it again reloads the stored profile, dropping the edits.
    clickRow(0);
    EXPECT_EQ(view->draft(), first);

    typeInto("nicknameField", "Alpha again");
    // Moving to Beta and back to Alpha shows that the edit was dropped, not kept per row. The
    // store still holds the original name.
    clickRow(1);
    EXPECT_EQ(view->draft(), second);
    clickRow(0);
    EXPECT_EQ(view->draft(), first) << "the edit was never stored";
    EXPECT_EQ(store->connection(first.id)->name, "Alpha");
}

// ---- Saving

TEST_F(ConnectionsWithLocalEndpoint, SavingANewDraftSelectsItsRowAndResetsTheStatus) {
    // Uses the local endpoint so that the connection test below gets a real reply.
    openScreen();
    typeInto("nicknameField", "Fresh");
    typeInto("databaseField", "orders");
    typeInto("secretAccessKeyField", "fresh-secret");
    // A token made of two spaces is checked later to be saved as typed, not trimmed away.
    typeInto("sessionTokenField", "  ");
    const QUuid id = view->draft().id;
    // The draft was never seeded, so its id is registered here for the keyring cleanup after the
    // test.
    forgetAfterwards(id);
    // Put a status in place that the reload must clear.
    view->startConnectionTest();
    ASSERT_TRUE(spinUntil([&] { return view->testStatus() != Status::testing(); }));
    // The draft has no cluster or secret ARN, so the test fails; Save must then put the status
    // back to idle.
    ASSERT_EQ(view->testStatus().kind(), Status::Case::failure) << "an incomplete profile";

    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    // Saving a new draft makes it the only stored profile and selects its row.
    ASSERT_EQ(store->connections().size(), 1);
    EXPECT_EQ(store->connections().first().name, "Fresh");
    EXPECT_EQ(view->selectedID(), id);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(view->testStatus(), Status::idle());
    EXPECT_TRUE(button("deleteButton")->isVisible());

    // The secrets reached the keyring as typed: a token of spaces is a token.
    EXPECT_TRUE(sameSecret(storedSecret(id), QStringLiteral("fresh-secret")));
    EXPECT_TRUE(sameSecret(storedToken(id), QStringLiteral("  ")));
    EXPECT_TRUE(sameSecret(view->sessionToken(), QStringLiteral("  ")));
    // waitForWrites waits until pending file writes end, so the checks below see the saved file.
    EXPECT_TRUE(AppStore::waitForWrites());
    const QFile file(dataFolder() + "/connections.json");
    EXPECT_TRUE(file.exists());
    // No secret ever reaches the file.
    QFile read(dataFolder() + "/connections.json");
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_FALSE(read.readAll().contains("fresh-secret"));
}

TEST_F(ConnectionsWithLocalEndpoint, SavingASelectedProfileKeepsTheStatusAndItsPlace) {
    const ConnectionConfig first = makeProfile("Alpha");
    const ConnectionConfig second = makeProfile("Beta");
    const ConnectionConfig third = makeProfile("Gamma");
    seedProfiles({first, second, third});
    seedSecrets(second, "beta-secret", QStringLiteral("beta-token"));
    openScreen();
    clickRow(1);
    view->startConnectionTest();  // the endpoint knows no such cluster
    ASSERT_TRUE(spinUntil([&] { return view->testStatus() != Status::testing(); }));
    // The failure is kept for comparison. Unlike saving a new draft, saving a selected profile
    // leaves the status as it was.
    const Status failed = view->testStatus();
    ASSERT_EQ(failed.kind(), Status::Case::failure);

    typeInto("nicknameField", "Beta renamed");
    // The token field is cleared, which is checked below to remove the token item while the secret
    // stays.
    typeInto("sessionTokenField", "");
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    EXPECT_EQ(view->testStatus(), failed);
    ASSERT_EQ(store->connections().size(), 3);
    EXPECT_EQ(store->connections().at(1).name, "Beta renamed")
        << "a renamed profile keeps its place";
    EXPECT_EQ(list()->model()->index(1, 0).data().toString(), "Beta renamed");
    EXPECT_EQ(view->selectedID(), second.id);
    // An empty token removes the token item.
    EXPECT_TRUE(sameSecret(storedToken(second.id), std::nullopt));
    EXPECT_TRUE(sameSecret(storedSecret(second.id), QStringLiteral("beta-secret")));
    // The store's credentials cache drops the token too.
    EXPECT_FALSE(store->cachedCredentials(second)->sessionToken.has_value());
}

TEST_F(ConnectionsViewTest, AFailedKeyringSaveIsShownAsAFailureNotAsSuccess) {
    MemoryKeychainBackend broken;
    // Every store operation fails with status -2. All other operations pass, so reads and removals
    // still work.
    broken.fault = [](MemoryKeychainBackend::Operation op, const QString&) {
        return op == MemoryKeychainBackend::Operation::store
                   ? std::optional<KeychainError>(KeychainError::unexpectedStatus(
                         -2, QStringLiteral("The keyring is locked")))
                   : std::nullopt;
    };
    openScreen(broken);
    typeInto("secretAccessKeyField", "typed-secret");
    const QUuid id = view->draft().id;

    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    // The profile is stored and selected; the keyring's error stays under the form.
    ASSERT_EQ(store->connections().size(), 1);
    EXPECT_EQ(view->selectedID(), id);
    // The error appears as a failed test status, with the text built from the keychain error's
    // code and message.
    EXPECT_EQ(view->testStatus(),
              Status::failure(QStringLiteral("Keychain error (-2): The keyring is locked")));
    EXPECT_TRUE(child<QWidget>(editor(), "testFailure")->isVisible());
    // The broken keyring holds no item, since every write to it failed.
    EXPECT_TRUE(broken.items.isEmpty());
    // What the user typed is still there, in the form and in the window's cache.
    EXPECT_TRUE(sameSecret(field("secretAccessKeyField")->text(), QStringLiteral("typed-secret")));
    EXPECT_TRUE(
        sameSecret(store->cachedCredentials(view->draft())->secretAccessKey, "typed-secret"));
}

// ---- Connecting

TEST_F(ConnectionsViewTest, ConnectWithTheCachedSecretsWritesNoKeyringItem) {
    ConnectionConfig profile = makeProfile("Alpha");
    seedProfiles({profile});
    seedSecrets(profile, "alpha-secret", QStringLiteral("alpha-token"));
    openScreen();
    // An earlier connect error is shown first, so the test can check that Connect clears it.
    view->setConnectError(QStringLiteral("Couldn't initialise AWS client: earlier failure"));
    ASSERT_TRUE(view->connectErrorLabel()->isVisible());
    ASSERT_TRUE(store->cachedCredentials(profile).has_value()) << "selecting cached them";

    // Take the items away behind the store's back: a keyring write would bring them back.
    keychain().remove(secretAccessKeyAccount(profile.id));
    keychain().remove(sessionTokenAccount(profile.id));

    // The spies are made just before the click, so each count covers only this connect.
    QSignalSpy errors(view.get(), &ConnectionsView::connectErrorChanged);
    QSignalSpy active(store.get(), &AppStore::activeConnectionIDChanged);
    QTest::mouseClick(button("connectButton"), Qt::LeftButton);

    // The form's secrets equal the cached ones, so Connect writes nothing and the removed items
    // stay absent.
    EXPECT_TRUE(sameSecret(storedSecret(profile.id), std::nullopt)) << "no keyring write";
    EXPECT_TRUE(sameSecret(storedToken(profile.id), std::nullopt));
    ASSERT_TRUE(store->cachedCredentials(profile).has_value());
    EXPECT_TRUE(store->cachedCredentials(profile) ==
                (AWSSecretCredentials{"alpha-secret", QStringLiteral("alpha-token")}));
    EXPECT_EQ(store->activeConnectionID(), profile.id);
    EXPECT_EQ(active.count(), 1);
    ASSERT_EQ(errors.count(), 1);
    // The only error signal carries an empty optional, which means the error was cleared.
    EXPECT_FALSE(errors.first().at(0).value<std::optional<QString>>().has_value());
    EXPECT_FALSE(view->connectError().has_value());
    EXPECT_FALSE(view->connectErrorLabel()->isVisible());
}

TEST_F(ConnectionsViewTest, ConnectWithChangedSecretsSavesThemFirst) {
    struct Case {
        const char* what;
        QString secret;
        QString token;  // typed; empty means none
    };
    // Each case changes one secret compared with the seeded ones. Connect must write the typed
    // values to the keyring before it activates the profile.
    const std::vector<Case> cases = {
        {"a changed secret", "changed", "alpha-token"},
        {"a changed token", "alpha-secret", "other-token"},
        {"a dropped token", "alpha-secret", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new profile, with a new id, is made and seeded for each case; seedProfiles registers
        // each id for cleanup.
        ConnectionConfig profile = makeProfile("Alpha");
        seedProfiles({profile});
        seedSecrets(profile, "alpha-secret", QStringLiteral("alpha-token"));
        openScreen();
        typeInto("secretAccessKeyField", c.secret);
        typeInto("sessionTokenField", c.token);
        QTest::mouseClick(button("connectButton"), Qt::LeftButton);
        EXPECT_TRUE(sameSecret(storedSecret(profile.id), c.secret));
        EXPECT_TRUE(sameSecret(storedToken(profile.id),
                               c.token.isEmpty() ? std::nullopt : std::optional<QString>(c.token)));
        EXPECT_EQ(store->activeConnectionID(), profile.id);
        // The view goes before the store, as in TearDown, before the next case builds new ones.
        view.reset();
        store.reset();
        // The next case starts from a fresh folder state.
        QFile::remove(dataFolder() + "/connections.json");
    }
}

TEST_F(ConnectionsViewTest, ConnectOnANewDraftStoresItAndItsSecretsBeforeOpening) {
    openScreen();
    typeInto("nicknameField", "Brand new");
    typeInto("clusterArnField", "arn:aws:rds:eu-west-1:1:cluster:c");
    typeInto("secretArnField", "arn:aws:secretsmanager:eu-west-1:1:secret:s");
    typeInto("databaseField", "postgres");
    typeInto("accessKeyIdField", "AKIANEW");
    typeInto("secretAccessKeyField", "new-secret");
    const QUuid id = view->draft().id;
    // The draft is not seeded, so its id must be registered here for its keyring items to be
    // removed.
    forgetAfterwards(id);
    // With every field filled and a secret typed, Connect is enabled, unlike on the empty draft.
    ASSERT_TRUE(button("connectButton")->isEnabled());
    QTest::mouseClick(button("connectButton"), Qt::LeftButton);

    ASSERT_EQ(store->connections().size(), 1);
    EXPECT_EQ(store->connections().first().name, "Brand new");
    EXPECT_TRUE(sameSecret(storedSecret(id), QStringLiteral("new-secret")));
    EXPECT_EQ(store->activeConnectionID(), id);

    // A failed connect brings back a new screen with the first profile and the error text.
    store->setActiveConnectionID(std::nullopt);
    // This view is built with the store alone, without the counted test runner. The error is set
    // before the view is shown.
    view = std::make_unique<ConnectionsView>(store.get());
    view->setConnectError(QStringLiteral("Couldn't initialise AWS client: bad region"));
    view->resize(980, 640);
    view->show();
    // The profile just stored is the first and only one, so it is selected.
    EXPECT_EQ(view->selectedID(), id);
    EXPECT_TRUE(view->connectErrorLabel()->isVisible());
    EXPECT_EQ(view->connectErrorLabel()->text(), "Couldn't initialise AWS client: bad region");
}

TEST_F(ConnectionsViewTest, AConnectWhoseKeyringSaveFailsStillOpensWithTheTypedSecrets) {
    ConnectionConfig profile = makeProfile("Alpha");
    seedProfiles({profile});
    MemoryKeychainBackend broken;
    // The broken keyring already holds an old secret, which the view loads on opening. Every store
    // call to it fails with -2.
    broken.items.insert(secretAccessKeyAccount(profile.id), "old-secret");
    broken.fault = [](MemoryKeychainBackend::Operation op, const QString&) {
        return op == MemoryKeychainBackend::Operation::store
                   ? std::optional<KeychainError>(KeychainError::unexpectedStatus(-2))
                   : std::nullopt;
    };
    openScreen(broken);
    ASSERT_TRUE(sameSecret(view->secretAccessKey(), QStringLiteral("old-secret")));
    typeInto("secretAccessKeyField", "new-secret");
    QTest::mouseClick(button("connectButton"), Qt::LeftButton);

    // The failed keyring save does not stop Connect from activating the profile.
    EXPECT_EQ(store->activeConnectionID(), profile.id);
    // What the workspace will be built from: the secret just typed, not the old one.
    EXPECT_TRUE(
        sameSecret(store->credentials(profile).secretAccessKey, QStringLiteral("new-secret")));
    EXPECT_TRUE(
        sameSecret(QString::fromUtf8(broken.items.value(secretAccessKeyAccount(profile.id))),
                   QStringLiteral("old-secret")));
}

// A profile without a database is incomplete but stored, and Connect from its row menu must still
// open it.
TEST_F(ConnectionsViewTest, TheRowsConnectOpensAStoredProfileEvenWhenIncomplete) {
    ConnectionConfig incomplete = makeProfile("Half");
    incomplete.database.clear();
    const ConnectionConfig other = makeProfile("Other");
    // other comes first, so it is selected on opening and receives the unsaved edit below.
    seedProfiles({other, incomplete});
    openScreen();
    typeInto("nicknameField", "Other edited");

    // The row menu's Connect selects and loads the incomplete profile, drops the other draft's
    // edits and activates it.
    triggerRowMenu(incomplete, "Connect");
    EXPECT_EQ(view->selectedID(), incomplete.id);
    EXPECT_EQ(view->draft(), incomplete);
    EXPECT_EQ(store->activeConnectionID(), incomplete.id);
    EXPECT_EQ(store->connection(other.id)->name, "Other") << "the other draft's edits are gone";
    EXPECT_TRUE(sameSecret(storedSecret(incomplete.id), std::nullopt))
        << "the secrets equal the cache: nothing is written";
}

// ---- Deleting

TEST_F(ConnectionsViewTest, DeletingTheSelectedProfileSelectsTheFirstRemainingOrANewDraft) {
    const ConnectionConfig first = makeProfile("Alpha");
    const ConnectionConfig second = makeProfile("Beta");
    seedProfiles({first, second});
    seedSecrets(first, "alpha-secret");
    openScreen();

    // Alpha is selected. Delete removes it and its keyring secret, then selects Beta, the
    // remaining profile at row 0.
    QTest::mouseClick(button("deleteButton"), Qt::LeftButton);
    ASSERT_EQ(store->connections().size(), 1);
    EXPECT_EQ(view->selectedID(), second.id);
    EXPECT_EQ(view->draft(), second);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(sameSecret(storedSecret(first.id), std::nullopt)) << "its secrets went too";

    // Deleting the last profile leaves an empty list and a new draft with a fresh id and no Delete
    // button.
    QTest::mouseClick(button("deleteButton"), Qt::LeftButton);
    EXPECT_TRUE(store->connections().isEmpty());
    EXPECT_FALSE(view->selectedID().has_value());
    EXPECT_EQ(view->draft().name, "New Connection");
    EXPECT_NE(view->draft().id, second.id);
    EXPECT_FALSE(button("deleteButton")->isVisible());
    EXPECT_EQ(list()->model()->rowCount(), 0);
}

TEST_F(ConnectionsViewTest, DeletingAnotherRowKeepsTheSelectionButReplacesAnUnsavedDraft) {
    const ConnectionConfig first = makeProfile("Alpha");
    const ConnectionConfig second = makeProfile("Beta");
    const ConnectionConfig third = makeProfile("Gamma");
    seedProfiles({first, second, third});
    openScreen();
    // Beta, at row 1, is selected and edited; the row menu then deletes Gamma, which is not
    // selected.
    clickRow(1);
    typeInto("nicknameField", "Beta edited");

    triggerRowMenu(third, "Delete");
    EXPECT_EQ(store->connections().size(), 2);
    EXPECT_EQ(view->selectedID(), second.id);
    // Beta stays at row 1 because only a later row was removed.
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(view->draft().name, "Beta edited") << "unsaved edits survive";

    // With a new unsaved draft on screen, the first remaining profile replaces it.
    QTest::mouseClick(view->newConnectionButton(), Qt::LeftButton);
    ASSERT_FALSE(view->selectedID().has_value());
    EXPECT_FALSE(selectedRow().has_value());
    // With the new draft on screen, deleting Beta brings Alpha, the first remaining profile, in
    // place of the draft.
    triggerRowMenu(second, "Delete");
    EXPECT_EQ(view->selectedID(), first.id);
    EXPECT_EQ(view->draft(), first);
}

// ---- The connection test against the local endpoint

TEST_F(ConnectionsWithLocalEndpoint, ASuccessfulTestShowsTheGreenLabelAndStoresNothing) {
    openScreen();
    // The draft matches the endpoint and carries its real secret, so the test is expected to
    // succeed.
    typeDraftFor(QString::fromStdString(api->secretAccessKey));
    ASSERT_TRUE(button("testButton")->isEnabled());
    QTest::mouseClick(button("testButton"), Qt::LeftButton);

    // Until the reply: the spinner, "Testing…", Test disabled, the other buttons usable.
    EXPECT_EQ(view->testStatus(), Status::testing());
    EXPECT_TRUE(child<QWidget>(editor(), "testingIndicator")->isVisible());
    EXPECT_FALSE(button("testButton")->isEnabled());
    EXPECT_TRUE(button("saveButton")->isEnabled());
    EXPECT_TRUE(button("connectButton")->isEnabled());

    // spinUntil runs the event loop until the reply moves the status off testing.
    ASSERT_TRUE(spinUntil([&] { return view->testStatus() != Status::testing(); }));
    EXPECT_EQ(view->testStatus(), Status::success());
    EXPECT_TRUE(child<QWidget>(editor(), "testSuccess")->isVisible());
    EXPECT_TRUE(button("testButton")->isEnabled());
    // The endpoint received exactly one statement, SELECT 1.
    EXPECT_EQ(api->receivedSql(), std::vector<std::string>{"SELECT 1"});

    // The test stores nothing.
    EXPECT_TRUE(store->connections().isEmpty());
    // Testing neither caches the draft's credentials nor writes its secret or connections.json.
    EXPECT_FALSE(store->cachedCredentials(view->draft()).has_value());
    EXPECT_TRUE(sameSecret(storedSecret(view->draft().id), std::nullopt));
    EXPECT_TRUE(AppStore::waitForWrites());
    EXPECT_FALSE(QFile::exists(dataFolder() + "/connections.json"));
}

TEST_F(ConnectionsWithLocalEndpoint, AFailedTestShowsTheServicesOwnErrorText) {
    openScreen();
    // The same draft, but with a secret the endpoint rejects.
    typeDraftFor(QStringLiteral("not-the-secret"));
    const ConnectionConfig draft = view->draft();
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return view->testStatus() != Status::testing(); }));
    ASSERT_EQ(view->testStatus().kind(), Status::Case::failure);
    const QString shown = view->testStatus().errorText();

    // The same call made straight on the service gives the same text.
    RDSDataService service(draft, QStringLiteral("not-the-secret"), std::nullopt);
    std::optional<QString> expected;
    auto capture = [&]() -> QCoro::Task<> {
        try {
            co_await service.executeRaw(QStringLiteral("SELECT 1"));
        } catch (const RDSDataError& e) {
            expected = e.message();
        }
    };
    // waitFor runs the coroutine to its end. expected stays empty when no RDSDataError was thrown,
    // and the next assertion checks that.
    QCoro::waitFor(capture());
    ASSERT_TRUE(expected.has_value()) << "a wrong secret must fail";
    EXPECT_EQ(shown, *expected);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(child<QLabel>(editor(), "testFailureText")->text(), shown);
    EXPECT_TRUE(child<QWidget>(editor(), "testFailure")->isVisible());
}

TEST_F(ConnectionsWithLocalEndpoint, TheTestUsesTheUnsavedDraftAndTheTypedSecretsNotTheStoredOnes) {
    ConnectionConfig stored = profileFor(*api);
    // The stored profile names a database the endpoint does not know and has a wrong stored
    // secret, so only the typed values can make the test succeed.
    stored.database = "no_such_database";
    seedProfiles({stored});
    seedSecrets(stored, "stored-wrong-secret");
    openScreen();
    ASSERT_EQ(view->draft(), stored);
    typeInto("databaseField", QString::fromStdString(api->database));
    typeInto("secretAccessKeyField", QString::fromStdString(api->secretAccessKey));
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return view->testStatus() != Status::testing(); }));
    EXPECT_EQ(view->testStatus(), Status::success());
    // A successful test leaves both the stored profile and its keyring secret untouched.
    EXPECT_EQ(store->connection(stored.id)->database, "no_such_database") << "nothing stored";
    EXPECT_TRUE(sameSecret(storedSecret(stored.id), QStringLiteral("stored-wrong-secret")));
}

TEST_F(ConnectionsWithLocalEndpoint, ALateReplyStillDecidesTheStatus) {
    const ConnectionConfig other = makeProfile("Other");
    seedProfiles({other});
    openScreen();
    // A new draft is created while Other is stored, and the test is started on that draft.
    QTest::mouseClick(view->newConnectionButton(), Qt::LeftButton);
    typeDraftFor(QString::fromStdString(api->secretAccessKey));
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    // Right after the click the status is testing.
    ASSERT_EQ(view->testStatus(), Status::testing());
    // Before the reply can arrive (the event loop has not run), another profile is loaded.
    clickRow(0);
    ASSERT_EQ(view->draft(), other);
    // Loading another profile puts the status back to idle while the test is still in flight.
    ASSERT_EQ(view->testStatus(), Status::idle());
    // The wait is on the counter, not the status, since the status has already left testing.
    ASSERT_TRUE(spinUntil([&] { return tests->running == 0; }));
    // The late reply still sets the status, which is now shown beside Other's draft.
    EXPECT_EQ(view->testStatus(), Status::success()) << "whatever profile is shown by then";
    EXPECT_EQ(view->draft(), other);
}

TEST_F(ConnectionsWithLocalEndpoint, AReplyAfterTheScreenIsGoneChangesNothing) {
    openScreen();
    typeDraftFor(QString::fromStdString(api->secretAccessKey));
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    QTest::mouseClick(button("testButton"), Qt::LeftButton);  // disabled: no second test
    // Exactly one test started, and it is still in flight.
    ASSERT_EQ(tests->started, 1);
    ASSERT_EQ(tests->running, 1);
    // The view is destroyed while the test runs. The runner holds the counter through its own
    // shared_ptr, so waiting on running stays valid.
    view.reset();
    ASSERT_TRUE(spinUntil([&] { return tests->running == 0; }));
    // The endpoint got only the one call, and nothing was stored.
    EXPECT_EQ(api->callCount(), 1);
    EXPECT_TRUE(store->connections().isEmpty());
}

// ---- The list

// ---- The keyboard

// The object names of the widgets that Tab (or Shift+Tab) visits, starting at `start`, until the
// focus comes back to it.
std::vector<QString> tabWalk(QWidget* start, Qt::Key key) {
    // The focus starts on start with TabFocusReason. Each step records the focused widget's object
    // name, then presses key on that widget.
    start->setFocus(Qt::TabFocusReason);
    std::vector<QString> visited;
    QWidget* focused = QApplication::focusWidget();
    // start is recorded first, so a full cycle lists each stop once. The walk ends when the focus
    // comes back to start, when no widget has focus, or after 40 steps if it never returns.
    for (int i = 0; i < 40 && focused; ++i) {
        visited.push_back(focused->objectName());
        QTest::keyClick(focused, key);
        focused = QApplication::focusWidget();
        if (focused == start)
            break;
    }
    return visited;
}

TEST_F(ConnectionsViewTest, TabWalksTheScreenTopToBottomAndLeftToRight) {
    const ConnectionConfig alpha = makeProfile("Alpha", "teal");
    seedProfiles({alpha, makeProfile("Beta")});
    seedSecrets(alpha, "alpha-secret");  // so that Connect is enabled and takes the focus
    openScreen();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The stops of the form: the list, New Connection, then the fields. Of the swatches, only
    // swatch-teal, the profile's colour, is in the list.
    const std::vector<QString> form = {
        "connectionList",   "newConnectionButton",  "nicknameField",     "swatch-teal",
        "regionField",      "clusterArnField",      "secretArnField",    "databaseField",
        "accessKeyIdField", "secretAccessKeyField", "sessionTokenField",
    };
    const std::vector<QString> buttons = {"deleteButton", "testButton", "saveButton",
                                          "connectButton"};
    // The stops between the form and the buttons: none when idle, and the failure text after a
    // failed test.
    const struct {
        const char* label;
        Status status;
        std::vector<QString> between;  // stops between the form and the buttons
    } cases[] = {
        {"idle", Status::idle(), {}},
        // The error text can be selected and copied with the keyboard too.
        {"failed test", Status::failure(QStringLiteral("Access denied")), {"testFailureText"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The status is set on the editor directly; no real test runs.
        editor()->setTestStatus(c.status);
        std::vector<QString> expected = form;
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.insert(expected.end(), buttons.begin(), buttons.end());
        EXPECT_EQ(tabWalk(list(), Qt::Key_Tab), expected);

        // The backward walk starts at the list too, then goes through the rest in reverse. For
        // idle that is connectionList, connectButton, saveButton and so on, down to
        // newConnectionButton.
        std::vector<QString> backwards(expected.rbegin(), expected.rend() - 1);
        backwards.insert(backwards.begin(), "connectionList");
        EXPECT_EQ(tabWalk(list(), Qt::Key_Backtab), backwards);
    }
}

TEST_F(ConnectionsViewTest, ArrowsSelectReturnOpensAndTheMenuKeyOpensTheRowsMenu) {
    const ConnectionConfig a = makeProfile("Alpha"), b = makeProfile("Beta"),
                           c = makeProfile("Gamma");
    seedProfiles({a, b, c});
    openScreen();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    list()->setFocus(Qt::TabFocusReason);
    // Alpha, the first stored profile, is selected on opening.
    ASSERT_EQ(view->selectedID(), a.id);

    // Arrows select and load, as a click does.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QUuid selected;
    } steps[] = {
        {Qt::Key_Down, {}, b.id},
        {Qt::Key_Down, {}, c.id},
        {Qt::Key_Up, {}, b.id},
    };
    for (const auto& step : steps) {
        QTest::keyClick(list(), step.key, step.modifiers);
        EXPECT_EQ(view->selectedID(), step.selected);
        EXPECT_EQ(view->draft().id, step.selected);
    }
    // Return opens the current row, also one that is not selected.
    list()->selectionModel()->setCurrentIndex(list()->model()->index(0, 0),
                                              QItemSelectionModel::NoUpdate);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(view->selectedID(), a.id);
    EXPECT_EQ(view->draft().id, a.id);
    // Return opened the row in the form: the focus went to its first field.
    EXPECT_EQ(QApplication::focusWidget(), field("nicknameField"));

    // The menu key and Shift+F10 open the menu of the current row; its Delete deletes that row.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Refers to b or c declared above in the test, which outlive the loop.
        const ConnectionConfig& row;
    } menus[] = {
        {Qt::Key_Menu, {}, b},
        {Qt::Key_F10, Qt::ShiftModifier, c},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.row.name.toStdString());
        list()->setFocus(Qt::TabFocusReason);
        // The row is found by the profile's place in the store, which changes as rows are deleted.
        // Beta is at index 1, then Gamma is at index 1 once Beta is gone.
        list()->setCurrentIndex(
            list()->model()->index(static_cast<int>(store->connections().indexOf(m.row)), 0));
        int menusOpened = 0;
        QStringList items;
        // A timer fires every 5 ms and looks for an active popup menu. When it finds one, it
        // counts it, records its action texts, triggers its second action, Delete, and closes it.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            ++menusOpened;
            for (QAction* action : menu->actions())
                items << action->text();
            menu->actions().at(1)->trigger();
            menu->close();
        });
        watcher.start(5);
        QTest::keyClick(list(), m.key, m.modifiers);
        // qWait runs the event loop for 50 ms, long enough for the timer to find the menu, before
        // the timer is stopped.
        QTest::qWait(50);
        watcher.stop();
        EXPECT_EQ(menusOpened, 1);
        EXPECT_EQ(items, QStringList({"Connect", "Delete"}));
        EXPECT_FALSE(store->connection(m.row.id).has_value()) << "the row's profile is deleted";
    }
    // Of the three profiles, only Alpha remains after the two deletions.
    EXPECT_EQ(store->connections().size(), 1);
}

// ---- User texts are text

// The text a user reads in a tool tip: rich text when it looks like markup, else plain.
QString shownToolTip(const QString& toolTip) {
    // Qt::mightBeRichText decides the form. Plain text is returned as it is; anything else is read
    // through a QTextDocument, which gives the text that markup would show.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

TEST_F(ConnectionsViewTest, HostileNamesShowLiterallyEverywhere) {
    std::vector<ConnectionConfig> profiles;
    for (const QString& name : testing::hostileNames()) {
        ConnectionConfig p = makeProfile(name);
        p.database = name;
        profiles.push_back(p);
    }
    seedProfiles(profiles);
    openScreen();
    QAbstractItemModel* model = list()->model();
    ASSERT_EQ(model->rowCount(), static_cast<int>(profiles.size()));

    // Paints one row of the list into an image.
    const auto paintRow = [&](int row) {
        QStyleOptionViewItem option;
        option.initFrom(list()->viewport());
        option.rect = QRect(QPoint(0, 0), list()->visualRect(model->index(row, 0)).size());
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        list()->itemDelegate()->paint(&painter, option, model->index(row, 0));
        return image;
    };

    for (int row = 0; row < static_cast<int>(profiles.size()); ++row) {
        const QString name = profiles.at(row).name;
        // Only the first 12 characters of the name go into the trace.
        SCOPED_TRACE(name.left(12).toStdString());
        EXPECT_EQ(model->index(row, 0).data(Qt::DisplayRole).toString(), name);

        // Each name is selected, then set as the connect error and as the failure text. Every
        // place must show it literally.
        view->setSelectedID(profiles.at(row).id);
        EXPECT_EQ(field("nicknameField")->text(), name);
        EXPECT_EQ(field("databaseField")->text(), name);

        view->setConnectError(name);
        EXPECT_EQ(view->connectErrorLabel()->text(), name);
        EXPECT_EQ(shownToolTip(view->connectErrorLabel()->toolTip()), name);

        editor()->setTestStatus(Status::failure(name));
        QLabel* failure = child<QLabel>(editor(), "testFailureText");
        EXPECT_EQ(failure->text(), name);
        // The failure label uses PlainText, so markup in a name is shown as typed.
        EXPECT_EQ(failure->textFormat(), Qt::PlainText);

        // However long the text, the buttons stay inside the form.
        QApplication::processEvents();
        QPushButton* connect = button("connectButton");
        EXPECT_LE(connect->mapTo(editor(), QPoint(connect->width(), 0)).x(), editor()->width());
    }

    // A row keeps to one line: a line feed in a name shows as a space would.
    const int lineFeedRow = static_cast<int>(testing::hostileNames().indexOf("line\nfeed"));
    // The line-feed row is painted, its profile is stored again with a space in place of the line
    // feed, and the row is painted again. The two images must be the same.
    const QImage withLineFeed = paintRow(lineFeedRow);
    ConnectionConfig spaced = profiles.at(lineFeedRow);
    spaced.name = spaced.database = QStringLiteral("line feed");
    store->upsertConnection(spaced);
    EXPECT_TRUE(paintRow(lineFeedRow) == withLineFeed);
}

TEST_F(ConnectionsViewTest, AColorNameThatNamesNoTagShowsAGrayDot) {
    const ConnectionConfig red = makeProfile("Red", "red");
    const ConnectionConfig capital = makeProfile("Capital", "Red");
    // "red" names a tag. "Red", the empty name and "grey" do not, and each of them must show the
    // gray dot.
    const ConnectionConfig empty = makeProfile("Empty", "");
    const ConnectionConfig british = makeProfile("British", "grey");
    seedProfiles({red, capital, empty, british});
    openScreen();

    const QPalette palette = QGuiApplication::palette();
    const QColor gray = platform::profileDisplayColor("gray", palette);
    const QColor redColor = platform::profileDisplayColor("red", palette);
    // The viewport is grabbed once. Each row's rectangle in it is searched for pixels that match
    // the expected or the absent colour by rgb(), which leaves alpha out.
    const QImage image = list()->viewport()->grab().toImage();
    const auto countPixels = [&](int row, const QColor& color) {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
        return count;
    };
    struct Row {
        int row;
        QColor expected, absent;
    };
    for (const Row& r : std::vector<Row>{
             {0, redColor, gray}, {1, gray, redColor}, {2, gray, redColor}, {3, gray, redColor}}) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(
            list()->model()->index(r.row, 0).data(ConnectionsView::DotColorRole).value<QColor>(),
            r.expected);
        EXPECT_GE(countPixels(r.row, r.expected), 30) << "a filled 10-wide dot";
        // The absent colour must not appear anywhere in the row.
        EXPECT_EQ(countPixels(r.row, r.absent), 0);
    }
    // The stored text stays as it was.
    EXPECT_EQ(store->connection(capital.id)->colorName, "Red");
}

TEST_F(ConnectionsViewTest, TheConnectErrorShowsInAtMostTwoLines) {
    openScreen();
    platform::LineLimitedLabel* label = view->connectErrorLabel();
    EXPECT_FALSE(label->isVisible());
    // "Forbidden: " followed by 60 copies of "word ", 300 characters in all, so the label has to
    // truncate.
    const QString longText = QStringLiteral("Forbidden: ") + QString(60, 'w').replace("w", "word ");
    view->setConnectError(longText);
    QApplication::processEvents();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), longText);
    // At most two lines are shown, the last ending in an ellipsis, and the height stays within two
    // line spacings plus one pixel.
    EXPECT_LE(label->displayedLines().size(), 2);
    EXPECT_TRUE(label->isTruncated());
    EXPECT_TRUE(label->displayedLines().last().endsWith(QStringLiteral("…")));
    EXPECT_LE(label->height(), 2 * label->fontMetrics().lineSpacing() + 1);

    // Editing, saving and testing leave it; only a connect clears it.
    typeInto("nicknameField", "x");
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    // The save stored the new draft, so its id is registered for keyring cleanup.
    forgetAfterwards(view->draft().id);
    EXPECT_EQ(view->connectError(), longText);
    // Passing nullopt clears the error and hides the label.
    view->setConnectError(std::nullopt);
    EXPECT_FALSE(label->isVisible());
}

}  // namespace
}  // namespace tarnwick
