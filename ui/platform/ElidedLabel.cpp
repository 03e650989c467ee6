/*
 * Implements the one-line eliding label by replacing QLabel's painting and size hints. Each method
 * measures the text after singleLine, so line breaks count as spaces. shownText elides that text
 * to the contents width, and paintEvent draws the result through the style. sizeHint asks for the
 * whole text, and minimumSizeHint for the first character plus an ellipsis, so layouts may shrink
 * the label down to that.
 */
#include "ui/platform/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "ui/platform/PlainText.h"

namespace tarnwick::platform {

ElidedLabel::ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(singleLine(text()), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(singleLine(text())) + 1 + m.left() + m.right(),
            fm.height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for the first character and the ellipsis; the rest may go.
    const QSize natural = sizeHint();
    const QMargins m = contentsMargins();
    const int least =
        fontMetrics().horizontalAdvance(text().left(1) + QChar(0x2026)) + 1 + m.left() + m.right();
    // The min covers a text of one character or none, whose whole width can be less than a
    // character plus an ellipsis.
    return {std::min(natural.width(), least), natural.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // No mnemonic and no markup: the style draws the characters as they are.
    style()->drawItemText(
        &painter, contentsRect(),
        QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine, palette(),
        isEnabled(), shownText(), foregroundRole());
}

}  // namespace tarnwick::platform
