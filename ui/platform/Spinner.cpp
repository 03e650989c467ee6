/*
 * Draws an indeterminate spinner: twelve spokes around the centre, each with an opacity set by its
 * distance behind a moving phase. Showing the widget starts a QBasicTimer and hiding it stops that
 * timer. Each tick advances `phase_` by one spoke and schedules a repaint, and `paintEvent` reads
 * `phase_` to give each spoke its alpha. `addCentredSpinner` puts a spinner into an empty page.
 */
#include "ui/platform/Spinner.h"

#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "ui/platform/SystemColors.h"

namespace tarnwick::platform {

namespace {
constexpr int kSpokes = 12;
// Integer division gives 83 ms per step, so one full turn of 12 steps takes about 996 ms.
constexpr int kStepMs = 1000 / kSpokes;
}  // namespace

Spinner::Spinner(ControlSize size, QWidget* parent) : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only the spokes are painted, so the widget must not claim to be opaque; what lies behind
    // shows between the spokes.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize Spinner::sizeHint() const {
    const int side = size_ == ControlSize::Small ? 16 : 32;
    return {side, side};
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.45;
    QPen pen;
    // The stroke scales with the side but never drops below 1.5: a 16-pixel spinner gets 16/11 ≈
    // 1.45, raised to 1.5, and a 32-pixel one gets about 2.9.
    pen.setWidthF(std::max(1.5, side / 11.0));
    pen.setCapStyle(Qt::RoundCap);
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current phase is the darkest; the trail fades behind it.
        const int age = (phase_ - i + kSpokes) % kSpokes;
        QColor c = base;
        c.setAlphaF(static_cast<float>(0.85 - 0.6 * age / (kSpokes - 1)));
        pen.setColor(c);
        p.setPen(pen);
        // Spoke 0 starts at −π/2, which is straight up because y grows downward. The outer end
        // stops half a pen width short so the round cap stays inside the widget.
        const qreal angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.drawLine(dir * inner, dir * (outer - pen.widthF() / 2));
    }
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restarting an active QBasicTimer only resets its interval, so repeated show events do not
    // stack timers.
    timer_.start(kStepMs, this);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    phase_ = (phase_ + 1) % kSpokes;
    update();
}

Spinner* addCentredSpinner(QWidget* page, ControlSize size) {
    // Giving the layout `page` as its parent installs it as page's layout, which is why the page
    // must not have one already.
    auto* column = new QVBoxLayout(page);
    auto* spinner = new Spinner(size, page);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    return spinner;
}

}  // namespace tarnwick::platform
