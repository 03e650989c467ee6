/*
 * Resolves SystemColor names against a palette. The label shades and the separator reuse the
 * window-text colour with a new alpha, while accent and text background come straight from palette
 * roles. The named hues choose one of two fixed RGB triples depending on whether the window colour
 * is dark.
 */
#include "ui/platform/SystemColors.h"

#include <QGuiApplication>
#include <QWidget>

namespace tarnwick::platform {

namespace {

// The first three channels are used on light backgrounds, the last three on dark ones.
QColor hue(int lr, int lg, int lb, int dr, int dg, int db, bool dark) {
    return dark ? QColor(dr, dg, db) : QColor(lr, lg, lb);
}

}  // namespace

bool isDark(const QPalette& palette) {
    // QColor lightness runs 0–255, so a window colour of (30, 30, 30) has lightness 30 and counts
    // as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor labelShade(SystemColor which, const QColor& foreground) {
    // The alpha is replaced, not multiplied: a half-transparent foreground still yields 0.55 for
    // SecondaryLabel. Label and any non-label value return the foreground unchanged.
    QColor c = foreground;
    switch (which) {
        case SystemColor::SecondaryLabel:
            c.setAlphaF(0.55f);
            break;
        case SystemColor::TertiaryLabel:
            c.setAlphaF(0.3f);
            break;
        case SystemColor::QuaternaryLabel:
            c.setAlphaF(0.15f);
            break;
        default:
            break;
    }
    return c;
}

QColor color(SystemColor which, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (which) {
        case SystemColor::Label:
        case SystemColor::SecondaryLabel:
        case SystemColor::TertiaryLabel:
        case SystemColor::QuaternaryLabel:
            return labelShade(which, palette.color(QPalette::WindowText));
        case SystemColor::Accent:
            return palette.color(QPalette::Highlight);
        case SystemColor::TextBackground:
            return palette.color(QPalette::Base);
        case SystemColor::Separator: {
            QColor c = palette.color(QPalette::WindowText);
            // The separator is the text colour at 18% opacity, so it follows light and dark themes
            // like the labels do.
            c.setAlphaF(0.18f);
            return c;
        }
        case SystemColor::Red:
            return hue(255, 59, 48, 255, 69, 58, dark);
        case SystemColor::Orange:
            return hue(255, 149, 0, 255, 159, 10, dark);
        case SystemColor::Yellow:
            return hue(255, 204, 0, 255, 214, 10, dark);
        case SystemColor::Green:
            return hue(40, 205, 65, 50, 215, 75, dark);
        case SystemColor::Teal:
            return hue(89, 173, 196, 106, 196, 220, dark);
        case SystemColor::Blue:
            return hue(0, 122, 255, 10, 132, 255, dark);
        case SystemColor::Pink:
            return hue(255, 45, 85, 255, 55, 95, dark);
        case SystemColor::Purple:
            return hue(175, 82, 222, 191, 90, 242, dark);
        case SystemColor::Gray:
            return hue(142, 142, 147, 152, 152, 157, dark);
    }
    // Every named case returns above, so this line is reached only for a value outside the named
    // enumerators.
    return palette.color(QPalette::WindowText);
}

QColor color(SystemColor which) {
    return color(which, QGuiApplication::palette());
}

void setForegroundColor(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    // Both roles are set because labels paint with WindowText while text editors paint with Text.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

}  // namespace tarnwick::platform
