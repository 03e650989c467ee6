/*
 * Draws a row of equally wide titled segments on a rounded track and keeps one chosen index,
 * emitting currentIndexChanged whenever it changes. segmentRect slices the inset track into
 * count() parts and is the geometry used for painting, hairlines and hit testing. A click selects
 * only when press and release land on the same segment, with pressed_ holding the pressed segment
 * between the two events; the Left and Right keys step the choice.
 */
#include "ui/platform/SegmentedPicker.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/platform/SystemColors.h"

namespace tarnwick::platform {

namespace {

constexpr int kTrackInset = 2;       // between the track's edge and the raised segment
constexpr int kSegmentPadding = 14;  // each side of a title
constexpr int kVerticalPadding = 4;  // above and below a title
constexpr qreal kTrackRadius = 6;
constexpr qreal kSegmentRadius = 5;

}  // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent)
    : QWidget(parent), titles_(titles) {
    // Tab focus only: clicking a segment does not give the picker focus.
    setFocusPolicy(Qt::TabFocus);
    // The fixed vertical policy holds the height at sizeHint's height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, true);
}

void SegmentedPicker::setCurrentIndex(int index) {
    // Out-of-range and unchanged indexes are ignored, so the signal only reports real changes.
    if (index < 0 || index >= count() || index == current_)
        return;
    current_ = index;
    update();
    Q_EMIT currentIndexChanged(index);
}

QRect SegmentedPicker::segmentRect(int index) const {
    if (index < 0 || index >= count())
        return {};
    const QRect track = rect().adjusted(kTrackInset, kTrackInset, -kTrackInset, -kTrackInset);
    const int n = count();
    // Integer division shares out the track: a 100-pixel track in three parts gives 0–33, 33–66
    // and 66–100 from its left edge, so slices differ by at most a pixel and leave no gaps.
    const int left = track.left() + track.width() * index / n;
    const int right = track.left() + track.width() * (index + 1) / n;
    return {left, track.top(), right - left, track.height()};
}

QSize SegmentedPicker::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& title : titles_)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    // Every segment is as wide as the widest title plus padding: widest 50 and three segments give
    // 3 × 78 + 4 = 238.
    const int width = count() * (widest + 2 * kSegmentPadding) + 2 * kTrackInset;
    const int height = metrics.height() + 2 * kVerticalPadding + 2 * kTrackInset;
    return {width, height};
}

QSize SegmentedPicker::minimumSizeHint() const {
    // The minimum allows 24 pixels per segment.
    return {count() * 24 + 2 * kTrackInset, sizeHint().height()};
}

int SegmentedPicker::segmentAt(const QPoint& pos) const {
    for (int i = 0; i < count(); ++i) {
        // The hit area is stretched vertically by the inset, so a click on the track's rim still
        // hits a segment.
        if (segmentRect(i).adjusted(0, -kTrackInset, 0, kTrackInset).contains(pos))
            return i;
    }
    return -1;
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& pal = palette();
    const bool dark = isDark(pal);
    const bool enabled = isEnabled();

    // The track.
    QColor track = pal.color(QPalette::WindowText);
    // The track is a faint tint of the text colour, a little stronger on a dark palette.
    track.setAlphaF(dark ? 0.14f : 0.08f);
    const QRectF trackRect = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath trackPath;
    trackPath.addRoundedRect(trackRect, kTrackRadius, kTrackRadius);
    painter.fillPath(trackPath, track);

    // Hairlines between two segments that are not next to the chosen one.
    QColor hairline = color(SystemColor::Separator, pal);
    painter.setPen(QPen(hairline, 1));
    for (int i = 1; i < count(); ++i) {
        // The hairline sits on segment i's left edge; it is skipped when either neighbour is the
        // chosen segment, whose raised body needs no divider.
        if (i == current_ || i - 1 == current_)
            continue;
        const QRect r = segmentRect(i);
        const qreal x = r.left() + 0.5;
        painter.drawLine(QPointF(x, r.top() + 4), QPointF(x, r.bottom() - 3));
    }

    // The chosen segment, raised.
    if (current_ >= 0 && current_ < count()) {
        const QRectF raised = QRectF(segmentRect(current_)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(raised, kSegmentRadius, kSegmentRadius);
        QColor shadow(0, 0, 0, dark ? 90 : 30);
        // The shadow is the same path moved 0.8 down and filled first, so only a sliver shows
        // below the raised segment.
        painter.fillPath(path.translated(0, 0.8), shadow);
        QColor fill = dark ? pal.color(QPalette::Button).lighter(135) : pal.color(QPalette::Base);
        painter.fillPath(path, fill);
        QColor edge = color(SystemColor::Separator, pal);
        edge.setAlphaF(edge.alphaF() * 0.7f);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(path);
    }

    // Titles.
    for (int i = 0; i < count(); ++i) {
        QFont f = font();
        if (i == current_)
            f.setWeight(QFont::Medium);
        painter.setFont(f);
        QColor text = pal.color(QPalette::WindowText);
        if (!enabled)
            text.setAlphaF(0.4f);
        else if (i != current_)
            text.setAlphaF(i == pressed_ ? 0.55f : 0.85f);
        painter.setPen(text);
        const QRect r = segmentRect(i);
        const QString title =
            QFontMetrics(f).elidedText(titles_.at(i), Qt::ElideRight, std::max(0, r.width() - 8));
        painter.drawText(r, Qt::AlignCenter, title);
    }

    if (hasFocus()) {
        QColor ring = pal.color(QPalette::Highlight);
        ring.setAlphaF(0.55f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kTrackRadius, kTrackRadius);
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside every segment stores −1, which no release can match.
    pressed_ = segmentAt(event->position().toPoint());
    update();
    event->accept();
}

void SegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int released = segmentAt(event->position().toPoint());
    const int pressed = pressed_;
    pressed_ = -1;
    update();
    // Releasing over a different segment, or outside all of them, cancels the click.
    if (released >= 0 && released == pressed)
        setCurrentIndex(released);
    event->accept();
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            // Left from index 0 stays at 0, and from −1 it selects 0; Right past the end is
            // clamped to the last segment.
            setCurrentIndex(std::max(0, current_ - 1));
            break;
        case Qt::Key_Right:
            setCurrentIndex(std::min(count() - 1, current_ + 1));
            break;
        default:
            // Other keys go to the base class and are not accepted here.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void SegmentedPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace tarnwick::platform
