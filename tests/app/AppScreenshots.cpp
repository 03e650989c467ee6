// Screenshots of Tarnwick's main screens, taken from real windows of the application on a real
// X server (Xvfb) with the demo's sample database behind the local Data API endpoint. They are
// written to <build>/screenshots/app (the folder is printed) to be looked at; scripts/screenshots
// runs it. Without Xvfb the program skips with a message.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <cstdlib>
#include <iostream>
#include <string>

#include "AppTestSupport.h"
#include "Screenshots.h"
#include "ui/CellInspector.h"
#include "ui/CopyableTableView.h"
#include "ui/QueryConsoleView.h"
#include "ui/ResultsPane.h"
#include "ui/ResultsTableView.h"
#include "ui/SchemaSidebarView.h"
#include "ui/TableDetailView.h"
#include "ui/platform/Popover.h"
#include "ui/platform/SegmentedPicker.h"

// Passed to posix_spawn so that Xvfb runs with this process's environment.
extern char** environ;

namespace tarnwick {
namespace {

using testing::clickSidebarRow;
using testing::settle;
using testing::sidebarRowNamed;
using testing::spinUntil;

// One Xvfb server for the suite, on a display it picks itself.
class XServer {
public:
    // Starts Xvfb; on failure leaves the reason in error().
    bool start() {
        // A fixed path is checked for execute permission first, so a missing package gives a clear
        // skip reason instead of a spawn failure.
        const char* binary = "/usr/bin/Xvfb";
        if (::access(binary, X_OK) != 0) {
            error_ = "Xvfb is not installed (Debian package xvfb); no screenshots taken";
            return false;
        }
        int fds[2];
        // Both pipe ends close on exec. Descriptor 3, made by dup2 in the child, does not carry
        // the close-on-exec flag, so the write end reaches Xvfb only as fd 3.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error_ = "cannot create a pipe for Xvfb";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // -displayfd 3 makes Xvfb pick a free display itself and write its number to fd 3. The
        // screen is 1440x900 at 24-bit depth, large enough for the 1280x800 window placed at the
        // origin.
        const char* argv[] = {binary,        "-displayfd", "3",   "-screen", "0",
                              "1440x900x24", "-nolisten",  "tcp", nullptr};
        const int spawned =
            posix_spawn(&pid_, binary, &actions, nullptr, const_cast<char* const*>(argv), environ);
        // The parent's write end is closed so that the read below sees end of file if Xvfb exits
        // without writing. Otherwise poll would wait out its full timeout.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // posix_spawn returns an error number instead of setting errno. pid_ is reset so that
        // stop() signals nothing.
        if (spawned != 0) {
            ::close(fds[0]);
            pid_ = -1;
            error_ = "cannot start Xvfb";
            return false;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // The 60-second timeout applies to each character. The loop ends on timeout, error, end of
        // file or newline; for example "99\n" yields number "99" and display ":99".
        while (::poll(&p, 1, 60000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        // Here Xvfb may still be running, since pid_ stays set, so TearDownTestSuite's stop()
        // still terminates it.
        if (number.empty()) {
            error_ = "Xvfb did not report a display";
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    void stop() {
        // SIGTERM, then waitpid reaps the child. pid_ is reset, so a second call does nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

class AppScreenshots : public testing::AppTest {
protected:
    // Runs once for the suite. DISPLAY and the xcb platform are set before the QApplication
    // exists, so Qt connects to this Xvfb and not to the session's display. If the server fails,
    // no QApplication is made and skipReason_ records why.
    static void SetUpTestSuite() {
        server_ = new XServer;
        if (!server_->start()) {
            skipReason_ = new std::string(server_->error());
            return;
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        // These are static because QApplication requires argc and argv to stay valid for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "app_screenshots";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
    }

    // The application is deleted before the X server stops, so its connection closes first. Every
    // pointer may be null here, and deleting null does nothing.
    static void TearDownTestSuite() {
        delete application_;
        application_ = nullptr;
        server_->stop();
        delete server_;
        server_ = nullptr;
        delete skipReason_;
        skipReason_ = nullptr;
    }

    void SetUp() override {
        // Without a server every test is skipped before AppTest::SetUp. TearDown therefore also
        // skips AppTest::TearDown, which would wait on state that was never set up.
        if (skipReason_)
            GTEST_SKIP() << *skipReason_;
        AppTest::SetUp();
    }

    void TearDown() override {
        if (!skipReason_)
            AppTest::TearDown();
    }

    // Paints the window (and a popup over it) now and grabs what the X server shows.
    // `settleFirst` false shoots the window exactly as it stands, before queued work runs.
    static void shoot(QWidget* window, const QString& name, QWidget* popup = nullptr,
                      bool settleFirst = true) {
        if (settleFirst)
            settle();
        // repaint paints at once. QApplication::sync then flushes the X requests, so the grab sees
        // the new pixels. frameGeometry includes the window frame, and the popup's frame is merged
        // into the grabbed area.
        window->repaint();
        QRect area = window->frameGeometry();
        if (popup) {
            popup->repaint();
            area |= popup->frameGeometry();
        }
        QApplication::sync();
        // Window id 0 grabs from the screen's root window, in global coordinates matching area.
        const QPixmap shot =
            window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        EXPECT_TRUE(testing::saveScreenshot(shot, QStringLiteral("app"), name));
    }

    static XServer* server_;
    static QApplication* application_;
    static std::string* skipReason_;
};

XServer* AppScreenshots::server_ = nullptr;
QApplication* AppScreenshots::application_ = nullptr;
std::string* AppScreenshots::skipReason_ = nullptr;

TEST_F(AppScreenshots, MainScreensWithTheSampleDatabase) {
    std::cout << "screenshots folder: "
              << testing::screenshotFolder(QStringLiteral("app")).toStdString() << std::endl;

    // Three seeded profiles fill the connection list for the first shot; only the demo profile is
    // connected. Seeding reads api, so it needs the endpoint from SetUp.
    seedProfile(QStringLiteral("Production"), QStringLiteral("red"));
    seedProfile(QStringLiteral("Staging"), QStringLiteral("orange"));
    const ConnectionConfig demo = seedProfile(QStringLiteral("Local demo"), QStringLiteral("teal"));

    TarnwickWindow* w = openWindow();
    // The window is placed at the origin with a fixed size, so every shot lies inside the 1440x900
    // screen and shots are comparable between runs.
    w->move(0, 0);
    w->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    clickProfileRow(w, demo.id);
    shoot(w, QStringLiteral("01-connection-screen"));

    // "Connecting…" shows until the workspace is published on the next turn of the loop.
    // The shot is taken the moment the indicator is put up (test steps may run the loop).
    bool shotConnecting = false;
    // The handler is connected before the click because the screen changes while the click is
    // processed. It is disconnected right after, and shotConnecting guards against a second shot.
    const auto connecting = QObject::connect(
        w->contentView(), &ContentView::screenChanged, w, [&](ContentView::Screen screen) {
            if (screen == ContentView::Screen::Connecting && !shotConnecting) {
                shotConnecting = true;
                shoot(w, QStringLiteral("02-connecting"), nullptr, false);
            }
        });
    QTest::mouseClick(editorButton(w, "connectButton"), Qt::LeftButton);
    QObject::disconnect(connecting);
    EXPECT_TRUE(shotConnecting);
    // waitForWorkspace asserts inside a void helper, which only returns from the helper; this
    // stops the test on that failure.
    ASSERT_NO_FATAL_FAILURE(waitForWorkspace(w));
    const auto vm = w->contentView()->workspace();

    SidebarListView* tables = workspace(w)->schemaSidebar()->tableList();
    clickSidebarRow(tables, sidebarRowNamed(tables, QStringLiteral("orders")));
    // Selecting a table loads its content and its structure; the shot waits until both are done.
    ASSERT_TRUE(spinUntil([&] {
        return vm->tableContent() && !vm->isLoadingTableContent() && !vm->isLoadingStructure();
    }));
    shoot(w, QStringLiteral("03-workspace-table"));

    TableDetailView* detail = workspace(w)->tableDetail();
    // Clicks the centre of the picker's segment at index 1.
    QTest::mouseClick(detail->picker(), Qt::LeftButton, {},
                      detail->picker()->segmentRect(1).center());
    shoot(w, QStringLiteral("04-table-structure"));

    QMenu* menu = openBadgeMenu(w);
    shoot(w, QStringLiteral("05-connection-menu"), menu);
    menu->hide();

    chooseFromBadgeMenu(w, QStringLiteral("New Query"));
    settle();
    QueryConsoleView* console = workspace(w)->console();
    ASSERT_NE(console, nullptr);
    console->editor()->setFocus();
    // Selecting all makes the first typed line replace whatever text the editor starts with.
    // Return separates the later lines, and Ctrl+Return ends the typing before the wait for a
    // finished console page.
    console->editor()->selectAll();
    const QStringList lines = {
        QStringLiteral("SELECT id, customer_id, ordered_at, status, note, details"),
        QStringLiteral("FROM shop.orders"), QStringLiteral("WHERE note IS NOT NULL"),
        QStringLiteral("ORDER BY id")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(console->editor(), Qt::Key_Return);
        QTest::keyClicks(console->editor(), lines[i]);
    }
    QTest::keyClick(console->editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return vm->consolePage() && !vm->isRunningConsole(); }));
    shoot(w, QStringLiteral("06-console-results"));

    QTest::mouseClick(console->historyButton(), Qt::LeftButton);
    ASSERT_TRUE(console->historyPopover());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console->historyPopover()));
    shoot(w, QStringLiteral("07-history-popover"), console->historyPopover());
    console->setShowingHistory(false);

    CopyableTableView* grid = console->resultsPane()->resultsTable()->tableView();
    ASSERT_NE(grid, nullptr);
    // Column 4 is note in the SELECT list (id 0, customer_id 1, ordered_at 2, status 3, note 4).
    // Because of WHERE note IS NOT NULL, row 0 has a note to inspect.
    const QPoint noteCell = grid->visualRect(grid->model()->index(0, 4)).center();
    // A single click selects the cell first. The double click opens the inspector, which may
    // appear only after later events, hence the wait.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, noteCell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, noteCell);
    ASSERT_TRUE(spinUntil([&] { return grid->inspectorPopover() != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid->inspectorPopover()));
    shoot(w, QStringLiteral("08-inspector-popover"), grid->inspectorPopover());
    grid->inspectorPopover()->close();

    // The Edit menu over the console with part of the statement selected: Undo, Cut, Copy,
    // Paste, Delete and Select All on, Redo off.
    activate(w);
    console->editor()->setFocus();
    // Selects from the start of the statement to the end of its first line. The clipboard is
    // filled so that the menu's Paste entry is enabled.
    QTextCursor selection = console->editor()->textCursor();
    selection.movePosition(QTextCursor::Start);
    selection.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    console->editor()->setTextCursor(selection);
    QApplication::clipboard()->setText(QStringLiteral("id"));
    QAction* editEntry = w->editMenu()->menuAction();
    // Opens the Edit menu from the menu bar as a click on its entry would.
    w->menuBar()->setActiveAction(editEntry);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->editMenu()));
    shoot(w, QStringLiteral("09-edit-menu"), w->editMenu());
    w->editMenu()->hide();
}

}  // namespace
}  // namespace tarnwick
