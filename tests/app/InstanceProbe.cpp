// The application as a launch runs it, with a few lines of report for the process tests: each
// window that opens adds a profile through its own store, and once the expected number of
// windows is open they are all closed. A dialog is answered and its text reported.
//
// Environment: PROBE_WINDOWS (windows to wait for, default 1), PROBE_ANSWER_WAIT_MS (how long a
// later launch waits for the running process), PROBE_LIMIT_MS (closes everything after this
// long even with fewer windows, default 20000). Output on stdout, one line each:
//   window <n>            a window opened and its profile was stored
//   dialog: <text>        a message box was shown (and is dismissed)
//   ran windows=<n>       this process ran the application; n windows opened in all
//   handed over           this launch handed its request to a running process

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "app/TarnwickApp.h"
#include "core/AppStore.h"
#include "core/Uuid.h"
#include "ui/ContentView.h"

using namespace tarnwick;

namespace {

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int wanted = envInt("PROBE_WINDOWS", 1);

    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                say(QStringLiteral("dialog: ") + box->text());
                box->done(QMessageBox::Ok);
            }
        }
    });
    dialogs.start(50);

    int opened = 0;
    bool ran = false;
    TarnwickApp::Launch launch;
    launch.answerWait = std::chrono::milliseconds(envInt("PROBE_ANSWER_WAIT_MS", 5000));
    launch.started = [&](TarnwickApp& windows) {
        ran = true;
        QTimer::singleShot(envInt("PROBE_LIMIT_MS", 20000), &windows,
                           &QApplication::closeAllWindows);
        QObject::connect(&windows, &TarnwickApp::windowOpened, [&](TarnwickWindow* window) {
            QTimer::singleShot(0, window, [&, window] {
                ++opened;
                ConnectionConfig profile;
                profile.id = newUuid();
                profile.name = QStringLiteral("Window %1 of %2").arg(opened).arg(::getpid());
                profile.region = QStringLiteral("eu-west-1");
                profile.colorName = QStringLiteral("gray");
                window->contentView()->store()->upsertConnection(profile);
                say(QStringLiteral("window %1").arg(opened));
                if (opened == wanted)
                    QTimer::singleShot(100, &QApplication::closeAllWindows);
            });
        });
    };
    const int status = TarnwickApp::exec(launch);
    say(ran ? QStringLiteral("ran windows=%1").arg(opened) : QStringLiteral("handed over"));
    return status;
}
