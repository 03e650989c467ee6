/*
 * Draws the label's displayed lines itself, one line spacing apart and unclipped, and adds the
 * underscore's overhang to every height it reports so that underscores on the last line stay
 * inside the widget.
 */
#include "ui/SqlPreviewLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace tarnwick {

int SqlPreviewLabel::heightForWidth(int width) const {
    return LineLimitedLabel::heightForWidth(width) + overhang();
}

QSize SqlPreviewLabel::sizeHint() const {
    const QSize natural = LineLimitedLabel::sizeHint();
    return {natural.width(), heightForWidth(natural.width())};
}

QSize SqlPreviewLabel::minimumSizeHint() const {
    const QSize least = LineLimitedLabel::minimumSizeHint();
    return {least.width(), least.height() + overhang()};
}

void SqlPreviewLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    int y = 0;
    for (const QString& line : displayedLines()) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
        y += metrics.lineSpacing();
    }
}

int SqlPreviewLabel::overhang() const {
    const QFontMetrics metrics = fontMetrics();
    // bottom() + 1 is how many pixels the underscore reaches below the baseline; for example, 4
    // against a descent of 3 gives 1 extra pixel, and a font that stays within its descent gives
    // 0.
    return std::max(0, metrics.boundingRect(QLatin1Char('_')).bottom() + 1 - metrics.descent());
}

}  // namespace tarnwick
