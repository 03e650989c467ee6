#include "ColorSwatch.h"

#include <QPainter>
#include <QPainterPath>

#include "SystemColors.h"

namespace tarnwick::platform {

ColorSwatch::ColorSwatch(const QColor& fill, QWidget* parent)
    : QAbstractButton(parent), fill_(fill) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setFillColor(const QColor& fill) {
    if (fill_ == fill)
        return;
    fill_ = fill;
    update();
}

void ColorSwatch::setRinged(bool ringed) {
    if (ringed_ == ringed)
        return;
    ringed_ = ringed;
    update();
}

bool ColorSwatch::hitButton(const QPoint& pos) const {
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
    const qreal radius = std::min(width(), height()) / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal side = std::min(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawEllipse(circle);
    if (ringed_) {
        // The ring lies inside the circle's edge so that it never leaves the widget.
        const qreal half = kRingWidth / 2.0;
        QPen pen(color(SystemColor::Label, palette()), kRingWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(half, half, -half, -half));
    }
}

}  // namespace tarnwick::platform
