#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace tarnwick::platform {

// Named colours that screens ask for. Label colours are derived from the palette's text colour,
// so they follow light and dark themes; the named hues have a light and a dark variant.
enum class SystemColor {
    Label,
    SecondaryLabel,
    TertiaryLabel,
    QuaternaryLabel,
    Accent,
    TextBackground,
    Separator,
    Red,
    Orange,
    Yellow,
    Green,
    Teal,
    Blue,
    Pink,
    Purple,
    Gray,
};

// The colour for text and symbols drawn on the palette's window background.
QColor color(SystemColor which, const QPalette& palette);
// The same against the application palette.
QColor color(SystemColor which);

// A label colour (Label..QuaternaryLabel) derived from any foreground, for example the
// highlighted-text colour of a selected row.
QColor labelShade(SystemColor which, const QColor& foreground);

// True when the palette's window background is dark.
bool isDark(const QPalette& palette);

// Gives a widget's text (labels' window text and editors' text) one colour.
void setForegroundColor(QWidget* widget, const QColor& color);

}  // namespace tarnwick::platform
