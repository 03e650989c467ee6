/*
 * Builds a frameless popup bubble around one content widget and places it beside an anchor
 * rectangle. The layout's margins reserve the arrow's height on the side facing the anchor, so
 * each change of edge_ is followed by updateMargins, activating the layout and adjustSize before
 * the size is read. showAnchored settles edge, position and arrow position; outline() turns edge_
 * and arrowX_ into the one path that paintEvent draws and updateShapeMask rasterises into the
 * window mask.
 */
#include "ui/platform/Popover.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/platform/SystemColors.h"

namespace tarnwick::platform {

// Qt::Popup gives the keyboard grab and closing on outside clicks; the translucent background
// keeps the area outside the rounded outline see-through, and WA_DeleteOnClose frees the popover
// once it closes.
Popover::Popover(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // SetFixedSize makes the window exactly the layout's size hint: content plus margins.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    updateMargins();
}

void Popover::setContentWidget(QWidget* content) {
    // The previous content is deleted; content_ is a QPointer, so content already destroyed
    // elsewhere reads as null and is skipped.
    if (content_)
        delete content_;
    content_ = content;
    if (content)
        layout()->addWidget(content);
}

void Popover::updateMargins() {
    // One pixel on every side holds the border stroke; the arrow height goes on top when the
    // popover hangs below the anchor and at the bottom when it sits above.
    const int m = 1;
    layout()->setContentsMargins(m, m + (edge_ == Qt::BottomEdge ? kArrowHeight : 0), m,
                                 m + (edge_ == Qt::TopEdge ? kArrowHeight : 0));
}

void Popover::showAnchored(QWidget* anchor, const QRect& anchorRect, Qt::Edge preferredEdge) {
    // Any edge other than the top, including left and right, is treated as the bottom.
    edge_ = preferredEdge == Qt::TopEdge ? Qt::TopEdge : Qt::BottomEdge;
    updateMargins();
    // Activating first makes adjustSize measure with the new margins.
    layout()->activate();
    adjustSize();

    const QRect global(anchor->mapToGlobal(anchorRect.topLeft()), anchorRect.size());
    QScreen* screen = anchor->screen();
    // Without a screen the available area is an empty rectangle, so the fit checks and the
    // horizontal clamp are skipped.
    const QRect avail = screen ? screen->availableGeometry() : QRect(global.center(), QSize());
    const QSize sz = size();

    auto yFor = [&](Qt::Edge e) {
        // Below the anchor the popover starts one pixel under its inclusive bottom; above it, it
        // ends right over its top.
        return e == Qt::BottomEdge ? global.bottom() + 1 : global.top() - sz.height();
    };
    const Qt::Edge other = edge_ == Qt::BottomEdge ? Qt::TopEdge : Qt::BottomEdge;
    if (!avail.isEmpty()) {
        const int y = yFor(edge_);
        const bool fits = y >= avail.top() && y + sz.height() <= avail.bottom() + 1;
        const int yo = yFor(other);
        const bool otherFits = yo >= avail.top() && yo + sz.height() <= avail.bottom() + 1;
        // The edge flips only when the preferred side does not fit and the other does; when
        // neither fits the preferred edge is kept.
        if (!fits && otherFits) {
            edge_ = other;
            updateMargins();
            layout()->activate();
            adjustSize();
        }
    }

    int x = global.center().x() - width() / 2;
    // The std::max keeps the bounds ordered when the popover is wider than the screen, which pins
    // it to the left edge.
    if (!avail.isEmpty())
        x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() + 1 - width()));
    const int y = yFor(edge_);
    // The tip points at the anchor's centre, clamped so the arrow's base stays clear of the
    // rounded corners: a popover 200 wide keeps the tip between 16 and 184.
    arrowX_ =
        std::clamp(global.center().x() - x, kCornerRadius + kArrowHeight,
                   std::max(kCornerRadius + kArrowHeight, width() - kCornerRadius - kArrowHeight));
    move(x, y);
    // The mask is built once size and arrow position are final, before the window shows.
    updateShapeMask();
    show();
    if (content_)
        content_->setFocus(Qt::PopupFocusReason);
}

QPainterPath Popover::outline() const {
    // Insetting by half a pixel puts a one-pixel stroke on whole pixels inside the widget.
    const QRectF full = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QRectF body = full;
    if (edge_ == Qt::BottomEdge)
        body.setTop(full.top() + kArrowHeight);
    else
        body.setBottom(full.bottom() - kArrowHeight);

    QPainterPath path;
    path.addRoundedRect(body, kCornerRadius, kCornerRadius);
    QPainterPath arrow;
    const qreal tipY = edge_ == Qt::BottomEdge ? full.top() : full.bottom();
    // The arrow's base reaches one pixel into the body, so the union joins them with no gap and
    // the stroke runs around the combined shape, not across the arrow's base.
    const qreal baseY = edge_ == Qt::BottomEdge ? body.top() + 1 : body.bottom() - 1;
    arrow.moveTo(arrowX_ - kArrowHeight, baseY);
    arrow.lineTo(arrowX_, tipY);
    arrow.lineTo(arrowX_ + kArrowHeight, baseY);
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::setShaped(bool shaped) {
    shaped_ = shaped;
    // Turning shaping off removes the mask; updateShapeMask then returns early.
    if (!shaped_)
        clearMask();
    updateShapeMask();
    update();
}

void Popover::updateShapeMask() {
    // An X11 desktop without a compositing manager shows the transparent corners and the
    // space beside the arrow as black; a window shape clips them away there. The shape is the
    // outline as the painter fills and strokes it without antialiasing, pixel for pixel, so the
    // arrow and the whole border stay inside it.
    if (!shaped_ || size().isEmpty())
        return;
    // In the mask color0 pixels are clipped away and color1 pixels are kept.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::color1, 1));
    p.setBrush(Qt::color1);
    p.drawPath(outline());
    p.end();
    setMask(shape);
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Inside a window shape every pixel must be opaque (there is nothing to blend with), so the
    // shaped popover is drawn without antialiasing, exactly over its shape.
    p.setRenderHint(QPainter::Antialiasing, !shaped_);
    QColor border = color(SystemColor::Separator, palette());
    // The separator's alpha is raised by 1.6 and capped at 1: 0.3 becomes 0.48.
    border.setAlphaF(std::min(1.0f, border.alphaF() * 1.6f));
    const QColor fill = palette().color(QPalette::Window);
    if (shaped_) {
        // The border blended over the fill once, as an opaque colour.
        const qreal a = border.alphaF();
        border = QColor::fromRgbF(border.redF() * a + fill.redF() * (1 - a),
                                  border.greenF() * a + fill.greenF() * (1 - a),
                                  border.blueF() * a + fill.blueF() * (1 - a));
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawPath(outline());
}

void Popover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The mask follows every new size while shaping is on.
    updateShapeMask();
}

void Popover::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close that was ignored leaves the popover open and emits nothing.
    if (event->isAccepted())
        Q_EMIT closed();
}

}  // namespace tarnwick::platform
