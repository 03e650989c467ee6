// The results grid's cells as drawn: the text colours of values, nulls and missing cells, and
// the tool tip of a cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

#include "GridTestSupport.h"
#include "ResultBuilders.h"
#include "ui/CopyableTableView.h"
#include "ui/ResultsTableModel.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The darkest grey level painted inside a cell (0 black .. 255 white).
int darkest(const QImage& image, const QRect& cell) {
    int best = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            best = std::min(best, qGray(image.pixel(x, y)));
    return best;
}

TEST(CellLook, NullAndMissingCellsAreDrawnInTheSecondaryColour) {
    GridWindow w(1000);
    ASSERT_TRUE(w.show());
    w.view->setResult(result({"null", "text", "missing"}, {{N(), S("NULL")}, {S("NULL"), N()}}));
    const QImage image = w.view->viewport()->grab().toImage();
    auto cell = [&](int r, int c) { return w.view->visualRect(w.view->model()->index(r, c)); };

    const int nullInk = darkest(image, cell(0, 0));
    const int textInk = darkest(image, cell(0, 1));
    EXPECT_LT(textInk, 80);            // label colour: close to black
    EXPECT_GT(nullInk, textInk + 50);  // secondary colour: clearly lighter
    EXPECT_LT(nullInk, 220);           // but there is text
    EXPECT_NEAR(darkest(image, cell(1, 1)), nullInk, 10);
    EXPECT_NEAR(darkest(image, cell(1, 0)), textInk, 10);
    EXPECT_GT(darkest(image, cell(0, 2)), 200);  // missing: nothing drawn
}

TEST(CellToolTips, ShowTheDisplayTextLiterallyAndNothingForAMissingCell) {
    GridWindow w(1000);
    ASSERT_TRUE(w.show());
    const QString huge(1'000'000, u'z');
    w.view->setResult(result({"a", "b", "c"}, {{S("<b>bold</b> & more"), N()}, {S(huge)}}));

    // First, while no tip is up (hiding one takes a moment).
    EXPECT_EQ(hoverToolTip(w.view, 0, 2), "");

    const QString markup = hoverToolTip(w.view, 0, 0);
    EXPECT_TRUE(markup.contains("&lt;b&gt;bold&lt;/b&gt; &amp; more")) << markup.toStdString();
    EXPECT_TRUE(hoverToolTip(w.view, 0, 1).contains("NULL"));

    // A long value's tip is shortened, with an ellipsis at its end.
    QTextDocument shown;
    shown.setHtml(hoverToolTip(w.view, 1, 0));
    const QString tip = shown.toPlainText().remove(u'\n');
    EXPECT_TRUE(tip.contains(QString(100, u'z')));
    EXPECT_LT(tip.size(), 2 * ResultsTableModel::kToolTipLength);
    EXPECT_TRUE(tip.contains(QChar(0x2026)));
    QToolTip::hideText();
}

}  // namespace
