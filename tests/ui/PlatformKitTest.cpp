// The platform kit: symbols, text styles, colours, spinner, popover and clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "Monospace.h"
#include "ScreenSymbols.h"
#include "ui/platform/Clipboard.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/Popover.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

using namespace tarnwick::platform;

namespace {

// Pixels of the image that are at least half opaque.
int inkedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) >= 128;
    return n;
}

// Each name in kScreenSymbols must report its own drawing, and its 32-pixel black pixmap must hold
// more than 32 inked pixels, roughly a one-pixel line across, but fewer than three quarters of the
// 1024 pixels.
TEST(Symbols, EverySymbolTheScreensUseHasItsOwnDrawing) {
    for (const char* name : tarnwick::testing::kScreenSymbols) {
        EXPECT_TRUE(hasDrawnSymbol(QLatin1StringView(name))) << name;
        const QImage image = symbolPixmap(QLatin1StringView(name), 32, Qt::black).toImage();
        const int ink = inkedPixels(image);
        EXPECT_GT(ink, 32) << name;
        // 32 * 32 * 3 / 4 is 768, so a symbol drawn as a solid block, or nearly so, fails here.
        EXPECT_LT(ink, 32 * 32 * 3 / 4) << name;  // a shape, not a filled square
    }
    // Filled forms carry more ink than their outlines.
    EXPECT_GT(inkedPixels(symbolPixmap("exclamationmark.triangle.fill", 32, Qt::black).toImage()),
              inkedPixels(symbolPixmap("exclamationmark.triangle", 32, Qt::black).toImage()));
    // An unknown name reports no drawing of its own, yet its pixmap still carries more than 32
    // inked pixels, so symbolPixmap draws something for it rather than an empty image.
    EXPECT_FALSE(hasDrawnSymbol("no.such.symbol"));
    EXPECT_GT(inkedPixels(symbolPixmap("no.such.symbol", 32, Qt::black).toImage()), 32);
}

// Names without a mapping give an empty string rather than a guessed icon name.
TEST(Symbols, MapToFreedesktopIconNames) {
    EXPECT_EQ(themeIconName("chevron.left"), "go-previous");
    EXPECT_EQ(themeIconName("chevron.right"), "go-next");
    EXPECT_EQ(themeIconName("doc.on.doc"), "edit-copy");
    EXPECT_EQ(themeIconName("exclamationmark.triangle.fill"), "dialog-warning");
    EXPECT_EQ(themeIconName("unknown"), "");
}

TEST(Symbols, IconsFallBackToTheDrawingAndTintsAreKept) {
    // The icon must not be null and must draw more than 8 inked pixels at 16 by 16, whether it
    // comes from the icon theme or from the drawing.
    const QIcon icon = symbolIcon("chevron.left");
    ASSERT_FALSE(icon.isNull());
    EXPECT_GT(inkedPixels(icon.pixmap(16, 16).toImage()), 8);

    // Only fully opaque pixels are checked, because edge pixels may be blended; each opaque one
    // must be exactly the tint's red with no green, and sawRed makes sure at least one such pixel
    // was there to check.
    const QImage red = tintedSymbolIcon("play.fill", QColor(255, 0, 0)).pixmap(24, 24).toImage();
    bool sawRed = false;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x) {
            const QRgb p = red.pixel(x, y);
            if (qAlpha(p) == 255) {
                EXPECT_EQ(qRed(p), 255);
                EXPECT_EQ(qGreen(p), 0);
                sawRed = true;
            }
        }
    EXPECT_TRUE(sawRed);

    // High-density screens get a sharp, larger pixmap.
    const QPixmap sharp = symbolPixmap("trash", 16, Qt::black, 2.0);
    // 16 logical pixels at a device pixel ratio of 2.0 give a 32 by 32 pixmap.
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(TextStyles, KeepTheirOrderOfSizesAroundTheApplicationFont) {
    // px compares the pixel size each style resolves to through QFontInfo, so sizes set in points
    // and in pixels end up on one scale.
    auto px = [](TextStyle s) { return QFontInfo(styleFont(s)).pixelSize(); };
    EXPECT_EQ(styleFont(TextStyle::Body), QGuiApplication::font());
    EXPECT_GT(px(TextStyle::LargeTitle), px(TextStyle::Title));
    EXPECT_GT(px(TextStyle::Title), px(TextStyle::Body));
    // Body, Callout and Caption may share a size, hence GE; the titles must be strictly larger.
    EXPECT_GE(px(TextStyle::Body), px(TextStyle::Callout));
    EXPECT_GE(px(TextStyle::Callout), px(TextStyle::Caption));
    EXPECT_TRUE(styleFont(TextStyle::Headline).bold());
    EXPECT_FALSE(styleFont(TextStyle::Body).bold());
    EXPECT_TRUE(tarnwick::testing::drawsMonospaced(monospacedStyleFont(TextStyle::Body)));
    EXPECT_LT(QFontInfo(systemFont(ControlSize::Small)).pixelSize(),
              QFontInfo(systemFont(ControlSize::Regular)).pixelSize());
}

TEST(SystemColors, LabelShadesFadeTheTextColourAndHuesFollowTheTheme) {
    // Only Window and WindowText are set on each palette; every other role stays at the QPalette
    // default.
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);

    EXPECT_EQ(color(SystemColor::Label, light).alpha(), 255);
    // The label is fully opaque, and the secondary shade fades it to an alpha below 200.
    EXPECT_LT(color(SystemColor::SecondaryLabel, light).alpha(), 200);
    EXPECT_LT(color(SystemColor::QuaternaryLabel, light).alpha(),
              color(SystemColor::TertiaryLabel, light).alpha());
    // rgb() drops alpha, so this checks that the secondary label in the dark palette stays white
    // and differs from the plain label only in its alpha.
    EXPECT_EQ(color(SystemColor::SecondaryLabel, dark).rgb(), QColor(Qt::white).rgb());
    EXPECT_FALSE(isDark(light));
    EXPECT_TRUE(isDark(dark));
    // The red hue differs between the two themes, and in the light one its red channel stays above
    // 200.
    EXPECT_NE(color(SystemColor::Red, light), color(SystemColor::Red, dark));
    EXPECT_GT(color(SystemColor::Red, light).red(), 200);
}

// The sizes follow the control size, 16 for small and 32 for regular, and isAnimating tracks show
// and hide.
TEST(Spinner, AnimatesOnlyWhileShown) {
    Spinner small(ControlSize::Small);
    Spinner regular(ControlSize::Regular);
    EXPECT_EQ(small.sizeHint(), QSize(16, 16));
    EXPECT_EQ(regular.sizeHint(), QSize(32, 32));
    EXPECT_FALSE(small.isAnimating());
    small.show();
    EXPECT_TRUE(small.isAnimating());
    small.hide();
    EXPECT_FALSE(small.isAnimating());
}

TEST(Popover, OpensBelowTheAnchorOrAboveWhenTheScreenHasNoRoomBelow) {
    QWidget anchor;
    anchor.resize(400, 300);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    // availableGeometry leaves out the screen parts that windows may not use, so the room checks
    // below are against usable space.
    const QRect screen = anchor.screen()->availableGeometry();

    QPointer<Popover> below = new Popover(&anchor);
    below->setContentWidget(new QLabel("content"));
    // With the anchor at the top left of the screen, the row from y 10 to y 30 has plenty of room
    // below it.
    anchor.move(screen.topLeft());
    below->showAnchored(&anchor, QRect(10, 10, 100, 20));
    EXPECT_EQ(below->shownEdge(), Qt::BottomEdge);
    // The popover's top is exactly the bottom of the anchor rectangle, 10 + 20 = 30, mapped to
    // global coordinates.
    EXPECT_EQ(below->geometry().top(), anchor.mapToGlobal(QPoint(0, 30)).y());
    below->close();
    // Closing schedules deletion; delivering the posted DeferredDelete events carries it out, so
    // the QPointer then reads null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(below.isNull());  // it deletes itself when closed

    QPointer<Popover> above = new Popover(&anchor);
    above->setContentWidget(new QLabel("content"));
    // The rectangle starts 25 pixels above the bottom of the usable screen and is 20 high, leaving
    // about 5 pixels below it, too few for the popover.
    const QPoint nearBottom =
        anchor.mapFromGlobal(QPoint(screen.left() + 10, screen.bottom() - 25));
    above->showAnchored(&anchor, QRect(nearBottom, QSize(100, 20)));
    EXPECT_EQ(above->shownEdge(), Qt::TopEdge);
    // QRect::bottom() is top + height - 1, so adding one gives the row just past the popover,
    // which must be the anchor rectangle's top.
    EXPECT_EQ(above->geometry().bottom() + 1, anchor.mapToGlobal(nearBottom).y());
    EXPECT_TRUE(screen.contains(above->geometry()));
    above->close();
}

// As a shaped window (X11, where no compositing manager may blend its edges), the popover's
// shape holds its arrow and its whole outline, and every pixel inside the shape is painted
// opaque, with the border drawn all around the edge.
TEST(Popover, AShapedPopoverKeepsItsArrowAndOutlineInsideItsShape) {
    QWidget anchor;
    anchor.resize(400, 300);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    QPointer<Popover> popover = new Popover(&anchor);
    popover->setContentWidget(new QLabel("content of the popover"));
    popover->setShaped(true);
    popover->showAnchored(&anchor, QRect(100, 10, 80, 20));
    ASSERT_EQ(popover->shownEdge(), Qt::BottomEdge);
    // mask() is the shape given to the window; pixels outside it are not part of the popover.
    const QRegion shape = popover->mask();
    ASSERT_FALSE(shape.isEmpty());
    // Converting to ARGB32 keeps a real alpha channel, so the opacity check below reads what was
    // painted.
    const QImage image = popover->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor fill = popover->palette().color(QPalette::Window);

    // The arrow: a narrow tip in the first rows, widening towards the body.
    auto spanAt = [&](int y) {
        int inside = 0;
        for (int x = 0; x < image.width(); ++x)
            inside += shape.contains(QPoint(x, y));
        return inside;
    };
    EXPECT_GT(spanAt(1), 0);
    EXPECT_LT(spanAt(1), 6);
    // Near the bottom of the arrow, the row is more than 6 pixels wider than the tip row.
    EXPECT_GT(spanAt(Popover::kArrowHeight - 1), spanAt(1) + 6);

    int edge = 0;
    int edgeInBorder = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!shape.contains(QPoint(x, y)))
                continue;
            const QColor c = image.pixelColor(x, y);
            ASSERT_EQ(c.alpha(), 255) << x << "," << y;
            // A pixel is on the edge when any of its four neighbours lies outside the shape.
            const bool onEdge =
                !shape.contains(QPoint(x - 1, y)) || !shape.contains(QPoint(x + 1, y)) ||
                !shape.contains(QPoint(x, y - 1)) || !shape.contains(QPoint(x, y + 1));
            if (onEdge) {
                ++edge;
                edgeInBorder += c.rgb() != fill.rgb();
            }
        }
    }
    // The outline must reach about the perimeter of the image rectangle; for a 300 by 120 grab, 2
    // * 420 = 840 minus 40 slack gives more than 800 edge pixels.
    EXPECT_GT(edge, 2 * (image.width() + image.height()) - 40);
    // At least 95% of those edge pixels differ from the window fill colour, so the border is
    // painted nearly all the way round.
    EXPECT_GE(edgeInBorder, edge * 95 / 100);
    popover->close();
}

TEST(PlainText, SqlPreviewLineReplacesEveryLineFeedByOneSpaceAndNothingElse) {
    // Each line feed becomes exactly one space: the pair in "\n\n" gives two spaces and the
    // trailing one a trailing space.
    EXPECT_EQ(sqlPreviewLine("a\nb\n\nc\n"), "a b  c ");
    EXPECT_EQ(sqlPreviewLine("no breaks"), "no breaks");
    // Narrower than singleLine: the other breaks and tabs stay for the preview's label.
    const QString others = QStringLiteral("a\r\nb\tc\u2028d\u2029e");
    // Only "\n" is touched, so "\r\n" becomes "\r " and the tab and both Unicode separators pass
    // through.
    EXPECT_EQ(sqlPreviewLine(others), QStringLiteral("a\r b\tc\u2028d\u2029e"));
    EXPECT_NE(sqlPreviewLine(others), singleLine(others));
}

TEST(Clipboard, PutsPlainTextAlsoWhenEmpty) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("old");
    putPlainText("new\ttext");
    EXPECT_EQ(clipboard->text(), "new\ttext");
    // An empty string still sets the clipboard: afterwards there is mime data and it reports text,
    // so the entry is an empty text rather than a cleared clipboard.
    putPlainText("");
    EXPECT_EQ(clipboard->text(), "");
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_TRUE(clipboard->mimeData()->hasText());
}

}  // namespace
