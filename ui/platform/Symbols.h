#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

namespace tarnwick::platform {

// Symbols are asked for by their system-symbol names ("chevron.left", "tablecells", ...).
// Each name maps to a freedesktop icon-theme name; every name also has a drawn vector
// form, used when the icon theme lacks the icon and wherever a symbol is tinted.

// The freedesktop icon name for a symbol; empty when none fits.
QString themeIconName(const QString& symbol);

// True when the symbol has its own drawing (unknown names draw a neutral rounded square).
bool hasDrawnSymbol(const QString& symbol);

// An icon for buttons and menus: the icon theme's icon when the theme has it, else the drawn
// symbol in the palette's button-text colour (greyed when disabled).
QIcon symbolIcon(const QString& symbol);

// The drawn symbol as an icon in one fixed colour, at any size.
QIcon tintedSymbolIcon(const QString& symbol, const QColor& color);

// Paints the drawn symbol into `rect` in `color`, keeping its square proportions.
void paintSymbol(QPainter* painter, const QRectF& rect, const QString& symbol, const QColor& color);

// The drawn symbol as a pixmap of `size` logical pixels at `devicePixelRatio`.
QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color,
                     qreal devicePixelRatio = 1.0);

// A widget that shows one drawn symbol at a fixed size in a fixed colour (a tinted symbol
// beside a text, or the big symbol of an empty state).
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, int size, const QColor& color, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    int symbolSize() const { return size_; }
    void setSymbolSize(int size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    QColor color_;
};

}  // namespace tarnwick::platform
