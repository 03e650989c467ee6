// Renders the results pane, the grid's menu, the value inspector and the symbols to PNG files
// under <build>/screenshots/ui, so that their look can be checked by eye (scripts/screenshots
// runs it, and once more on Xvfb for the cases that need a real X server).
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "GridTestSupport.h"
#include "ResultBuilders.h"
#include "ScreenSymbols.h"
#include "Screenshots.h"
#include "ui/CellInspector.h"
#include "ui/CopyableTableView.h"
#include "ui/ResultsPane.h"
#include "ui/ResultsTableView.h"
#include "ui/platform/Popover.h"
#include "ui/platform/Symbols.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

::testing::AssertionResult save(const QPixmap& pixmap, const QString& name) {
    // Writes under the "ui" folder of the screenshot directory and returns an assertion result, so
    // a failed write reports its message through EXPECT_TRUE.
    return saveScreenshot(pixmap, QStringLiteral("ui"), name);
}

// Builds count deterministic rows of eight mixed-kind columns. offset continues the numbering, so
// the ids of a later page start at 1000 + offset.
QueryResult customers(int count, int offset = 0) {
    const QStringList first = {"Ana",   "Björn", "Chloé", "Dmitri", "Eszter",
                               "Fatma", "Göran", "Hiro",  "Iñaki",  "Jürgen"};
    const QStringList last = {"Søndergaard", "Nakamura", "O'Brien", "Łukasiewicz", "García",
                              "Öztürk",      "Dubois",   "Novák",   "Ferreira",    "Смирнов"};
    QueryResult r = result(
        {"id", "email", "full_name", "balance", "is_active", "avatar", "created_at", "notes"}, {});
    for (int i = offset; i < offset + count; ++i) {
        // Both name lists have ten entries. The last-name index steps by 7 modulo 10, and 7 and 10
        // share no factor, so ten rows use every last name once, in an order unlike that of the
        // first names.
        const QString f = first[i % first.size()];
        const QString l = last[(i * 7) % last.size()];
        QList<CellValue> cells;
        // Every third row is inactive, every fourth has a null avatar, and notes appear where i %
        // 5 is 2. For i = 3: id 1003; balance 3 * 7919 = 23757, shown as 237.57; inactive because
        // 3 % 3 is 0; an avatar blob of 512 + 39 = 551 bytes; and no notes because 3 % 5 is 3.
        cells << I(1000 + i) << S(f.toLower() + "." + QString::number(i) + "@example.com")
              << S(f + " " + l) << CellValue::real((i * 7919 % 100000) / 100.0)
              << CellValue::boolean(i % 3 != 0)
              << (i % 4 == 0 ? N() : CellValue::blob(QByteArray(512 + i * 13, 'x')))
              << CellValue::other(QStringLiteral("2024-0%1-1%2 09:%3:00+00")
                                      .arg(1 + i % 9)
                                      .arg(i % 10)
                                      .arg(10 + i % 50))
              << (i % 5 == 2 ? S("Prefers contact by e-mail; asked about the annual plan and "
                                 "the invoice of March — follow up next week.")
                             : N());
        r.rows.append(row(cells));
    }
    return r;
}

// page is zero-based, and the row range assumes 200 rows a page: page 1 with 200 rows reads "Rows
// 201–400 (more available)".
ResultsPaneState pageState(QueryResult r, qint64 page, bool more) {
    ResultsPaneState s;
    // The row count is read before r is moved into the page, since a moved-from result can no
    // longer be relied on.
    const qint64 n = r.rows.size();
    s.page = tarnwick::testing::page(std::move(r), page);
    s.currentPage = page;
    s.canPrevious = page > 0;
    s.canNext = more;
    s.rowRange = QStringLiteral("Rows %1\u2013%2").arg(page * 200 + 1).arg(page * 200 + n) +
                 (more ? QStringLiteral(" (more available)") : QString());
    s.emptyText = "Run a query to see results.";
    return s;
}

// Same window set-up as the pane tests, with zero margins and the pane filling the window; callers
// wait for exposure themselves.
struct PaneWindow {
    QWidget window;
    ResultsPane* pane;
    PaneWindow(int w = 900, int h = 420) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new ResultsPane(&window);
        layout->addWidget(pane);
        window.resize(w, h);
        window.show();
    }
};

// Each state is set and events are processed so that layout and painting catch up, then the window
// is grabbed.
TEST(Screenshots, ResultsPaneStates) {
    PaneWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));

    w.pane->setState(pageState(customers(200), 0, true));
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-page"));

    // Second page, loading the next one, with a selection.
    ResultsPaneState loading = pageState(customers(200, 200), 1, true);
    loading.isLoading = true;
    w.pane->setState(loading);
    CopyableTableView* grid = w.pane->resultsTable()->tableView();
    ASSERT_NE(grid, nullptr);
    // Row 2 is selected and the grid has focus, so the shot shows the selection as it looks in an
    // active view.
    grid->selectRow(2);
    grid->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-page-loading"));

    ResultsPaneState error = pageState(customers(30), 0, false);
    error.error =
        "Statement failed: ERROR: column \"emial\" does not exist\n  Hint: Perhaps you "
        "meant to reference the column \"customers.email\". Position: 8";
    w.pane->setState(error);
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-error-and-page"));

    ResultsPaneState longError;
    // The error starts unset, so value_or("") gives the first sentence something to append to;
    // twelve sentences make one long paragraph.
    for (int i = 0; i < 12; ++i)
        longError.error = longError.error.value_or("") +
                          "The statement could not be run because the cluster is resuming. ";
    w.pane->setState(longError);
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-long-error"));

    ResultsPaneState failed;
    failed.error = "The security token included in the request is invalid.";
    // An error with loading and no page gives the large spinner under the banner; the next shot
    // turns loading off to leave the banner alone.
    failed.isLoading = true;
    w.pane->setState(failed);
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-error-loading"));

    failed.isLoading = false;
    w.pane->setState(failed);
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-error-only"));

    ResultsPaneState empty;
    empty.emptyText = "Run a query to see results.";
    w.pane->setState(empty);
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-empty"));

    ResultsPaneState noRows = pageState(result({"id", "name"}, {}), 0, false);
    // The rowRange set here replaces pageState's text for these placeholder shots.
    noRows.rowRange = "No rows";
    w.pane->setState(noRows);
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-no-rows"));

    ResultsPaneState noColumns = pageState(QueryResult{}, 0, false);
    noColumns.rowRange = "3 row(s) affected";
    w.pane->setState(noColumns);
    QApplication::processEvents();
    EXPECT_TRUE(save(w.window.grab(), "pane-no-columns"));
}

TEST(Screenshots, ContextMenuAndInspector) {
    PaneWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.pane->setState(pageState(customers(40), 0, false));
    QApplication::processEvents();
    CopyableTableView* grid = w.pane->resultsTable()->tableView();
    ASSERT_NE(grid, nullptr);

    // The menu is built for the point cellCenter returns for 3 and 2, then opened at that point
    // mapped to global coordinates.
    QMenu* menu = grid->buildContextMenu(cellCenter(grid, 3, 2));
    ASSERT_NE(menu, nullptr);
    menu->popup(grid->viewport()->mapToGlobal(cellCenter(grid, 3, 2)));
    QApplication::processEvents();
    // The menu is its own window: draw the window, then the menu where it opened.
    QPixmap shot = w.window.grab();
    {
        QPainter p(&shot);
        // mapFromGlobal turns the menu's global position into window coordinates, so the menu
        // lands over the grab where it opened.
        p.drawPixmap(w.window.mapFromGlobal(menu->pos()), menu->grab());
    }
    EXPECT_TRUE(save(shot, "grid-context-menu"));
    // Closing the menu before opening the inspector keeps it out of the next shot.
    menu->close();

    // The inspector popover is likewise a separate window and is painted over the grab the same
    // way.
    grid->showInspector(2, 7);
    platform::Popover* popover = grid->inspectorPopover();
    ASSERT_NE(popover, nullptr);
    QApplication::processEvents();
    shot = w.window.grab();
    {
        QPainter p(&shot);
        p.drawPixmap(w.window.mapFromGlobal(popover->pos()), popover->grab());
    }
    EXPECT_TRUE(save(shot, "grid-inspector"));
    popover->close();
}

TEST(Screenshots, InspectorWithALongValue) {
    // Long enough to be shown in pre-broken lines: one long line, then short ones.
    QString value;
    // Each pass appends one object with its number, and the loop ends as soon as the size reaches
    // 30000. Two short lines follow, the second one tab-indented.
    for (int i = 0; value.size() < 30000; ++i)
        value += QStringLiteral("{\"id\":%1,\"name\":\"Zoë Łukasiewicz\",\"tags\":[\"a\",\"b\"]},")
                     .arg(i);
    value += QStringLiteral("\nsecond line\n\tindented third line");
    CellInspector inspector(value, "payload");
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    EXPECT_TRUE(save(inspector.grab(), "inspector-long-value"));
    // Scrolling to the maximum and processing events brings the end of the text into view before
    // the second grab.
    inspector.editor()->verticalScrollBar()->setValue(
        inspector.editor()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(save(inspector.grab(), "inspector-long-value-end"));
}

// Lays the symbols out in two columns 280 px wide and (n + 1) / 2 rows 34 px high. Each symbol is
// drawn at 16 px in black and at 32 px in blue, with its name to the right.
TEST(Screenshots, SymbolSheet) {
    QStringList names;
    for (const char* name : tarnwick::testing::kScreenSymbols)
        names << QString::fromLatin1(name);
    QPixmap sheet(560, 34 * ((names.size() + 1) / 2) + 8);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        // For i = 3: column 3 % 2 = 1 gives x = 288, and row 3 / 2 = 1 gives y = 42. The small
        // symbol sits 8 px lower, so both symbols share the centre line y + 16.
        const int x = (i % 2) * 280 + 8;
        const int y = (i / 2) * 34 + 8;
        platform::paintSymbol(&p, QRectF(x, y + 8, 16, 16), names[i], Qt::black);
        platform::paintSymbol(&p, QRectF(x + 24, y, 32, 32), names[i], QColor(0, 122, 255));
        p.drawText(QPointF(x + 66, y + 21), names[i]);
    }
    // The painter is ended so the pixmap is no longer being painted on when it is saved.
    p.end();
    EXPECT_TRUE(save(sheet, "symbols"));
}

}  // namespace

namespace {

// The whole screen, with every window on it (tool tips and popovers are windows of their own).
// On X11 this is what the user sees, also without a compositing manager.
QPixmap screenShot() {
    // Processing events and waiting 150 ms gives newly shown windows time to map and paint before
    // the grab.
    QApplication::processEvents();
    QTest::qWait(150);
    // Window id 0 grabs the whole primary screen rather than one window.
    return QGuiApplication::primaryScreen()->grabWindow(0);
}

// A real window on an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb): a narrow grid with
// room to its right, the tool tip of a long value, and the value inspector.
TEST(ScreenShots, GridToolTipAndInspectorOnX11) {
    // Any other platform plugin skips the test.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (xvfb-run, QT_QPA_PLATFORM=xcb)";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The table view is used alone, without the pane, in a 900 by 500 window.
    auto* view = new ResultsTableView(&window);
    layout->addWidget(view);
    QString longText;
    // Text is appended until it passes 900 characters. It holds tag-like "<b>" text, so the
    // tool-tip shot shows how such text appears.
    for (int i = 0; longText.size() < 900; ++i)
        longText += QStringLiteral("word%1 <b>bold?</b> ").arg(i);
    QueryResult r = result({"id", "name", "notes"}, {});
    for (int i = 0; i < 40; ++i)
        r.rows.append(row({I(i), S(QStringLiteral("name %1").arg(i)), i == 1 ? S(longText) : N()}));
    view->setResult(r);
    window.resize(900, 500);
    window.move(20, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CopyableTableView* grid = view->tableView();
    // Setting column 2 to 180 px cuts the long value and leaves room to the right of the grid.
    grid->horizontalHeader()->resizeSection(2, 180);
    grid->selectRow(5);
    EXPECT_TRUE(save(screenShot(), "x11-grid"));

    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    // Sends a tool-tip event at the centre of row 1's notes cell, with the matching global
    // position, as a hover at that point would.
    QHelpEvent tip(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &tip);
    EXPECT_TRUE(save(screenShot(), "x11-grid-tooltip"));
    // Hides the tip so it does not appear in the inspector shot.
    QToolTip::hideText();

    grid->showInspector(3, 1);
    EXPECT_TRUE(save(screenShot(), "x11-grid-inspector"));
    // The popover may not exist, hence the check before closing it.
    if (grid->inspectorPopover())
        grid->inspectorPopover()->close();
}

}  // namespace
