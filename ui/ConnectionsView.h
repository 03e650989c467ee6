#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/AWSSecretCredentials.h"
#include "core/ConnectionConfig.h"
#include "core/ConnectionTestStatus.h"
#include "ui/ConnectionListModel.h"

class QListView;
class QMenu;
class QPushButton;
class QSplitter;

namespace tarnwick {

class AppStore;
class ConnectionEditorView;
class ConnectionListView;

namespace platform {
class LineLimitedLabel;
}

// The connection screen: on the left the window's stored profiles (colour dot, name,
// "database · region"; a context menu with "Connect" and "Delete"), "New Connection" and the
// text of the last failed connect; on the right the ConnectionEditorView for one draft
// profile. From here the user creates, edits, saves, tests, deletes and opens profiles.
//
// Opening a profile saves it and writes its id into AppStore::activeConnectionID; the root
// screen reacts to that write. It must replace this screen with deleteLater(), never delete
// it synchronously: the write happens inside a button's click or a menu action.
//
// The root screen owns the connect error: it passes it in with setConnectError() and follows
// connectErrorChanged, which this screen emits when it clears the text before it connects.
//
// View-local state (the selection, the draft with its unsaved edits, the typed secrets, the
// test status) lives as long as the screen; the root screen creates a new screen each time it
// shows one. Everything runs on the GUI thread; the connection test is the only asynchronous
// work, and a test that ends after the screen is gone changes nothing.
class ConnectionsView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> connectError READ connectError WRITE setConnectError NOTIFY
                   connectErrorChanged)

public:
    using TestStatus = ConnectionTestStatus;

    // Roles of the profile list's model (ConnectionListModel), besides Qt::DisplayRole (the
    // name).
    enum ListRole {
        ProfileIDRole = ConnectionListModel::ProfileIDRole,  // QUuid
        SubtitleRole = ConnectionListModel::SubtitleRole,    // "database · region"
        DotColorRole = ConnectionListModel::DotColorRole,    // QColor of the colour dot
    };

    // How the screen tests a profile as typed: the profile, the secret access key and the
    // session token (none when empty). testConnection (core) unless a test puts another in.
    using ConnectionTester = std::function<QCoro::Task<ConnectionTestStatus>(
        ConnectionConfig, QString, std::optional<QString>)>;

    explicit ConnectionsView(AppStore* store, QWidget* parent = nullptr);
    ConnectionsView(AppStore* store, ConnectionTester tester, QWidget* parent = nullptr);
    ~ConnectionsView() override;

    AppStore* store() const { return store_; }

    // ---- Observable state

    // The text of the last failed connect, shown in red under the list; none hides it.
    std::optional<QString> connectError() const { return connectError_; }
    void setConnectError(const std::optional<QString>& text);

    // The id of the selected list row, or none.
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    // Selects the row with this id (or none) as a click in the list does; a new value runs
    // the selection handler, which loads the stored profile with that id into the editor.
    void setSelectedID(const std::optional<QUuid>& id);

    // The profile the editor shows, unsaved edits included.
    const ConnectionConfig& draft() const { return draft_; }
    const QString& secretAccessKey() const { return secretAccessKey_; }
    // The empty text means no token.
    const QString& sessionToken() const { return sessionToken_; }
    const TestStatus& testStatus() const { return testStatus_; }
    // The typed secrets as the store gets them: the secret access key unchanged, the session
    // token when it is not empty, else none. Nothing is trimmed.
    AWSSecretCredentials currentCredentials() const;

    // ---- Actions

    // Keeps a selected stored profile; else selects the first stored profile, or makes a new
    // draft when there is none. Runs when the screen is shown and after every delete.
    void ensureSelection();
    // A new unsaved profile "New Connection" in eu-west-1, gray, with empty secrets; no row
    // is selected.
    void newConnectionDraft();
    // Loads a stored profile and its secrets into the editor; the test status becomes idle.
    void selectConnection(const ConnectionConfig& profile);
    // Stores the draft and its typed secrets and selects its row. A keyring failure shows its
    // text as a failed status under the form; the typed secrets then stay in the form and in
    // the window's cache, so that Connect still works with them.
    void saveConnection();
    // Stores the draft and opens it: the typed secrets go to the keyring unless they equal the
    // cached ones; either way the store's cache ends up holding them.
    void connectSelected();
    // The row menu's "Connect": selects the row's profile, loads it and opens it.
    void connectRow(const ConnectionConfig& profile);
    // The row menu's "Delete": deletes the row's profile, selected or not.
    void deleteRow(const ConnectionConfig& profile);
    // The editor's trash button: deletes the draft's stored profile.
    void deleteSelectedConnection();
    // The editor's "Test": starts a test of the draft as typed with the typed secrets; the
    // task is not kept, and several may run at once (the last reply decides the status).
    void startConnectionTest();
    // Whether the draft is among the stored profiles, so that the editor offers a delete.
    bool deleteActionIfSaved() const;

    // ---- Parts

    ConnectionEditorView* editor() const { return editor_; }
    QListView* connectionList() const;
    QPushButton* newConnectionButton() const { return newButton_; }
    platform::LineLimitedLabel* connectErrorLabel() const { return errorLabel_; }
    // The context menu of the row of `profile` ("Connect", then "Delete"); the caller owns it.
    QMenu* makeConnectionRowMenu(const ConnectionConfig& profile, QWidget* parent = nullptr);

Q_SIGNALS:
    void connectErrorChanged(const std::optional<QString>& connectError);
    void selectedIDChanged();
    void draftChanged();
    void testStatusChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildListPane();
    void selectionChanged(const std::optional<QUuid>& id);
    void setTestStatus(const TestStatus& status);
    void setDraftState(const ConnectionConfig& draft);
    void render();
    void showSelectionInList();
    void onListSelectionChanged();
    void onStoreConnectionsChanged();
    void openRowMenu(const QModelIndex& index, const QPoint& globalPos);
    void openCurrentRow();

    AppStore* store_;
    ConnectionTester tester_;
    std::optional<QString> connectError_;
    std::optional<QUuid> selectedID_;
    ConnectionConfig draft_;
    QString secretAccessKey_;
    QString sessionToken_;
    TestStatus testStatus_;

    QSplitter* splitter_ = nullptr;
    ConnectionListView* list_ = nullptr;
    ConnectionListModel* model_ = nullptr;
    QPushButton* newButton_ = nullptr;
    platform::LineLimitedLabel* errorLabel_ = nullptr;
    ConnectionEditorView* editor_ = nullptr;
    bool syncingList_ = false;  // true while the list's selection follows selectedID
};

}  // namespace tarnwick
