// Where windows go: the fitting and cascading rules as a table, then real windows on an
// offscreen platform with two screens side by side and settings in a private XDG_CONFIG_HOME:
// the last closed window's place comes back at the next start, clamped to the screens present,
// and new windows cascade from the active one without leaving its screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <tuple>

#include "QtTestSupport.h"
#include "app/TarnwickApp.h"
#include "app/WindowPlacement.h"
#include "ui/ContentView.h"

// PrintTo sits in Qt's namespace so that GoogleTest finds it by argument-dependent lookup and
// prints a failed QRect comparison as position and size rather than as raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}
QT_END_NAMESPACE

namespace tarnwick {
namespace {

using testing::settle;

// These two rects match the screens that main writes into the offscreen configuration: left at the
// origin, right starting where the left one ends, and 56 pixels shorter.
const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1280, 1024);
// The smallest size the placement rules may return. Both rule tables below expect a window below
// it to be grown to it.
const QSize kMinimum(980, 640);

struct FitCase {
    const char* name;
    QRect wanted;
    QList<QRect> screens;
    QRect expected;
};

// The fitting rule traced on two rows. First, {1800,100,1000,700} has 120 pixels on the left
// screen and 880 on the right, so it is moved to x 1920. Second, with only the left screen, x 2500
// and width 1200 become x 1920-1200 = 720, and y 900 with height 760 becomes 1080-760 = 320.
TEST(WindowPlacementRules, FitsAWindowOnTheScreenThatHoldsMostOfIt) {
    const FitCase cases[] = {
        {"inside its screen: unchanged",
         {100, 80, 1200, 760},
         {kLeft, kRight},
         {100, 80, 1200, 760}},
        {"on the right screen: stays there",
         {2000, 50, 1000, 700},
         {kLeft, kRight},
         {2000, 50, 1000, 700}},
        {"mostly on the right screen: pulled fully onto it",
         {1800, 100, 1000, 700},
         {kLeft, kRight},
         {1920, 100, 1000, 700}},
        {"its screen is gone: onto the first screen, right edge inside",
         {2500, 300, 1200, 760},
         {kLeft},
         {720, 300, 1200, 760}},
        {"above and left of every screen",
         {-500, -400, 1200, 760},
         {kLeft, kRight},
         {0, 0, 1200, 760}},
        {"past the bottom", {300, 900, 1200, 760}, {kLeft}, {300, 320, 1200, 760}},
        {"larger than its screen: shrunk to it",
         {1920, 0, 2000, 1400},
         {kLeft, kRight},
         {1920, 0, 1280, 1024}},
        {"screen smaller than the minimum: the minimum at the top-left",
         {50, 50, 1200, 760},
         {{0, 0, 800, 600}},
         {0, 0, 980, 640}},
        {"never below the minimum", {10, 10, 400, 300}, {kLeft}, {10, 10, 980, 640}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::fitOnScreens(c.wanted, c.screens, kMinimum), c.expected);
    }
}

// 700+1200 and 300+760 already reach 1900 and 1060. The two "would cross" rows therefore expect
// any step above 20 to overrun the area, and the rect then restarts at the area's top-left.
TEST(WindowPlacementRules, CascadesDownRightAndStartsOverAtTheTopLeft) {
    constexpr int step = WindowPlacement::kCascadeStep;
    struct Case {
        const char* name;
        QRect from;
        QRect area;
        QRect expected;
    };
    const Case cases[] = {
        {"room left", {100, 100, 1200, 760}, kLeft, {100 + step, 100 + step, 1200, 760}},
        {"would cross the right edge", {700, 100, 1200, 760}, kLeft, {0, 0, 1200, 760}},
        {"would cross the bottom", {100, 300, 1200, 760}, kLeft, {0, 0, 1200, 760}},
        {"on a screen right of another",
         {2000, 20, 1000, 700},
         kRight,
         {2000 + step, 20 + step, 1000, 700}},
        {"larger than the area", {0, 0, 2000, 1200}, kLeft, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::cascadeFrom(c.from, c.area, kMinimum), c.expected);
    }
}

// Each test starts a fresh application with no settings file, so a place kept by an earlier test
// cannot decide where the first window opens.
class RealWindows : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(settingsFile());
        app = std::make_unique<TarnwickApp>();
    }
    // The application is destroyed before the event loop is settled, so deferred deletions of its
    // windows happen within this test.
    void TearDown() override {
        app.reset();
        settle();
    }

    // This must be the file the application writes through QSettings under the private
    // XDG_CONFIG_HOME that main sets. Otherwise SetUp would clear nothing, and the clamping test
    // would write a place the application never reads.
    static QString settingsFile() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tarnwick/Tarnwick.conf");
    }

    static QList<QRect> areas() {
        QList<QRect> out;
        for (const QScreen* s : QGuiApplication::screens())
            out.append(s->availableGeometry());
        return out;
    }

    // The frame geometry is checked, not the client area, and one screen must hold all of it. A
    // window split across both screens fails even though together they cover it.
    static bool fullyOnOneScreen(const QWidget* w) {
        for (const QRect& area : areas()) {
            if (area.contains(w->frameGeometry()))
                return true;
        }
        return false;
    }

    // The next start: a new application object opening its first window.
    TarnwickWindow* restart() {
        app = std::make_unique<TarnwickApp>();
        return app->openWindow();
    }

    std::unique_ptr<TarnwickApp> app;
};

TEST_F(RealWindows, TheTestScreensArePresent) {
    ASSERT_EQ(areas(), (QList<QRect>{kLeft, kRight}));
}

TEST_F(RealWindows, TheLastClosedWindowsPlaceComesBackAtTheNextStart) {
    TarnwickWindow* first = app->openWindow();
    EXPECT_TRUE(fullyOnOneScreen(first));
    TarnwickWindow* second = app->openWindow();
    second->setGeometry(2000, 60, 1100, 800);
    settle();
    // The place is read after settling, because the window system may adjust the requested rect.
    const QRect kept = second->geometry();
    first->close();
    second->close();  // closed last: its place is the one kept
    settle();
    ASSERT_TRUE(app->windows().isEmpty());

    TarnwickWindow* again = restart();
    settle();
    EXPECT_EQ(again->geometry(), kept);
    // x 2000 lies inside the right screen (1920 to 3200), so the restored window must report that
    // screen.
    EXPECT_EQ(again->screen()->geometry(), kRight);
}

TEST_F(RealWindows, AKeptPlaceIsClampedToTheScreensPresentNow) {
    // The frame the window system puts around a window here, as a closed window records it.
    TarnwickWindow* probe = app->openWindow();
    settle();
    // The largest of the left and top insets between client and frame. It sets the tolerance used
    // below, since a restored rect is moved to leave room for the frame.
    const int frame = std::max(probe->geometry().x() - probe->frameGeometry().x(),
                               probe->geometry().y() - probe->frameGeometry().y());
    probe->close();
    settle();
    struct Case {
        const char* name;
        QRect kept;
        QRect expected;  // before room is left for the frame; an empty size: the minimum
    };
    // Traced for the first row: with the third screen gone the window lands on the right screen,
    // 3200-1200 = 2000. In the second row, height 1500 is cut to the right screen's 1024.
    const Case cases[] = {
        {"on a third screen that is gone", {3500, 200, 1200, 760}, {2000, 200, 1200, 760}},
        {"taller than its screen", {2000, 0, 1100, 1500}, {2000, 0, 1100, 1024}},
        {"smaller than the minimum", {100, 100, 300, 200}, {100, 100, 0, 0}},
    };
    // Each case is taken by value because an empty expected size is filled in below from the real
    // window.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        QSettings(settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("window/geometry"), c.kept);
        TarnwickWindow* w = restart();
        settle();
        // The window's own minimum can exceed kMinimum once the menu bar is counted, so the larger
        // of the two is expected.
        if (c.expected.isEmpty())  // the contents' minimum under the menu bar
            c.expected.setSize(w->minimumSizeHint().expandedTo(kMinimum));
        EXPECT_TRUE(fullyOnOneScreen(w)) << w->frameGeometry().x() << "," << w->frameGeometry().y();
        EXPECT_GE(w->width(), ContentView::kMinimumWidth);
        EXPECT_GE(w->height(), ContentView::kMinimumHeight);
        // Where the table says, give or take the room left for the frame.
        const QRect got = w->geometry();
        // Each coordinate may differ from the table by up to twice the frame, covering an inset on
        // either side.
        for (const auto& [what, a, b] :
             {std::tuple{"x", got.x(), c.expected.x()}, std::tuple{"y", got.y(), c.expected.y()},
              std::tuple{"width", got.width(), c.expected.width()},
              std::tuple{"height", got.height(), c.expected.height()}})
            EXPECT_LE(std::abs(a - b), 2 * frame) << what << ": " << a << " instead of " << b;
        w->close();
        settle();
    }
}

// Twenty new windows of 1000×700 from an offset of 40 cannot all fit going down-right on either
// screen. The loop therefore also covers restarting at the top-left, which must still stay on the
// active window's screen.
TEST_F(RealWindows, NewWindowsCascadeFromTheActiveOneAndStayOnItsScreen) {
    for (const QRect& screen : {kLeft, kRight}) {
        TarnwickWindow* w = app->openWindow();
        w->setGeometry(screen.x() + 40, screen.y() + 40, 1000, 700);
        QApplication::setActiveWindow(w);
        settle();
        QRect previous = w->geometry();
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(i);
            // New Window is triggered on the most recent window, made active, so each window
            // cascades from the previous one rather than from the first.
            w->newWindowAction()->trigger();
            TarnwickWindow* next = app->windows().last();
            ASSERT_NE(next, w);
            QApplication::setActiveWindow(next);
            settle();
            EXPECT_TRUE(screen.contains(next->frameGeometry()))
                << "left its screen at " << next->frameGeometry().x() << ","
                << next->frameGeometry().y();
            EXPECT_NE(next->geometry().topLeft(), previous.topLeft()) << "sits on the last one";
            previous = next->geometry();
            w = next;
        }
        for (TarnwickWindow* open : app->windows())
            open->close();
        settle();
    }
}

}  // namespace
}  // namespace tarnwick

// Two screens side by side and a private settings folder, both set before Qt starts.
int main(int argc, char** argv) {
    // The scratch folder lives until main returns, so the screen file and the settings and data
    // folders outlast every test.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 2;
    const QString config = scratch.path() + QStringLiteral("/screens.json");
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        // A device pixel ratio of 1 and equal DPIs keep logical and pixel coordinates the same, so
        // the rects in the tables can be compared directly.
        f.write(R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96,
             "logicalBaseDpi": 96, "dpr": 1},
            {"name": "right", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96,
             "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    // The platform and folders are put in the environment before QApplication is built, since the
    // platform plugin and the settings paths are read from it.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/data")));
    // The data endpoint points at the local discard port, so a stray request never leaves the
    // machine.
    qputenv("AWS_ENDPOINT_URL_RDS_DATA", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    tarnwick::TarnwickApp::configureApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
