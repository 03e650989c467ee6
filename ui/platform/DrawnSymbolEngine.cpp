/*
 * Implements the icon engine that draws a named symbol with paintSymbol, in a colour that colorFor
 * picks for each icon mode. paint draws straight into the given rectangle. pixmap goes through
 * scaledPixmap, which renders into a transparent pixmap of size × scale pixels. Its device pixel
 * ratio keeps the drawing in logical units. The icon state is ignored throughout.
 */
#include "ui/platform/DrawnSymbolEngine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <utility>

#include "ui/platform/Symbols.h"

namespace tarnwick::platform {

DrawnSymbolEngine::DrawnSymbolEngine(QString symbol, std::optional<QColor> tint)
    : symbol_(std::move(symbol)), tint_(std::move(tint)) {}

void DrawnSymbolEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                              QIcon::State) {
    paintSymbol(painter, rect, symbol_, colorFor(mode));
}

QPixmap DrawnSymbolEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap DrawnSymbolEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State,
                                        qreal scale) {
    // At size 16×16 and scale 2 the pixmap is 32×32 pixels, while the painter still draws in 16×16
    // logical units.
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintSymbol(&p, QRectF(QPointF(0, 0), QSizeF(size)), symbol_, colorFor(mode));
    return pm;
}

QIconEngine* DrawnSymbolEngine::clone() const {
    return new DrawnSymbolEngine(symbol_, tint_);
}

QString DrawnSymbolEngine::key() const {
    return QStringLiteral("tarnwick.symbol");
}

QString DrawnSymbolEngine::iconName() {
    return symbol_;
}

QColor DrawnSymbolEngine::colorFor(QIcon::Mode mode) const {
    const QPalette pal = QGuiApplication::palette();
    QColor c = tint_.value_or(pal.color(QPalette::Active, QPalette::ButtonText));
    if (mode == QIcon::Disabled) {
        c = tint_ ? c : pal.color(QPalette::Disabled, QPalette::ButtonText);
        // An alpha of 255 becomes about 115.
        c.setAlphaF(c.alphaF() * 0.45f);
    } else if (mode == QIcon::Selected && !tint_) {
        c = pal.color(QPalette::HighlightedText);
    }
    return c;
}

}  // namespace tarnwick::platform
