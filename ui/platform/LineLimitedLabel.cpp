/*
 * Lays the text out with QTextLayout for a given width, capping the line count and eliding the
 * last allowed line, and uses that one layout for painting, height-for-width and the size hints.
 * Nothing is cached: every query lays the text out again with the current font, so setText and
 * font changes only have to ask for new geometry and a repaint.
 */
#include "ui/platform/LineLimitedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace tarnwick::platform {

namespace {

// The widest a label asks to be before it wraps (it takes less when the layout has less).
constexpr int kPreferredMaximumWidth = 420;

}  // namespace

LineLimitedLabel::LineLimitedLabel(int maximumLines, QWidget* parent)
    : QWidget(parent), maximumLines_(std::max(1, maximumLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width, a layout gives the label as many line heights as its text wraps to at
    // the width it grants.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    updateGeometry();
    update();
}

LineLimitedLabel::Layout LineLimitedLabel::layoutFor(int width) const {
    Layout result;
    if (text_.isEmpty() || width <= 0)
        return result;
    // Line feeds become Unicode line separators, which QTextLayout breaks at inside one paragraph;
    // each line's text has them stripped again before it is stored.
    QString shaped = text_;
    shaped.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shaped, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // With two lines allowed and text needing four, the second line is the last allowed one and
    // takes everything from its start to the end.
    for (int lineNumber = 0; lineNumber < maximumLines_; ++lineNumber) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        // This only fires while text remains after the line, so a last line that ends the text
        // exactly is kept whole and not marked truncated.
        if (lineNumber == maximumLines_ - 1 && end < shaped.size()) {
            // The last allowed line takes the rest of the text, cut with an ellipsis.
            QString rest = shaped.mid(start);
            // Forced breaks inside the elided tail become spaces, so the tail reads as one line.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            result.lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            result.truncated = true;
            break;
        }
        QString lineText = shaped.mid(start, end - start);
        lineText.remove(QChar::LineSeparator);
        result.lines.append(lineText);
    }
    layout.endLayout();
    return result;
}

QStringList LineLimitedLabel::displayedLines(int width) const {
    return layoutFor(width < 0 ? this->width() : width).lines;
}

bool LineLimitedLabel::isTruncated(int width) const {
    return layoutFor(width < 0 ? this->width() : width).truncated;
}

int LineLimitedLabel::heightForWidth(int width) const {
    // Empty text still asks for one line height, so the label keeps its place in a layout.
    const int lines = std::max<qsizetype>(1, layoutFor(width).lines.size());
    return lines * fontMetrics().lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const {
    QString oneLine = text_;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // One pixel is added to the one-line advance: text 300 wide asks for 301, and text 600 wide is
    // capped at 420 and wraps there.
    const int natural = fontMetrics().horizontalAdvance(oneLine) + 1;
    const int w = std::max(minimumSizeHint().width(), std::min(natural, kPreferredMaximumWidth));
    return {w, heightForWidth(w)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // The narrowest useful width is a "W" and an ellipsis on one line.
    return {fm.horizontalAdvance(QStringLiteral("W…")) + 1, fm.lineSpacing()};
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const QFontMetrics fm = fontMetrics();
    const QStringList lines = displayedLines();
    const int total = static_cast<int>(lines.size()) * fm.lineSpacing();
    // The block of lines is centred vertically; when it is taller than the widget it starts at 0
    // and the bottom lines are clipped.
    int y = std::max(0, (height() - total) / 2);
    for (const QString& line : lines) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void LineLimitedLabel::changeEvent(QEvent* event) {
    // A new font changes line spacing and advances, so the size hints and the drawn lines are
    // stale.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace tarnwick::platform
