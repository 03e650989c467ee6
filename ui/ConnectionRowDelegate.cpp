/*
 * Paints each profile row itself instead of using the style's item drawing. sizeHint reserves a
 * fixed width and the height of two text lines plus padding. paint draws an optional rounded
 * highlight, the colour dot from DotColorRole, and then the name and the subtitle, both elided.
 * Both methods use the same fonts and spacing constants, so the height sizeHint returns fits the
 * text block that paint centres.
 */
#include "ui/ConnectionRowDelegate.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/ConnectionListModel.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kRowInset = 8;    // the inset list's margin around a row's highlight
constexpr int kRowPadding = 8;  // inside the highlight
constexpr int kRowVerticalPadding = 6;
constexpr int kRowSpacing = 8;      // dot to texts
constexpr int kRowLineSpacing = 1;  // name to subtitle
constexpr int kDotDiameter = 10;
constexpr qreal kRowCornerRadius = 6;

QFont mediumFont(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::Medium);
    return f;
}

}  // namespace

ConnectionRowDelegate::ConnectionRowDelegate(int idealWidth, QObject* parent)
    : QStyledItemDelegate(parent), idealWidth_(idealWidth) {}

QSize ConnectionRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
    const QFontMetrics name(mediumFont(option.font));
    const QFontMetrics caption(platform::styleFont(platform::TextStyle::Caption));
    // Example: with a 17-pixel name line and a 14-pixel caption line, the row is 2·6 + 17 + 1 + 14
    // = 44 pixels tall. The index is not used, so every row gets the same size, which matches the
    // view's uniform item sizes.
    const int height = 2 * kRowVerticalPadding + name.height() + kRowLineSpacing + caption.height();
    return {idealWidth_, height};
}

void ConnectionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // save and restore keep the pen, brush, font and antialiasing set below from leaking into the
    // next row the view paints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The one pixel taken off the top and bottom keeps the highlights of adjacent rows apart.
    const QRect inset = option.rect.adjusted(kRowInset, 1, -kRowInset, -1);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    QColor foreground = palette.color(QPalette::WindowText);
    if (selected) {
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(inset), kRowCornerRadius, kRowCornerRadius);
        painter->fillPath(highlight, palette.color(QPalette::Highlight));
        foreground = palette.color(QPalette::HighlightedText);
    }

    const QFont nameFont = mediumFont(option.font);
    const QFont captionFont = platform::styleFont(platform::TextStyle::Caption);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics captionMetrics(captionFont);
    const int blockHeight = nameMetrics.height() + kRowLineSpacing + captionMetrics.height();
    // Centres name plus caption inside the inset: with a 42-pixel inset and a 32-pixel block, top
    // is inset.top() + 5.
    const int top = inset.top() + (inset.height() - blockHeight) / 2;

    const QRectF dot(inset.left() + kRowPadding,
                     inset.top() + (inset.height() - kDotDiameter) / 2.0, kDotDiameter,
                     kDotDiameter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(ConnectionListModel::DotColorRole).value<QColor>());
    painter->drawEllipse(dot);

    const int textLeft = static_cast<int>(dot.right()) + kRowSpacing;
    // Clamped at zero so that a very narrow row never gives elidedText or QRect a negative width.
    const int textWidth = std::max(0, inset.right() - kRowPadding - textLeft);
    painter->setFont(nameFont);
    painter->setPen(foreground);
    // Drawn as plain text: no markup, no mnemonics, one line.
    const QString name = nameMetrics.elidedText(
        platform::singleLine(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                      name);

    painter->setFont(captionFont);
    // The caption shade is computed from the current foreground, which is the highlighted text
    // colour on a selected row.
    painter->setPen(platform::labelShade(platform::SystemColor::SecondaryLabel, foreground));
    const QString subtitle = captionMetrics.elidedText(
        platform::singleLine(index.data(ConnectionListModel::SubtitleRole).toString()),
        Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + kRowLineSpacing, textWidth,
                            captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                      subtitle);
    painter->restore();
}

}  // namespace tarnwick
