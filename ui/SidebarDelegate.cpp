/*
 * Sizes and paints the sidebar list's rows from the model's roles: a section header as one line of
 * text, or an item as an optional symbol, a title and an optional second line over a possible
 * hover and focus highlight. The height from sizeHint and the rectangles that paint lays out come
 * from the same constants, so the two must change together. paint picks the row kind and then
 * calls the header painter, or the highlight painter followed by the item painter.
 */
#include "ui/SidebarDelegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/SidebarListModel.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

// Space above and below an item's text; sizeHint adds it twice to the content height.
constexpr int kVerticalPadding = 5;
constexpr int kSymbolSize = 16;
constexpr int kSymbolGap = 6;
// Pixels between the title line and the subtitle line.
constexpr int kLineGap = 1;
constexpr qreal kHighlightRadius = 5;

// Header text is the subheadline style made semibold; sizeHint and paintSectionHeader both call
// this, so a header's height always matches its font.
QFont headerFont() {
    QFont f = platform::styleFont(platform::TextStyle::Subheadline);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont subtitleFont(bool monospaced) {
    return monospaced ? platform::monospacedStyleFont(platform::TextStyle::Caption)
                      : platform::styleFont(platform::TextStyle::Caption);
}

// Reads the row kind the model returns as an int under KindRole; an index without that role reads
// as 0.
SidebarRow::Kind kindOf(const QModelIndex& index) {
    return static_cast<SidebarRow::Kind>(index.data(SidebarListModel::KindRole).toInt());
}

}  // namespace

// The width of 120 is only a hint; a list view lays the row out to its own width. For example,
// with a 17-pixel title and no subtitle an item is max(16, 17) + 2 * 5 = 27 high; with a 14-pixel
// caption subtitle it is 17 + 1 + 14 + 10 = 42.
QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (kindOf(index) == SidebarRow::Kind::SectionHeader)
        return {120, QFontMetrics(headerFont()).height() + 14};
    const QFontMetrics title(option.font);
    int height = std::max(kSymbolSize, title.height());
    const QVariant subtitle = index.data(SidebarListModel::SubtitleRole);
    // With a subtitle the 16-pixel symbol minimum is dropped, because the two text lines together
    // are taller than the symbol.
    if (subtitle.isValid())
        height = title.height() + kLineGap +
                 QFontMetrics(
                     subtitleFont(index.data(SidebarListModel::MonospacedSubtitleRole).toBool()))
                     .height();
    return {120, height + 2 * kVerticalPadding};
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Fonts, pens and antialiasing set below go onto the painter shared with the following rows;
    // restore at the end keeps them from leaking into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Every row, header or item, is narrowed by kInset on both sides, and all later geometry is
    // measured from this rectangle.
    const QRect row = option.rect.adjusted(kInset, 0, -kInset, 0);
    if (kindOf(index) == SidebarRow::Kind::SectionHeader) {
        paintSectionHeader(painter, option, index, row);
    } else {
        paintHighlight(painter, option, index, row);
        paintItem(painter, option, index, row);
    }
    painter->restore();
}

void SidebarDelegate::paintSectionHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index, const QRect& row) const {
    const QFont font = headerFont();
    painter->setFont(font);
    painter->setPen(platform::color(platform::SystemColor::SecondaryLabel, option.palette));
    // The text starts kPadding - 4 from the row's left, so headers stand 4 pixels left of item
    // text, and 8 pixels down, which places it in the lower part of the extra height sizeHint
    // gives headers.
    const QRect text = row.adjusted(kPadding - 4, 8, -kPadding, 0);
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(platform::singleLine(index.data(Qt::DisplayRole).toString()),
                                      Qt::ElideRight, text.width()));
}

void SidebarDelegate::paintHighlight(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index, const QRect& row) const {
    const QPalette& pal = option.palette;
    // The pointer highlights a row only when the model reports it clickable; the focus ring
    // ignores that flag.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver) &&
                         index.data(SidebarListModel::ClickableRole).toBool();
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    if (!hovered && !focused)
        return;
    QPainterPath highlight;
    // Insetting by 1.5 at top and bottom leaves a 3-pixel gap between the highlights of
    // neighbouring rows.
    highlight.addRoundedRect(QRectF(row).adjusted(0.5, 1.5, -0.5, -1.5), kHighlightRadius,
                             kHighlightRadius);
    if (hovered) {
        QColor hover = pal.color(QPalette::WindowText);
        // A darker palette gets a stronger tint, 0.10 against 0.06, so the hover shows equally on
        // both.
        hover.setAlphaF(platform::isDark(pal) ? 0.10f : 0.06f);
        painter->fillPath(highlight, hover);
    }
    // The keyboard's row while the list has focus: a faint accent fill with an accent ring.
    if (focused) {
        QColor ring = platform::color(platform::SystemColor::Accent, pal);
        QColor fill = ring;
        fill.setAlphaF(0.12f);
        painter->fillPath(highlight, fill);
        painter->setPen(QPen(ring, 1.5));
        painter->drawPath(highlight);
    }
}

void SidebarDelegate::paintItem(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index, const QRect& row) const {
    const QPalette& pal = option.palette;
    const bool accent = index.data(SidebarListModel::AccentRole).toBool();
    // The accent colour is shared by the symbol and the title; the subtitle keeps the secondary
    // label colour either way.
    const QColor foreground = accent ? platform::color(platform::SystemColor::Accent, pal)
                                     : platform::color(platform::SystemColor::Label, pal);
    const QFontMetrics titleMetrics(option.font);
    const QVariant subtitle = index.data(SidebarListModel::SubtitleRole);
    const int contentTop = row.top() + kVerticalPadding;
    int left = row.left() + kPadding;
    const int right = row.right() - kPadding;

    const QString symbol = index.data(SidebarListModel::SymbolRole).toString();
    if (!symbol.isEmpty()) {
        // The symbol is centred on the first text line: a 20-pixel title line puts it (20 - 16) /
        // 2 = 2 pixels below the content top. It is then drawn 1 pixel inside its 16-pixel square,
        // and the text starts 16 + 6 = 22 further right.
        const int lineHeight = std::max(kSymbolSize, titleMetrics.height());
        const QRectF symbolRect(left, contentTop + (lineHeight - kSymbolSize) / 2.0, kSymbolSize,
                                kSymbolSize);
        platform::paintSymbol(painter, symbolRect.adjusted(1, 1, -1, -1), symbol, foreground);
        left += kSymbolSize + kSymbolGap;
    }

    // Clamped at 0 so a row narrower than its padding and symbol elides to nothing instead of
    // getting a negative width.
    const int textWidth = std::max(0, right - left);
    painter->setFont(option.font);
    painter->setPen(foreground);
    // Without a subtitle the title box has the same height as the symbol line, so both centre on
    // the same middle.
    const int titleHeight =
        subtitle.isValid() ? titleMetrics.height() : std::max(kSymbolSize, titleMetrics.height());
    // Names and SQL are drawn as plain text on one line, whatever characters they hold.
    painter->drawText(
        QRect(left, contentTop, textWidth, titleHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
        titleMetrics.elidedText(platform::singleLine(index.data(Qt::DisplayRole).toString()),
                                Qt::ElideRight, textWidth));

    if (subtitle.isValid()) {
        const QFont small =
            subtitleFont(index.data(SidebarListModel::MonospacedSubtitleRole).toBool());
        const QFontMetrics smallMetrics(small);
        painter->setFont(small);
        painter->setPen(platform::color(platform::SystemColor::SecondaryLabel, pal));
        // The subtitle's top is the title's height plus kLineGap below the content top, the same
        // sum sizeHint adds up.
        painter->drawText(QRect(left, contentTop + titleMetrics.height() + kLineGap, textWidth,
                                smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                          smallMetrics.elidedText(platform::singleLine(subtitle.toString()),
                                                  Qt::ElideRight, textWidth));
    }
}

}  // namespace tarnwick
