/*
 * Derives every text font from the application font by scaling it by units/13, so Body and
 * Headline keep the application size and the other styles keep their proportion to it. The
 * monospaced variant copies the style's size and weight onto the system fixed-pitch font. The
 * small control size uses 11 units.
 */
#include "ui/platform/TextStyles.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>

namespace tarnwick::platform {

namespace {

// Size of each style relative to body, which is 13 units at the desktop's reference scale.
double styleUnits(TextStyle style) {
    switch (style) {
        case TextStyle::LargeTitle:
            return 26;
        case TextStyle::Title:
            return 22;
        case TextStyle::Title2:
            return 17;
        case TextStyle::Title3:
            return 15;
        case TextStyle::Headline:
        case TextStyle::Body:
            return 13;
        case TextStyle::Callout:
            return 12;
        case TextStyle::Subheadline:
            return 11;
        case TextStyle::Footnote:
        case TextStyle::Caption:
        case TextStyle::Caption2:
            return 10;
    }
    return 13;
}

// Smallest point size we scale down to, so captions stay readable on small desktop fonts.
constexpr double kMinimumPointSize = 7.5;

QFont scaled(QFont base, double units) {
    // With a 10 pt application font, Caption (10 units) gives 10 × 10/13 ≈ 7.69 pt; a 9 pt font
    // would give 6.92, which is raised to 7.5. Pixel-sized fonts are floored at 10 px instead, and
    // a font with neither size set comes back unchanged.
    const double factor = units / 13.0;
    if (base.pointSizeF() > 0) {
        base.setPointSizeF(std::max(kMinimumPointSize, base.pointSizeF() * factor));
    } else if (base.pixelSize() > 0) {
        base.setPixelSize(std::max(10, qRound(base.pixelSize() * factor)));
    }
    return base;
}

}  // namespace

QFont styleFont(TextStyle style) {
    QFont f = scaled(QGuiApplication::font(), styleUnits(style));
    if (style == TextStyle::Headline)
        f.setBold(true);
    return f;
}

QFont monospacedStyleFont(TextStyle style) {
    const QFont body = styleFont(style);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size is copied in the same unit the style font uses, so a pixel-sized application font
    // yields a pixel-sized monospaced font.
    if (body.pointSizeF() > 0)
        f.setPointSizeF(body.pointSizeF());
    else if (body.pixelSize() > 0)
        f.setPixelSize(body.pixelSize());
    f.setBold(body.bold());
    return f;
}

QFont systemFont(ControlSize size) {
    // Small is 11/13 of the application font; for a 10 pt font that is about 8.46 pt.
    return size == ControlSize::Small ? scaled(QGuiApplication::font(), 11)
                                      : QGuiApplication::font();
}

}  // namespace tarnwick::platform
