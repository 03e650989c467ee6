#pragma once

#include <QList>
#include <QObject>
#include <chrono>
#include <functional>

#include "app/SingleInstance.h"
#include "app/TarnwickWindow.h"

namespace tarnwick {

class KeychainBackend;

// The application: a window group that opens its first window at start and another one for
// each File › New Window (or each later launch over the same data folder). Windows are
// independent; each is deleted when it is closed.
class TarnwickApp : public QObject {
    Q_OBJECT
public:
    // The application identity the desktop and the keyring know the program by; the client's
    // diagnostics go to the tarnwick.client logging category from here on.
    static void configureApplication();

    // What a launch may be given besides the defaults (test programs use it).
    struct Launch {
        // How long a later launch waits for the running process to take its request.
        std::chrono::milliseconds answerWait = SingleInstance::kDefaultAnswerWait;
        // Called once the application object exists, before its first window opens.
        std::function<void(TarnwickApp&)> started;
    };

    // Runs the application in an existing QApplication: either this process becomes the one
    // for the user's data folder and runs until its last window closes or Quit, or it hands
    // its request for a window to the process already running there and returns 0 at once.
    // Returns non-zero, after saying why, when the running process does not answer.
    static int exec(const Launch& launch);

    // The windows' stores keep secrets in `keyring` (the system keyring unless a test passes
    // another); it must outlive the application object.
    explicit TarnwickApp(QObject* parent = nullptr);
    explicit TarnwickApp(KeychainBackend& keyring, QObject* parent = nullptr);
    ~TarnwickApp() override;

    // A new window of the group (not yet shown), placed next to the active window, or where
    // the last closed window was when none is open; it deletes itself when closed.
    TarnwickWindow* newWindow();
    // A new window shown and brought to the front, as File › New Window opens one.
    TarnwickWindow* openWindow();
    // The windows that are open (not yet deleted), oldest first.
    QList<TarnwickWindow*> windows() const;

Q_SIGNALS:
    void windowOpened(tarnwick::TarnwickWindow* window);

private:
    void place(TarnwickWindow* window) const;

    KeychainBackend* keyring_;

    // The open windows, in the order they were opened (each leaves the list as it is deleted).
    QList<QObject*> windows_;
};

}  // namespace tarnwick
