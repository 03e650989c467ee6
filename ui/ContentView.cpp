#include "ui/ContentView.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/AppStore.h"
#include "core/DetachedTask.h"
#include "core/ErrorText.h"
#include "core/RDSDataError.h"
#include "core/SystemKeychain.h"
#include "core/WorkspaceViewModel.h"
#include "ui/ConnectionsView.h"
#include "ui/WorkspaceView.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

// The "Connecting…" screen: a regular spinner with its label, centred in the window.
QWidget* makeConnectingScreen(QWidget* parent) {
    auto* screen = new QWidget(parent);
    auto* layout = new QVBoxLayout(screen);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* spinner = new platform::Spinner(platform::ControlSize::Regular, screen);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Connecting\u2026"), screen);
    label->setObjectName(QStringLiteral("connectingLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return screen;
}

// The schema load of a freshly opened workspace. It holds the workspace, never the screen, so
// it may outlive both the window and the workspace's turn on screen.
QCoro::Task<> loadSchemaOf(std::shared_ptr<WorkspaceViewModel> workspace) {
    co_await workspace->loadSchema();
}

}  // namespace

ContentView::ContentView(QWidget* parent) : ContentView(systemKeychainBackend(), parent) {}

ContentView::ContentView(KeychainBackend& keyring, QWidget* parent)
    : QWidget(parent), store_(new AppStore(keyring, this)) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(store_, &AppStore::activeConnectionIDChanged, this, [this] {
        render();
        scheduleConnect();
    });
    render();
    scheduleConnect();
}

ContentView::~ContentView() {
    // Screens go first (they refer to the store and the workspace), then the workspace; the
    // store, a child object, goes last. Tasks still running keep their workspace alive and
    // reach the store only through a guard.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    current_ = nullptr;
    workspace_.reset();
}

ConnectionsView* ContentView::connectionsView() const {
    return connections_;
}

WorkspaceView* ContentView::workspaceView() const {
    return workspaceView_;
}

void ContentView::scheduleConnect() {
    // Like a task keyed on the id: it begins on the next turn of the event loop and reads the
    // id then, not the value that started it. Changes that come before it begins are all seen
    // by that one run: a second run would read the same id and open the same profile twice.
    if (connectScheduled_)
        return;
    connectScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        connectScheduled_ = false;
        runConnect();
    });
}

void ContentView::runConnect() {
    const std::optional<QUuid> id = store_->activeConnectionID();
    if (!id) {
        setWorkspace(nullptr);
        return;
    }
    const std::optional<ConnectionConfig> profile = store_->connection(id);
    if (!profile) {
        // Nothing to open: back to the connection screen rather than "Connecting…" forever.
        setWorkspace(nullptr);
        store_->setActiveConnectionID(std::nullopt);
        return;
    }
    const AWSSecretCredentials secrets = store_->credentials(*profile);
    std::shared_ptr<WorkspaceViewModel> workspace;
    try {
        workspace = WorkspaceViewModel::create(*profile, secrets.secretAccessKey,
                                               secrets.sessionToken, store_);
    } catch (const std::exception& error) {
        setConnectError(userErrorText(error));
    }
    if (!workspace) {
        setWorkspace(nullptr);
        store_->setActiveConnectionID(std::nullopt);
        return;
    }
    setWorkspace(workspace);
    startDetached(loadSchemaOf(std::move(workspace)));
}

void ContentView::setWorkspace(std::shared_ptr<WorkspaceViewModel> workspace) {
    workspace_ = std::move(workspace);
    render();
}

void ContentView::setConnectError(const std::optional<QString>& text) {
    connectError_ = text;
    if (connections_)
        connections_->setConnectError(text);
}

void ContentView::render() {
    const std::optional<QUuid> id = store_->activeConnectionID();
    Screen next = Screen::Connecting;
    if (id && workspace_ && workspace_->config().id == *id) {
        next = Screen::Workspace;
    } else if (!id) {
        next = Screen::Connections;
    }
    // The same screen for the same workspace stays as it is, with its view-local state.
    if (current_ && next == screen_ &&
        (next != Screen::Workspace ||
         (workspaceView_ && workspaceView_->viewModel() == workspace_)))
        return;

    // The old screen may be in the middle of the click that got us here: let it finish first.
    if (current_) {
        current_->hide();
        current_->deleteLater();
    }
    connections_ = nullptr;
    workspaceView_ = nullptr;
    screen_ = next;
    switch (next) {
        case Screen::Connections: {
            auto* view = new ConnectionsView(store_, this);
            view->setConnectError(connectError_);
            connect(view, &ConnectionsView::connectErrorChanged, this,
                    [this](const std::optional<QString>& text) { connectError_ = text; });
            connections_ = view;
            current_ = view;
            break;
        }
        case Screen::Connecting:
            current_ = makeConnectingScreen(this);
            break;
        case Screen::Workspace:
            workspaceView_ = new WorkspaceView(workspace_, store_, this);
            current_ = workspaceView_;
            break;
    }
    layout()->addWidget(current_);
    current_->show();
    Q_EMIT screenChanged(screen_);
}

}  // namespace tarnwick
