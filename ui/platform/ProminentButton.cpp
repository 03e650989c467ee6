#include "ProminentButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace tarnwick::platform {

namespace {
constexpr qreal kCornerRadius = 4;
}  // namespace

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAttribute(Qt::WA_Hover, true);
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QStyleOptionButton option;
    initStyleOption(&option);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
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
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, option.text);
}

}  // namespace tarnwick::platform
