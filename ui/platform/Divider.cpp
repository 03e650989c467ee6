/*
 * Draws a one-pixel line filling the widget in the separator colour; the size policy lets it
 * stretch along its orientation and keeps it at its one-pixel hint across it.
 */
#include "ui/platform/Divider.h"

#include <QPainter>

#include "ui/platform/SystemColors.h"

namespace tarnwick::platform {

Divider::Divider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize Divider::sizeHint() const {
    return {1, 1};
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color(SystemColor::Separator, palette()));
}

}  // namespace tarnwick::platform
