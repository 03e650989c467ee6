#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace tarnwick {

class AppStore;
class ConnectionsView;
class KeychainBackend;
class WorkspaceView;
class WorkspaceViewModel;

// The root screen of one window. It owns the window's AppStore and the open workspace, and
// shows one of three screens: the connection screen while no profile is active, the workspace
// once the active profile's workspace exists, and a centred "Connecting…" indicator in between.
//
// The connect task follows AppStore::activeConnectionID: each change starts a run on the next
// turn of the event loop. A run reads the id as it stands when it begins, builds that profile's
// workspace with the secrets the store holds for it, publishes it and loads its schema. A
// workspace that cannot be built leaves its text in connectError, no workspace, and the active
// id cleared. An id that names no stored profile falls back to the connection screen.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { Connections, Connecting, Workspace };

    // The store keeps its secrets in `keyring` (the system keyring unless a test passes
    // another); it must outlive the view.
    explicit ContentView(QWidget* parent = nullptr);
    explicit ContentView(KeychainBackend& keyring, QWidget* parent = nullptr);
    ~ContentView() override;

    AppStore* store() const { return store_; }
    const std::shared_ptr<WorkspaceViewModel>& workspace() const { return workspace_; }
    const std::optional<QString>& connectError() const { return connectError_; }
    Screen screen() const { return screen_; }

    // The screen on show (exactly one is non-null while its kind shows).
    ConnectionsView* connectionsView() const;
    WorkspaceView* workspaceView() const;

    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 640;

Q_SIGNALS:
    // After every change of the screen on show.
    void screenChanged(tarnwick::ContentView::Screen screen);

private:
    void scheduleConnect();
    void runConnect();
    void setWorkspace(std::shared_ptr<WorkspaceViewModel> workspace);
    void setConnectError(const std::optional<QString>& text);
    void render();

    AppStore* store_ = nullptr;
    std::shared_ptr<WorkspaceViewModel> workspace_;
    std::optional<QString> connectError_;
    Screen screen_ = Screen::Connections;
    QWidget* current_ = nullptr;
    QPointer<ConnectionsView> connections_;
    QPointer<WorkspaceView> workspaceView_;
    bool connectScheduled_ = false;
};

}  // namespace tarnwick
