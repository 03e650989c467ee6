/*
 * Implements the round swatch button: its painting, a circular hit area, and keyboard movement
 * among sibling swatches. group() gathers the parent's direct ColorSwatch children sorted by x,
 * and both keyPressEvent and makeTabStop work in that order. Gaining focus makes a swatch the
 * group's single Tab stop, so Tab comes back to whichever swatch had focus last.
 */
#include "ui/platform/ColorSwatch.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/platform/SystemColors.h"

namespace tarnwick::platform {

ColorSwatch::ColorSwatch(const QColor& fill, QWidget* parent)
    : QAbstractButton(parent), fill_(fill) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// A swatch without a parent is a group of one. stable_sort keeps the children's order for swatches
// at the same x.
QList<ColorSwatch*> ColorSwatch::group() const {
    QList<ColorSwatch*> swatches;
    if (!parentWidget())
        return {const_cast<ColorSwatch*>(this)};
    swatches = parentWidget()->findChildren<ColorSwatch*>(Qt::FindDirectChildrenOnly);
    std::stable_sort(swatches.begin(), swatches.end(),
                     [](const ColorSwatch* a, const ColorSwatch* b) { return a->x() < b->x(); });
    return swatches;
}

// Afterwards exactly one swatch in the group has StrongFocus, which is what isTabStop reports.
void ColorSwatch::makeTabStop() {
    // The others still take focus from a click or an arrow key, just not from Tab.
    for (ColorSwatch* swatch : group())
        swatch->setFocusPolicy(swatch == this ? Qt::StrongFocus : Qt::ClickFocus);
}

void ColorSwatch::focusInEvent(QFocusEvent* event) {
    makeTabStop();
    QAbstractButton::focusInEvent(event);
}

void ColorSwatch::keyPressEvent(QKeyEvent* event) {
    const QList<ColorSwatch*> swatches = group();
    const qsizetype index = swatches.indexOf(this);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    qsizetype target = -1;
    switch (event->key()) {
        case Qt::Key_Left:
            target = rightToLeft ? index + 1 : index - 1;
            break;
        case Qt::Key_Right:
            target = rightToLeft ? index - 1 : index + 1;
            break;
        // Up and Down ignore the layout direction: previous and next in the group.
        case Qt::Key_Up:
            target = index - 1;
            break;
        case Qt::Key_Down:
            target = index + 1;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = swatches.size() - 1;
            break;
        // Return and Enter pick the swatch only when unmodified or on the keypad; with other
        // modifiers they go to the base class.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                click();
                return;
            }
            QAbstractButton::keyPressEvent(event);
            return;
        default:
            QAbstractButton::keyPressEvent(event);
            return;
    }
    // At either end the key has nothing to do.
    if (target >= 0 && target < swatches.size())
        swatches.at(target)->setFocus(Qt::TabFocusReason);
    // Accepted even at either end, so these keys never reach the parent.
    event->accept();
}

void ColorSwatch::setFillColor(const QColor& fill) {
    // An equal colour returns early and skips the repaint.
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

// Only points inside the inscribed circle count as a click, measured from each pixel's centre. In
// a 16×16 swatch the centre is (8,8): pixel (0,8) lies about 7.5 away, inside radius 8, while
// pixel (0,0) lies about 10.6 away and misses.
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
    // The shorter side sets the diameter and the circle is centred, so a stretched widget still
    // draws a circle, not an oval.
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawEllipse(circle);
    // The rings lie inside the circle's edge so that they never leave the widget.
    const qreal half = kRingWidth / 2.0;
    QRectF ring = circle.adjusted(half, half, -half, -half);
    p.setBrush(Qt::NoBrush);
    if (hasFocus()) {
        // Keyboard focus: an outer ring in the highlight colour with a thin line of the
        // background inside it, so that it shows on a fill of the same hue; the chosen ring
        // goes inside both.
        p.setPen(QPen(palette().color(QPalette::Highlight), kRingWidth));
        p.drawEllipse(ring);
        p.setPen(QPen(palette().color(QPalette::Base), 1.0));
        p.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
        // Moves the chosen ring inside the focus ring and its inner line: with kRingWidth 2, each
        // side moves in by 3 more.
        ring.adjust(kRingWidth + 1, kRingWidth + 1, -kRingWidth - 1, -kRingWidth - 1);
    }
    if (ringed_) {
        p.setPen(QPen(color(SystemColor::Label, palette()), kRingWidth));
        p.drawEllipse(ring);
    }
}

}  // namespace tarnwick::platform
