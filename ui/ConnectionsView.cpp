/*
 * Runs the connection screen: a splitter holding the profile list pane and the editor, plus the
 * state the editor shows (draft, typed secrets, test status) and the selected id. Edits flow from
 * editor signals into the fields, and render() pushes all the fields back into the editor. The
 * list's selection and selectedID_ follow each other, with syncingList_ stopping programmatic
 * selection changes from feeding back; a store change rebuilds the model and then reapplies
 * selectedID_. Save, connect and delete write to AppStore, and the connection test runs as a QCoro
 * task whose result arrives later.
 */
#include "ui/ConnectionsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "core/AppStore.h"
#include "core/ConnectionTest.h"
#include "core/ErrorText.h"
#include "ui/ConnectionEditorView.h"
#include "ui/ConnectionListModel.h"
#include "ui/ConnectionListView.h"
#include "ui/platform/Divider.h"
#include "ui/platform/LineLimitedLabel.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/SplitView.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kListMinimumWidth = 260;
constexpr int kListIdealWidth = 300;
constexpr int kListMaximumWidth = 380;
constexpr int kEditorMinimumWidth = 420;

}  // namespace

// ---- Construction

ConnectionsView::ConnectionsView(AppStore* store, QWidget* parent)
    : ConnectionsView(store, testConnection, parent) {}

ConnectionsView::ConnectionsView(AppStore* store, ConnectionTester tester, QWidget* parent)
    : QWidget(parent), store_(store), tester_(std::move(tester)) {
    Q_ASSERT(store_);
    Q_ASSERT(tester_);
    // The initial draft, until ensureSelection runs when the screen is shown.
    draft_ = ConnectionConfig::newProfile();

    editor_ = new ConnectionEditorView;
    editor_->setObjectName(QStringLiteral("connectionEditor"));
    editor_->setMinimumWidth(kEditorMinimumWidth);

    auto* splitter = new platform::SplitView(Qt::Horizontal, this);
    splitter_ = splitter;
    splitter_->setObjectName(QStringLiteral("connectionsSplitView"));
    // buildListPane also creates model_ and list_, so it must run before the connections and the
    // setProfiles call below, which use them.
    splitter_->addWidget(buildListPane());
    splitter_->addWidget(editor_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // 1000 only gives the editor a large share: the splitter scales the sizes to the space it has,
    // and stretch factor 1 gives the editor any later growth.
    splitter_->setSizes({kListIdealWidth, 1000});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    connect(editor_, &ConnectionEditorView::draftEdited, this,
            [this](const ConnectionConfig& draft) { setDraftState(draft); });
    connect(editor_, &ConnectionEditorView::secretAccessKeyEdited, this,
            [this](const QString& text) {
                secretAccessKey_ = text;
                render();
            });
    connect(editor_, &ConnectionEditorView::sessionTokenEdited, this, [this](const QString& text) {
        sessionToken_ = text;
        render();
    });
    connect(editor_, &ConnectionEditorView::testRequested, this,
            &ConnectionsView::startConnectionTest);
    connect(editor_, &ConnectionEditorView::saveRequested, this, &ConnectionsView::saveConnection);
    connect(editor_, &ConnectionEditorView::connectRequested, this,
            &ConnectionsView::connectSelected);
    connect(editor_, &ConnectionEditorView::deleteRequested, this,
            &ConnectionsView::deleteSelectedConnection);

    // setProfiles below fills the list once; later store changes arrive through
    // onStoreConnectionsChanged.
    connect(store_, &AppStore::connectionsChanged, this,
            &ConnectionsView::onStoreConnectionsChanged);
    model_->setProfiles(store_->connections());
    render();
}

ConnectionsView::~ConnectionsView() = default;

QWidget* ConnectionsView::buildListPane() {
    auto* pane = new platform::SplitPane(Qt::Horizontal, kListIdealWidth);
    pane->setObjectName(QStringLiteral("connectionListPane"));
    pane->setMinimumWidth(kListMinimumWidth);
    pane->setMaximumWidth(kListMaximumWidth);
    pane->setAutoFillBackground(true);
    pane->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(QStringLiteral("Connections"));
    title->setObjectName(QStringLiteral("connectionsHeader"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(platform::styleFont(platform::TextStyle::Headline));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    column->addWidget(header);

    // Parented to the screen rather than the view, so the screen owns the model.
    model_ = new ConnectionListModel(this);
    list_ = new ConnectionListView(kListIdealWidth);
    list_->setModel(model_);
    // selectionModel() exists only after setModel, so this connection must come after it.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConnectionsView::onListSelectionChanged);
    connect(list_, &ConnectionListView::rowMenuRequested, this, &ConnectionsView::openRowMenu);
    connect(list_, &ConnectionListView::openCurrentRowRequested, this,
            &ConnectionsView::openCurrentRow);
    column->addWidget(list_, 1);

    column->addWidget(new platform::Divider(Qt::Horizontal));

    auto* bottomBar = new QWidget;
    bottomBar->setObjectName(QStringLiteral("connectionListBottomBar"));
    auto* bar = new QHBoxLayout(bottomBar);
    bar->setContentsMargins(8, 8, 8, 8);
    newButton_ = new QPushButton(platform::symbolIcon(QStringLiteral("plus")),
                                 QStringLiteral("New Connection"));
    newButton_->setObjectName(QStringLiteral("newConnectionButton"));
    newButton_->setAutoDefault(false);
    connect(newButton_, &QPushButton::clicked, this, &ConnectionsView::newConnectionDraft);
    bar->addWidget(newButton_, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    errorLabel_ = new platform::LineLimitedLabel(2);
    errorLabel_->setObjectName(QStringLiteral("connectErrorLabel"));
    errorLabel_->setFont(platform::styleFont(platform::TextStyle::Caption));
    QPalette red = errorLabel_->palette();
    red.setColor(QPalette::WindowText, platform::color(platform::SystemColor::Red, red));
    errorLabel_->setPalette(red);
    errorLabel_->setVisible(false);
    bar->addWidget(errorLabel_, 0, Qt::AlignVCenter);
    column->addWidget(bottomBar);
    return pane;
}

// ---- State

void ConnectionsView::setConnectError(const std::optional<QString>& text) {
    // The comparison stops connectErrorChanged from firing for an unchanged value. Setting the
    // same text twice emits once, and nullopt after nullopt emits nothing. The dereference only
    // happens when both sides hold a value.
    const bool same =
        connectError_.has_value() == text.has_value() && (!text || *connectError_ == *text);
    if (same)
        return;
    connectError_ = text;
    errorLabel_->setText(text.value_or(QString()));
    errorLabel_->setToolTip(platform::plainToolTip(text.value_or(QString())));
    errorLabel_->setVisible(text.has_value());
    Q_EMIT connectErrorChanged(connectError_);
}

void ConnectionsView::setSelectedID(const std::optional<QUuid>& id) {
    // An unchanged id returns early, so selecting the current row again does not reload it from
    // the store and discard unsaved edits.
    if (selectedID_ == id)
        return;
    selectedID_ = id;
    // showSelectionInList runs with syncingList_ set, so moving the list's highlight here does not
    // call back into setSelectedID.
    showSelectionInList();
    Q_EMIT selectedIDChanged();
    selectionChanged(id);
}

AWSSecretCredentials ConnectionsView::currentCredentials() const {
    AWSSecretCredentials credentials;
    credentials.secretAccessKey = secretAccessKey_;
    if (!sessionToken_.isEmpty())
        credentials.sessionToken = sessionToken_;
    return credentials;
}

void ConnectionsView::setTestStatus(const TestStatus& status) {
    testStatus_ = status;
    render();
    Q_EMIT testStatusChanged();
}

void ConnectionsView::setDraftState(const ConnectionConfig& draft) {
    draft_ = draft;
    render();
    Q_EMIT draftChanged();
}

bool ConnectionsView::deleteActionIfSaved() const {
    // Matches by id only, so a draft with unsaved edits to a stored profile still offers delete.
    for (const ConnectionConfig& profile : store_->connections()) {
        if (profile.id == draft_.id)
            return true;
    }
    return false;
}

// Pushes the screen's state into the editor; the editor ignores what it already shows.
void ConnectionsView::render() {
    editor_->setDraft(draft_);
    editor_->setSecretAccessKey(secretAccessKey_);
    editor_->setSessionToken(sessionToken_);
    editor_->setTestStatus(testStatus_);
    editor_->setHasDeleteAction(deleteActionIfSaved());
}

void ConnectionsView::showSelectionInList() {
    // The flag makes onListSelectionChanged ignore the selection changes made below, which would
    // otherwise re-enter setSelectedID.
    syncingList_ = true;
    QItemSelectionModel* selection = list_->selectionModel();
    int row = -1;
    if (selectedID_) {
        const QList<ConnectionConfig>& profiles = model_->profiles();
        // Linear search by id; with no match, such as a deleted or unsaved profile, row stays -1
        // and the list's selection is cleared.
        for (int i = 0; i < profiles.size(); ++i) {
            if (profiles.at(i).id == *selectedID_) {
                row = i;
                break;
            }
        }
    }
    if (row >= 0) {
        const QModelIndex index = model_->index(row);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(index);
    } else {
        selection->clearSelection();
        // NoUpdate drops the current index without touching the selection, so a later Return finds
        // no current row.
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    syncingList_ = false;
}

void ConnectionsView::onListSelectionChanged() {
    if (syncingList_)
        return;
    // With single selection at most one index is selected; an empty selection maps to no id.
    const QModelIndexList rows = list_->selectionModel()->selectedIndexes();
    std::optional<QUuid> id;
    if (!rows.isEmpty())
        id = rows.first().data(ConnectionListModel::ProfileIDRole).toUuid();
    setSelectedID(id);
}

void ConnectionsView::onStoreConnectionsChanged() {
    // The list follows the store; its selection then follows selectedID, never the reverse.
    syncingList_ = true;
    model_->setProfiles(store_->connections());
    syncingList_ = false;
    showSelectionInList();
    render();
}

void ConnectionsView::openRowMenu(const QModelIndex& index, const QPoint& globalPos) {
    // The index comes from a right click and may lie outside every row; then no menu opens.
    if (!index.isValid() || index.row() >= model_->profiles().size())
        return;
    // Copied out, because the menu's actions may delete profiles and reset the model while exec
    // runs.
    const ConnectionConfig profile = model_->profiles().at(index.row());
    // The unique_ptr deletes the menu once exec returns, since makeConnectionRowMenu leaves
    // ownership with the caller.
    std::unique_ptr<QMenu> menu(makeConnectionRowMenu(profile, this));
    menu->exec(globalPos);
}

void ConnectionsView::openCurrentRow() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid())
        return;
    // When the current row is already selected, setSelectedID returns early, so Return keeps
    // unsaved edits and only moves focus into the form.
    setSelectedID(current.data(ConnectionListModel::ProfileIDRole).toUuid());
    editor_->focusFirstField();
}

QListView* ConnectionsView::connectionList() const {
    return list_;
}

void ConnectionsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example after un-minimising; only
    // Qt's own showing of the widget rechecks the selection.
    if (!event->spontaneous())
        ensureSelection();
}

// ---- Actions

void ConnectionsView::ensureSelection() {
    // A selected id whose profile is still stored keeps the current draft, unsaved edits included.
    if (selectedID_ && store_->connection(selectedID_))
        return;
    const QList<ConnectionConfig>& profiles = store_->connections();
    if (profiles.isEmpty()) {
        newConnectionDraft();
        return;
    }
    const ConnectionConfig first = profiles.first();
    // selectConnection then loads the profile again, so the editor shows the stored profile even
    // when setSelectedID returns early.
    setSelectedID(first.id);
    selectConnection(first);
}

void ConnectionsView::selectionChanged(const std::optional<QUuid>& id) {
    if (!id)
        return;
    // An id no longer in the store leaves the draft as it is.
    if (const std::optional<ConnectionConfig> profile = store_->connection(id))
        selectConnection(*profile);
}

void ConnectionsView::selectConnection(const ConnectionConfig& profile) {
    draft_ = profile;
    // Secrets typed for the previous profile are replaced by what the store returns for this one.
    const AWSSecretCredentials secrets = store_->credentials(profile);
    secretAccessKey_ = secrets.secretAccessKey;
    sessionToken_ = secrets.sessionToken.value_or(QString());
    // The fields are set directly rather than through the setters, so render runs once and each
    // signal is emitted once.
    testStatus_ = TestStatus::idle();
    render();
    Q_EMIT draftChanged();
    Q_EMIT testStatusChanged();
}

void ConnectionsView::newConnectionDraft() {
    draft_ = ConnectionConfig::newProfile();
    secretAccessKey_.clear();
    sessionToken_.clear();
    // The selection is cleared after the draft is replaced; selectionChanged ignores none, so the
    // new draft is not overwritten.
    setSelectedID(std::nullopt);
    testStatus_ = TestStatus::idle();
    render();
    Q_EMIT draftChanged();
    Q_EMIT testStatusChanged();
}

void ConnectionsView::saveConnection() {
    // Copies are taken first because setSelectedID below reloads draft_ and the secrets from the
    // store.
    const ConnectionConfig saved = draft_;
    const AWSSecretCredentials typed = currentCredentials();
    // The profile is stored before its secrets, and it stays stored even when the keyring write
    // throws.
    store_->upsertConnection(saved);
    std::optional<QString> keyringFailure;
    try {
        store_->saveCredentials(typed, saved);
    } catch (const std::exception& error) {
        keyringFailure = userErrorText(error);
        // The keyring kept nothing, but what the user typed must not be lost: the window's
        // cache holds it, so the reload below shows it again and Connect can use it.
        store_->setCredentialCacheEntry(saved.id, typed);
    }
    // For a newly saved profile this selects its row and reloads it from the store; for the
    // profile already selected, nothing reloads.
    setSelectedID(saved.id);
    // A failed keyring write must not pass for a successful save: its text stays under the
    // form (after the reload that selecting a new profile causes).
    if (keyringFailure)
        setTestStatus(TestStatus::failure(*keyringFailure));
}

void ConnectionsView::connectSelected() {
    const ConnectionConfig profile = draft_;
    store_->upsertConnection(profile);
    const std::optional<AWSSecretCredentials> cached = store_->cachedCredentials(profile);
    const AWSSecretCredentials typed = currentCredentials();
    // Equal cached secrets skip the keyring write, but the cache entry is still written.
    if (cached && *cached == typed) {
        store_->setCredentialCacheEntry(profile.id, typed);
    } else {
        try {
            store_->saveCredentials(typed, profile);
        } catch (const std::exception&) {
            // The keyring could not keep them; the workspace still opens with what the user
            // typed, not with older secrets.
            store_->setCredentialCacheEntry(profile.id, typed);
        }
    }
    // The error is cleared before setActiveConnectionID, whose receiver may replace this screen.
    setConnectError(std::nullopt);
    store_->setActiveConnectionID(profile.id);
}

void ConnectionsView::connectRow(const ConnectionConfig& profile) {
    // Selecting and then loading discards any unsaved edits in the form, so the row's stored
    // profile is what gets connected.
    setSelectedID(profile.id);
    selectConnection(profile);
    connectSelected();
}

void ConnectionsView::deleteRow(const ConnectionConfig& profile) {
    // Deleting the selected profile leaves selectedID_ pointing at nothing; ensureSelection then
    // moves to the first stored profile or to a new draft.
    store_->deleteConnection(profile);
    ensureSelection();
}

void ConnectionsView::deleteSelectedConnection() {
    store_->deleteConnection(draft_);
    ensureSelection();
}

QMenu* ConnectionsView::makeConnectionRowMenu(const ConnectionConfig& profile, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("connectionRowMenu"));
    QAction* connectAction = menu->addAction(QStringLiteral("Connect"));
    QAction* deleteAction = menu->addAction(QStringLiteral("Delete"));
    // The screen is the context: once it is gone, the menu's actions do nothing.
    connect(connectAction, &QAction::triggered, this, [this, profile] { connectRow(profile); });
    connect(deleteAction, &QAction::triggered, this, [this, profile] { deleteRow(profile); });
    return menu;
}

// ---- The connection test

void ConnectionsView::startConnectionTest() {
    // The status shows testing at once, before the task hands back control.
    setTestStatus(TestStatus::testing());
    std::optional<QString> sessionToken;
    if (!sessionToken_.isEmpty())
        sessionToken = sessionToken_;
    // Not kept: the task runs to its end by itself. Its outcome is shown whatever profile the
    // editor shows by then, and not at all once the screen is gone.
    QCoro::connect(tester_(draft_, secretAccessKey_, sessionToken), this,
                   [this](const ConnectionTestStatus& status) { setTestStatus(status); });
}

}  // namespace tarnwick
