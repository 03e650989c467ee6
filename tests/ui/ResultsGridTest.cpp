// The results grid: placeholders, column building and widths, the grid's look.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>
#include <random>

#include "GridTestSupport.h"
#include "ResultBuilders.h"
#include "ui/CopyableTableView.h"
#include "ui/ResultsTableModel.h"
#include "ui/ResultsTableView.h"
#include "ui/TextWidthMeter.h"
#include "ui/platform/EmptyStateView.h"
#include "ui/platform/TextStyles.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The preferred width of a column from its header and cell texts, as the grid defines it.
int preferredWidth(CopyableTableView* view, const QString& header, const QStringList& cells) {
    // The header text is measured in the header's font and each cell in the view's font, and the
    // widest wins. The result is then capped at 4000, rounded up and given 16 pixels more, so a
    // 5000-character cell comes to 4000 + 16 = 4016.
    qreal w = QFontMetricsF(view->horizontalHeader()->font()).horizontalAdvance(header);
    for (const QString& c : cells)
        w = std::max(w, QFontMetricsF(view->font()).horizontalAdvance(c));
    return static_cast<int>(std::ceil(std::min(w, 4000.0))) + 16;
}

// Reads the widths the view really applied, one per model column in column order, so they can be
// compared against whole expected lists.
QList<int> columnWidths(CopyableTableView* view) {
    QList<int> widths;
    for (int i = 0; i < view->model()->columnCount(); ++i)
        widths.append(view->columnWidth(i));
    return widths;
}

// Three columns: one narrow enough for the floor, one wider than any cap, one in between.
QueryResult threeWidths() {
    // The second row's one-letter texts are narrower than the first row's, so every column's
    // measured width comes from the first row.
    return result({"a", "wide", "middle"}, {{S("1"), S(QString(300, u'W')), S(QString(20, u'm'))},
                                            {S("2"), S("w"), S("m")}});
}

// The meter adds up cached advances and pair kernings where that gives the engine's own
// figure, and asks the engine for everything else; either way its widths are the engine's.
TEST(TextWidthMeter, MeasuresExactlyAsTheFontEngine) {
    // Covers kerning pairs, ligatures, accented and non-Latin scripts, combining marks, emoji,
    // digits, blanks and the empty string, so that both the meter's summing and its engine
    // fallback are checked.
    const QStringList texts = {"plain ascii 12345",
                               "AVATAR To Wa Ty LT P. F, r. \"Yo\"",  // kerning pairs
                               "office affluent fjord ffi ffl fff",   // ligatures
                               "Aff ff. ff- ff: fft",                 // ligatures beside kerning
                               "Zoë Łukasiewicz — naïve café",
                               "Ελληνικά γράμματα",
                               "Хорхе Смирнов",
                               "“quoted” … ‰",
                               "東京都 渋谷区",
                               "مرحبا بالعالم",
                               "e\u0301te\u0301",
                               "emoji 😀 and flags 🇩🇪",
                               "2024-03-14 12:30:07.123+00",
                               "-0.000123",
                               "   ",
                               "x",
                               ""};
    // Each of the three fonts gets its own meter, so cached advances from one font never serve
    // another.
    for (const QFont& font :
         {QApplication::font(), platform::systemFont(platform::ControlSize::Small),
          QFont(QStringLiteral("DejaVu Serif"), 13)}) {
        const QFontMetricsF metrics(font);
        TextWidthMeter meter(font);
        for (int round = 0; round < 2; ++round) {  // measuring, then from the tables
            // The floating-point widths are compared for exact equality, so even a tiny rounding
            // difference between summed advances and the engine's figure fails.
            for (const QString& t : texts)
                EXPECT_EQ(meter.width(t), metrics.horizontalAdvance(t))
                    << t.toStdString() << " in " << font.key().toStdString();
        }
    }
    // Texts dense in ligatures and kerning pairs next to each other, in every arrangement.
    const QString alphabet = QStringLiteral("ffffiilltTAVWY.,-: o\n");
    const QFont font = QApplication::font();
    TextWidthMeter dense(font);
    // The fixed seed makes the 3000 random strings the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        QString t;
        // k starts at a value from 0 to 11 and counts down to 0, so each string has 1 to 12
        // characters.
        for (int k = rng() % 12; k >= 0; --k)
            t += alphabet.at(rng() % alphabet.size());
        // The alphabet contains a newline, so the expected width is taken from a copy with each
        // newline turned into a space, which is how the meter measures it.
        QString shown = t;
        shown.replace(u'\n', u' ');
        // ASSERT stops the test at the first mismatch, so one failing string is reported rather
        // than hundreds.
        ASSERT_EQ(dense.width(t), QFontMetricsF(font).horizontalAdvance(shown)) << t.toStdString();
    }
    // Line breaks and tabs measure as the spaces the grid shows.
    TextWidthMeter meter(QApplication::font());
    // Both the newline and the tab in "a\nb\tc" must measure like the spaces in "a b c".
    EXPECT_EQ(meter.width(QStringLiteral("a\nb\tc")),
              QFontMetricsF(QApplication::font()).horizontalAdvance(QStringLiteral("a b c")));
}

TEST(ResultsTableView, ShowsPlaceholdersForResultsWithoutColumnsOrRows) {
    // The view is never shown; only the content state and the placeholder's texts are checked.
    ResultsTableView view;

    // With no columns and no rows there is only a placeholder, and tableView() returns nullptr.
    view.setResult(result({}, {}));
    EXPECT_EQ(view.content(), ResultsTableView::Content::NoColumns);
    ASSERT_NE(view.placeholder(), nullptr);
    EXPECT_EQ(view.placeholder()->title(), "No columns");
    EXPECT_EQ(view.placeholder()->text(), "The statement returned no result set.");
    EXPECT_EQ(view.placeholder()->symbol(), "tablecells");
    EXPECT_EQ(view.tableView(), nullptr);

    // Rows without columns still have no result set to show.
    view.setResult(result({}, {{I(1)}}));
    EXPECT_EQ(view.content(), ResultsTableView::Content::NoColumns);

    // A column with no rows gets the NoRows placeholder instead, still without a grid.
    view.setResult(result({"id"}, {}));
    EXPECT_EQ(view.content(), ResultsTableView::Content::NoRows);
    ASSERT_NE(view.placeholder(), nullptr);
    EXPECT_EQ(view.placeholder()->title(), "No rows");
    EXPECT_EQ(view.placeholder()->text(), "The query ran successfully but returned no rows.");
    EXPECT_EQ(view.tableView(), nullptr);

    // Once there is a row, the placeholder is gone and the grid's model holds that one row.
    view.setResult(result({"id"}, {{I(1)}}));
    EXPECT_EQ(view.content(), ResultsTableView::Content::Grid);
    EXPECT_EQ(view.placeholder(), nullptr);
    ASSERT_NE(view.tableView(), nullptr);
    EXPECT_EQ(view.tableView()->model()->rowCount(), 1);
}

TEST(ResultsTableView, ComingBackFromAPlaceholderMakesANewGridMeasuredAfresh) {
    ResultsTableView view;
    view.resize(1000, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    view.setResult(threeWidths());
    // QPointer becomes null when the widget is deleted, which lets the check below see that the
    // placeholder destroyed the first grid rather than hid it.
    QPointer<CopyableTableView> first = view.tableView();
    ASSERT_TRUE(first);
    // A hand-set width of 321 that would still show if the old grid were reused.
    first->horizontalHeader()->resizeSection(2, 321);

    view.setResult(result({"a", "wide", "middle"}, {}));
    EXPECT_TRUE(first.isNull());

    view.setResult(threeWidths());
    ASSERT_NE(view.tableView(), nullptr);
    // Lets queued layout and resize work run before the widths are read.
    QApplication::sendPostedEvents();
    EXPECT_NE(view.tableView()->columnWidth(2), 321);
    // The new grid's column 2 is back at its freshly measured width, not at 321.
    EXPECT_EQ(view.tableView()->columnWidth(2), view.tableView()->desiredWidths()[2]);
}

TEST(GridSettings, RowsAre22HighAlternatingAndSelectableAsWholeRows) {
    CopyableTableView view;
    view.setResult(threeWidths());

    EXPECT_EQ(view.rowHeight(0), 22);
    EXPECT_EQ(view.rowHeight(1), 22);
    EXPECT_TRUE(view.alternatingRowColors());
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(view.isSortingEnabled());
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(view.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_FALSE(view.horizontalHeader()->stretchLastSection());
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // isVisibleTo checks the vertical header against the view itself, which works even though the
    // view is never shown.
    EXPECT_FALSE(view.verticalHeader()->isVisibleTo(&view));
}

TEST(ColumnWidths, BeforeLayoutTheCapIs600AndTheFloor40) {
    CopyableTableView view;  // never shown: no visible width yet
    view.setResult(threeWidths());
    // With no visible width the cap cannot be half of it, so the fixed 600 cap applies.
    ASSERT_EQ(view.visibleWidth(), 0);

    const QList<int> desired = view.desiredWidths();
    ASSERT_EQ(desired.size(), 3);
    // A desired width of at most 40 is still shown at 40: the floor widens narrow columns.
    EXPECT_LE(desired[0], 40);
    EXPECT_GT(desired[1], 600);
    EXPECT_EQ(desired[2], preferredWidth(&view, "middle", {QString(20, u'm'), "m"}));
    // Column 1 wants more than 600 and is cut to 600, while column 2 lies between the floor and
    // the cap and keeps its preferred width.
    EXPECT_EQ(columnWidths(&view), (QList<int>{40, 600, desired[2]}));
}

TEST(ColumnWidths, ACapOfHalfTheVisibleWidthButNeverBelow160) {
    for (const int visible : {1000, 1001, 200}) {
        GridWindow w(visible);
        ASSERT_TRUE(w.show());
        w.view->setResult(threeWidths());
        ASSERT_EQ(w.view->visibleWidth(), visible);

        // The cap is truncated to an int. For 1000 it is 500, for 1001 it is 500.5 truncated to
        // 500, and for 200 half is 100, so the 160 minimum applies.
        const int cap = static_cast<int>(std::max(visible * 0.5, 160.0));
        const QList<int> desired = w.view->desiredWidths();
        EXPECT_EQ(columnWidths(w.view), (QList<int>{40, cap, std::min(cap, desired[2])}))
            << "visible width " << visible;
    }
}

TEST(ColumnWidths, TheFloorHoldsForAColumnOfNarrowTexts) {
    CopyableTableView view;
    // "1", an empty string, the integer 7 and a row with no cells at all are all narrower than the
    // floor.
    view.setResult(result({"a"}, {{S("1")}, {S("")}, {I(7)}, {}}));
    EXPECT_LE(view.desiredWidths()[0], 40);
    EXPECT_EQ(view.columnWidth(0), 40);
}

TEST(ColumnWidths, AVeryLongTextEndsAtTheScanLimitAndShowsShortened) {
    GridWindow w(1000);
    ASSERT_TRUE(w.show());
    const QString fiveThousand(5000, u'x');
    const QString oneMegabyte = QString("start ") + QString(1'000'000, u'y');
    w.view->setResult(
        result({"long", "huge"}, {{S(fiveThousand), S(oneMegabyte)}, {S("short"), S("s")}}));

    // Both texts pass the 4000 limit, giving 4000 + 16 = 4016. Both are shown at 500, the cap for
    // a visible width of 1000.
    EXPECT_EQ(w.view->desiredWidths(), (QList<int>{4016, 4016}));
    EXPECT_EQ(columnWidths(w.view), (QList<int>{500, 500}));

    const QModelIndex huge = w.view->model()->index(0, 1);
    const QString shown = huge.data(Qt::DisplayRole).toString();
    EXPECT_TRUE(shown.startsWith("start y"));
    // The displayed text is a prefix of at most kDisplayPrefixLength characters plus one ellipsis
    // character.
    EXPECT_LE(shown.size(), ResultsTableModel::kDisplayPrefixLength + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // FullTextRole still returns the whole megabyte, unshortened.
    EXPECT_EQ(huge.data(ResultsTableModel::FullTextRole).toString(), oneMegabyte);
    EXPECT_TRUE(huge.data(Qt::ToolTipRole).toString().startsWith("start y"));

    // Painting the long cells completes and draws text into them.
    const QImage image = w.view->viewport()->grab().toImage();
    const QRect cell = w.view->visualRect(huge);
    int inked = 0;
    // Counts pixels darker than mid-grey along the cell's middle row; any such pixel shows that
    // text was drawn.
    for (int x = cell.left(); x < cell.right(); ++x)
        inked += qGray(image.pixel(x, cell.center().y())) < 128;
    EXPECT_GT(inked, 0);
}

TEST(ColumnWidths, ANewPageWithTheSameColumnsKeepsEveryWidthAlsoADraggedOne) {
    GridWindow w(1000);
    ASSERT_TRUE(w.show());
    w.view->setResult(threeWidths());
    const QList<int> desired = w.view->desiredWidths();
    const QString signature = w.view->lastSignature();

    // Drag the right edge of the first column 100 pixels to the right.
    QHeaderView* header = w.view->horizontalHeader();
    // edge is the last pixel of section 0, where the header accepts a resize drag. The drag is
    // made as two moves of 50 pixels each.
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int y = header->height() / 2;
    const int before = w.view->columnWidth(0);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 50, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 100, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 100, y));
    const int dragged = w.view->columnWidth(0);
    // The width must grow by exactly the 100 pixels dragged.
    ASSERT_EQ(dragged, before + 100);
    const QList<int> shown = columnWidths(w.view);

    // Page 2: same names and count, new ids, texts of other widths.
    w.view->setResult(
        result({"a", "wide", "middle"}, {{S("a much longer text than before"), S("w"), S("m")},
                                         {S("1"), S("2"), S("3")},
                                         {S("4"), S("5"), S("6")}}));
    // Same names and same count: every width is kept, including the dragged one. The desired
    // widths are not measured again even though the first cell is now much longer, and the
    // signature is unchanged.
    EXPECT_EQ(columnWidths(w.view), shown);
    EXPECT_EQ(w.view->desiredWidths(), desired);
    EXPECT_EQ(w.view->lastSignature(), signature);
    EXPECT_EQ(w.view->model()->rowCount(), 3);
    EXPECT_EQ(w.view->model()->index(0, 0).data().toString(), "a much longer text than before");

    // One name differs: new columns at measured widths.
    w.view->setResult(result({"a", "wide", "middle2"}, {{S("1"), S("2"), S("3")}}));
    // A renamed column gives a new signature, and column 0 loses its dragged width and drops back
    // to the 40 floor.
    EXPECT_NE(w.view->lastSignature(), signature);
    EXPECT_EQ(w.view->columnWidth(0), 40);
    EXPECT_EQ(w.view->model()->headerData(2, Qt::Horizontal).toString(), "middle2");

    // A different count: rebuilt too.
    w.view->horizontalHeader()->resizeSection(0, 250);
    // Column 0 was just set to 250 by hand, but with two columns instead of three it is rebuilt at
    // 40.
    w.view->setResult(result({"a", "wide"}, {{S("1"), S("2")}}));
    EXPECT_EQ(w.view->model()->columnCount(), 2);
    EXPECT_EQ(w.view->columnWidth(0), 40);
}

TEST(ColumnWidths, ResizingTheGridSetsEveryColumnBackToItsComputedWidth) {
    GridWindow w(1000);
    ASSERT_TRUE(w.show());
    w.view->setResult(threeWidths());
    // Hand-set widths of 300 and 45 that a resize must throw away.
    w.view->horizontalHeader()->resizeSection(0, 300);
    w.view->horizontalHeader()->resizeSection(2, 45);

    // A visible width of 700 makes the cap 350: column 0 returns to the 40 floor, column 1 is
    // capped at 350, and column 2 takes the smaller of 350 and its desired width.
    w.window.resize(700, 400);
    QApplication::sendPostedEvents();
    ASSERT_EQ(w.view->visibleWidth(), 700);
    const QList<int> desired = w.view->desiredWidths();
    EXPECT_EQ(columnWidths(w.view), (QList<int>{40, 350, std::min(350, desired[2])}));
}

// A scroll bar that comes or goes changes the viewport but not the grid's area: dragged widths
// stay, and the cap stays half the area's width.
TEST(ColumnWidths, AScrollBarComingOrGoingKeepsDraggedWidthsAndTheCap) {
    // At 300 pixels high, the two rows of threeWidths fit without a vertical scroll bar.
    GridWindow w(1000, 300);
    ASSERT_TRUE(w.show());
    w.view->setResult(threeWidths());
    QApplication::sendPostedEvents();
    ASSERT_FALSE(w.view->verticalScrollBar()->isVisible());
    w.view->horizontalHeader()->resizeSection(0, 300);

    // Pads threeWidths with copies of a narrow row up to count rows; a count of 2 leaves it
    // unchanged.
    auto withRows = [](int count) {
        QueryResult r = threeWidths();
        while (r.rows.size() < count)
            r.rows.append(row({S("1"), S("w"), S("m")}));
        return r;
    };
    // 100, then 2, then 100 rows make the scroll bar appear, disappear and appear again.
    for (int rows : {100, 2, 100}) {
        w.view->setResult(withRows(rows));
        QTest::qWait(30);  // the grid lays its rows out, then shows or hides the scroll bar
        ASSERT_EQ(w.view->verticalScrollBar()->isVisible(), rows > 2);
        EXPECT_EQ(w.view->visibleWidth(), 1000);
        EXPECT_EQ(w.view->columnWidth(0), 300) << rows << " rows";
        // Column 1 stays at 500, half of the 1000-pixel area, even while the scroll bar narrows
        // the viewport.
        EXPECT_EQ(w.view->columnWidth(1), 500) << rows << " rows";
    }
    // A real change of the area still sets every column back.
    w.window.resize(900, 300);
    QApplication::sendPostedEvents();
    EXPECT_EQ(w.view->columnWidth(0), 40);
    EXPECT_EQ(w.view->columnWidth(1), 450);
}

// The row stripes and the header bar run on past the last column, and the stripes below the
// last row, so the grid fills its whole area.
TEST(GridLook, StripesAndHeaderFillTheWholeArea) {
    GridWindow w(1000, 300);
    ASSERT_TRUE(w.show());
    w.view->setResult(result({"a", "b"}, {{S("1"), S("2")}, {S("3"), S("4")}, {S("5"), S("6")}}));
    QApplication::processEvents();
    const QImage rows = w.view->viewport()->grab().toImage();
    const QColor base = w.view->palette().color(QPalette::Active, QPalette::Base);
    const QColor alternate = w.view->palette().color(QPalette::Active, QPalette::AlternateBase);
    ASSERT_NE(base, alternate);
    // Sample 40 pixels past the right edge of the last column, which is asserted to lie inside the
    // viewport.
    const int pastColumns = w.view->columnViewportPosition(1) + w.view->columnWidth(1) + 40;
    ASSERT_LT(pastColumns, w.view->viewport()->width());
    for (int r = 0; r < 8; ++r) {  // three rows of the result, then the empty area below
        // y is the middle of row r at the grid's fixed row height. Even rows must show the base
        // colour and odd rows the alternate colour, past the last row too.
        const int y = r * CopyableTableView::kRowHeight + CopyableTableView::kRowHeight / 2;
        const QColor expected = r % 2 ? alternate : base;
        EXPECT_EQ(QColor(rows.pixel(pastColumns, y)), expected) << "row " << r;
        EXPECT_EQ(QColor(rows.pixel(5, y)), expected) << "row " << r;  // under the first column
    }

    // The header past its last section looks like a section without a title.
    QHeaderView* header = w.view->horizontalHeader();
    const QImage bar = header->viewport()->grab().toImage();
    // A point 6 pixels inside the right end of the last section, compared with the empty bar on
    // every third pixel row, skipping 2 pixels at the top and bottom.
    const int inSection = header->sectionViewportPosition(1) + header->sectionSize(1) - 6;
    for (int y = 2; y < header->height() - 2; y += 3)
        EXPECT_EQ(QColor(bar.pixel(pastColumns, y)), QColor(bar.pixel(inSection, y))) << y;
}

// The tool tip's lines as it shows them.
QStringList toolTipLines(const QString& text) {
    QTextDocument doc;
    // toPlainText reports only the line breaks written into the HTML, not wrapping done by the
    // document's width, so these lines are the breaks that toolTipHtml inserted.
    doc.setHtml(CopyableTableView::toolTipHtml(text, QToolTip::font()));
    return doc.toPlainText().split(u'\n');
}

QString withoutSpaces(QString text) {
    // Removing spaces and newlines lets the text be compared with its input even where a wrap
    // replaced a space with a break.
    text.remove(u' ');
    text.remove(u'\n');
    return text;
}

TEST(CellToolTips, WrapAtAReadableWidthAndShowPlainText) {
    // About 900 characters of short words, which can only be wrapped at spaces.
    QString words;
    for (int i = 0; words.size() < 900; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    QString hex;
    // At least 1000 characters without a single space, which must be broken in the middle of the
    // run.
    while (hex.size() < 1000)
        hex += QStringLiteral("0123456789abcdef");
    const QFontMetricsF metrics(QToolTip::font());
    struct Case {
        QString text;
        int minLines;
    };
    // The long texts and the text with an empty line need at least three lines; the markup and the
    // indented text must fit on one.
    for (const Case& c : {Case{words, 3}, Case{hex, 3}, Case{"first\n\nthird line", 3},
                          Case{"<b>x</b> & <i>y</i>", 1}, Case{"  indented", 1}}) {
        const QStringList lines = toolTipLines(c.text);
        EXPECT_GE(lines.size(), c.minLines) << c.text.toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), CopyableTableView::kToolTipWidth)
                << line.toStdString();
        // Nothing added, lost or interpreted: only line breaks at the wrap points.
        EXPECT_EQ(withoutSpaces(lines.join(u'\n')), withoutSpaces(c.text));
    }
    // Markup comes back as literal characters, not formatting, on a single line.
    EXPECT_EQ(toolTipLines("<b>x</b> & <i>y</i>"), QStringList{"<b>x</b> & <i>y</i>"});
    EXPECT_EQ(toolTipLines("  indented"), QStringList{"  indented"});
    // The empty middle line of "first\n\nthird line" is kept as its own empty line.
    EXPECT_EQ(toolTipLines("first\n\nthird line"), (QStringList{"first", "", "third line"}));

    // The tip window itself: no wider than the lines need.
    GridWindow w(700);
    ASSERT_TRUE(w.show());
    w.view->setResult(result({"hex"}, {{S(hex)}}));
    ASSERT_FALSE(hoverToolTip(w.view, 0, 0).isEmpty());
    // The visible tip window is found among the top-level widgets by Qt's internal tip class name.
    QWidget* label = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible())
            label = top;
    }
    ASSERT_NE(label, nullptr);
    // The wrapped hex tip is no wider than 600 pixels and is taller than three lines of the tip
    // font.
    EXPECT_LE(label->width(), 600);
    EXPECT_GT(label->height(), 3 * metrics.height());
    QToolTip::hideText();
}

}  // namespace
