/*
 * Paints a QPushButton entirely itself: a rounded rectangle in the palette's active highlight
 * colour with a darker border, a focus ring, and the title, optionally led by a symbol, in the
 * highlighted-text colour. Button state chooses the fill: disabled makes fill and text
 * translucent, pressed darkens it and hover lightens it.
 */
#include "ui/platform/ProminentButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <algorithm>

#include "ui/platform/Symbols.h"

namespace tarnwick::platform {

namespace {
constexpr qreal kCornerRadius = 4;
constexpr int kSymbolGap = 5;
}  // namespace

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Hover tracking makes the button repaint when the mouse enters or leaves, so underMouse()
    // takes effect.
    setAttribute(Qt::WA_Hover, true);
}

ProminentButton::ProminentButton(const QString& symbol, const QString& text, QWidget* parent)
    : ProminentButton(text, parent) {
    symbol_ = symbol;
    // The icon only makes the size hint leave room for the symbol; the symbol is drawn here.
    setIcon(symbolIcon(symbol));
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QStyleOptionButton option;
    initStyleOption(&option);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    // The Active group is read on purpose, so the fill keeps its accent colour in an inactive
    // window.
    QColor fill = pal.color(QPalette::Active, QPalette::Highlight);
    QColor text = pal.color(QPalette::Active, QPalette::HighlightedText);
    if (!enabled) {
        fill.setAlphaF(0.35f);
        text.setAlphaF(0.7f);
    } else if (isDown()) {
        fill = fill.darker(118);
    } else if (underMouse()) {
        fill = fill.lighter(106);
    }

    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    painter.fillPath(path, fill);
    // A disabled button draws no border, only its translucent fill.
    if (enabled) {
        painter.setPen(QPen(fill.darker(125), 1));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        // Keyboard focus: a thin inner ring in the title colour.
        QColor ring = text;
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), kCornerRadius - 1, kCornerRadius - 1);
    }

    painter.setPen(text);
    painter.setFont(font());
    if (symbol_.isEmpty()) {
        // option.text comes from initStyleOption; TextShowMnemonic makes an "&" mark the mnemonic
        // letter instead of drawing it.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, option.text);
        return;
    }
    // Symbol and title, centred together.
    const QFontMetrics metrics(font());
    // The symbol is no taller than the font's height, however large the icon size is.
    const int symbolSize = std::min(iconSize().height(), metrics.height());
    const int titleWidth = metrics.horizontalAdvance(option.text);
    // Symbol, gap and title are centred as one group: width 120, symbol 16 and title 60 give left
    // (120 − 81) / 2 = 19.
    const int left = (width() - (symbolSize + kSymbolGap + titleWidth)) / 2;
    const QRectF symbolRect(left, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    // The symbol is drawn 1.5 pixels inside its square on each side.
    paintSymbol(&painter, symbolRect.adjusted(1.5, 1.5, -1.5, -1.5), symbol_, text);
    // The title box is two pixels wider than the measured advance, leaving room at its right edge.
    painter.drawText(QRect(left + symbolSize + kSymbolGap, 0, titleWidth + 2, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, option.text);
}

}  // namespace tarnwick::platform
