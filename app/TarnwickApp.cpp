#include "app/TarnwickApp.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <utility>

#include "app/WindowPlacement.h"
#include "core/AppIdentity.h"
#include "core/AppStore.h"
#include "core/Logging.h"
#include "core/SystemKeychain.h"

namespace tarnwick {

namespace {

// A termination request from the session or a terminal (SIGTERM, SIGINT, SIGHUP) quits the way
// File › Quit does, so the windows close in order and what the store still has queued is
// written. The handler only wakes the event loop through a socket pair; a second signal ends
// the process at once.
int quitSignalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[1], &byte, 1);
}

void quitOnTerminationSignals(QObject* owner) {
    if (quitSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, quitSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(quitSignalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

}  // namespace

void TarnwickApp::configureApplication() {
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kApplicationId)));
    installClientLogging();
}

int TarnwickApp::exec(const Launch& launch) {
    configureApplication();
    // Before anything can be seen from outside (the socket a later launch looks for).
    quitOnTerminationSignals(qApp);
    SingleInstance instance(AppStore::storageDirectory());
    switch (instance.claim(launch.answerWait)) {
        case SingleInstance::Role::Forwarded:
            return 0;
        case SingleInstance::Role::Unanswered: {
            qCWarning(lcUi).noquote() << instance.errorText();
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwick"), instance.errorText(),
                            QMessageBox::Ok);
            box.exec();
            return 1;
        }
        case SingleInstance::Role::Primary:
            break;
    }
    TarnwickApp windows;
    // A window asked for from another launch comes to the front of whatever the user was in.
    connect(&instance, &SingleInstance::windowRequested, &windows,
            [&windows] { windows.openWindow()->raise(); });
    // Once the last window is closed the process is on its way out: a window opened for a
    // launch now would vanish with it, so such a launch waits and runs on its own instead.
    connect(qApp, &QGuiApplication::lastWindowClosed, &instance, &SingleInstance::stopListening);
    if (launch.started)
        launch.started(windows);
    windows.openWindow();
    const int status = QApplication::exec();
    // Queued store writes reach the disk while this process still holds the folder, so a
    // launch that takes the folder over next never reads a file that is about to change.
    AppStore::waitForWrites();
    return status;
}

TarnwickApp::TarnwickApp(QObject* parent) : TarnwickApp(systemKeychainBackend(), parent) {}

TarnwickApp::TarnwickApp(KeychainBackend& keyring, QObject* parent)
    : QObject(parent), keyring_(&keyring) {}

TarnwickApp::~TarnwickApp() {
    // Deleting a window shrinks windows_ (its destroyed signal), so work from a copy.
    const QList<QObject*> open = std::exchange(windows_, {});
    qDeleteAll(open);
}

TarnwickWindow* TarnwickApp::newWindow() {
    auto* window = new TarnwickWindow(*keyring_);
    place(window);
    windows_.append(window);
    connect(window, &TarnwickWindow::newWindowRequested, this, &TarnwickApp::openWindow);
    // By the time destroyed() comes the window is a plain QObject: it is only compared.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { windows_.removeAll(gone); });
    Q_EMIT windowOpened(window);
    return window;
}

TarnwickWindow* TarnwickApp::openWindow() {
    TarnwickWindow* window = newWindow();
    window->show();
    window->activateWindow();
    return window;
}

void TarnwickApp::place(TarnwickWindow* window) const {
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    // Cascade from the active window of the group, else from the newest one on show.
    TarnwickWindow* from = nullptr;
    for (QObject* o : windows_) {
        auto* w = static_cast<TarnwickWindow*>(o);
        if (w->isVisible() && (w->isActiveWindow() || !from || !from->isActiveWindow()))
            from = w;
    }
    if (from) {
        // The frame is the window manager's; keep room for it so the whole window shows.
        const QRect area =
            from->screen()->availableGeometry().marginsRemoved(WindowPlacement::frameMargins(from));
        window->setGeometry(WindowPlacement::cascadeFrom(from->geometry(), area, minimum));
        return;
    }
    const auto saved = WindowPlacement::remembered();
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry().marginsRemoved(saved ? saved->frame : QMargins()));
    if (saved) {
        window->setGeometry(WindowPlacement::fitOnScreens(saved->geometry, areas, minimum));
        if (saved->maximized)
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    // First start: the default size in the middle of the primary screen.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    QRect wanted(QPoint(), window->size());
    wanted.moveCenter(primary->availableGeometry().center());
    window->setGeometry(WindowPlacement::fitOnScreens(wanted, areas, minimum));
}

QList<TarnwickWindow*> TarnwickApp::windows() const {
    QList<TarnwickWindow*> out;
    out.reserve(windows_.size());
    for (QObject* w : windows_)
        out.append(static_cast<TarnwickWindow*>(w));
    return out;
}

}  // namespace tarnwick
