/*
 * Provides a sidebar list: a model of flat rows, a delegate that paints them and a list view that
 * drives them by mouse and keyboard. setRows replaces the rows and chooses between a per-row
 * change signal and a full reset. The delegate reads every visual choice from the model's roles;
 * the view treats section headers as inert and moves its current row, context menus and Return
 * presses only over item rows. The view reports actions through its rowClicked and
 * rowContextMenuRequested signals and does not act on a row itself.
 */
#include "ui/SidebarList.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ui/platform/PlainText.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

// kInset and kPadding also place a keyboard-opened context menu in requestContextMenu, so they
// must agree with the painted content edge.
constexpr int kInset = 8;    // list edge to a row's hover highlight
constexpr int kPadding = 8;  // highlight edge to the content
constexpr int kVerticalPadding = 5;
constexpr int kSymbolSize = 16;
constexpr int kSymbolGap = 6;
constexpr int kLineGap = 1;
constexpr qreal kHighlightRadius = 5;

QFont headerFont() {
    QFont f = platform::styleFont(platform::TextStyle::Subheadline);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont subtitleFont(bool monospaced) {
    return monospaced ? platform::monospacedStyleFont(platform::TextStyle::Caption)
                      : platform::styleFont(platform::TextStyle::Caption);
}

// Stateless: every size and colour is computed from the index's roles and the style option on each
// call.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Section headers are the header font's height plus 14; items are one or two text lines plus 5
    // pixels above and below. A 17-pixel title without a subtitle gives max(16, 17) + 10 = 27.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind =
            static_cast<SidebarRow::Kind>(index.data(SidebarListModel::KindRole).toInt());
        if (kind == SidebarRow::Kind::SectionHeader)
            return {120, QFontMetrics(headerFont()).height() + 14};
        const QFontMetrics title(option.font);
        int height = std::max(kSymbolSize, title.height());
        const QVariant subtitle = index.data(SidebarListModel::SubtitleRole);
        // With a subtitle the symbol minimum no longer applies, since two text lines are taller
        // than a 16-pixel symbol.
        if (subtitle.isValid())
            height =
                title.height() + kLineGap +
                QFontMetrics(
                    subtitleFont(index.data(SidebarListModel::MonospacedSubtitleRole).toBool()))
                    .height();
        return {120, height + 2 * kVerticalPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The painter is shared across rows, so every change below is undone by restore before
        // each return.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QPalette& pal = option.palette;
        const auto kind =
            static_cast<SidebarRow::Kind>(index.data(SidebarListModel::KindRole).toInt());
        // All geometry of a row is measured from this rectangle, narrowed by kInset on both sides.
        const QRect row = option.rect.adjusted(kInset, 0, -kInset, 0);

        if (kind == SidebarRow::Kind::SectionHeader) {
            const QFont font = headerFont();
            painter->setFont(font);
            painter->setPen(platform::color(platform::SystemColor::SecondaryLabel, pal));
            // Header text sits 4 pixels left of item text and 8 pixels down, using the extra
            // height sizeHint reserved for headers.
            const QRect text = row.adjusted(kPadding - 4, 8, -kPadding, 0);
            painter->drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                QFontMetrics(font).elidedText(
                    platform::singleLine(index.data(Qt::DisplayRole).toString()), Qt::ElideRight,
                    text.width()));
            // A header returns here, before any highlight, so it never shows hover or focus.
            painter->restore();
            return;
        }

        // The model reports false for headers and for items not marked clickable.
        const bool clickable = index.data(SidebarListModel::ClickableRole).toBool();
        QPainterPath highlight;
        // The 1.5-pixel vertical inset leaves a 3-pixel gap between highlights on adjacent rows.
        highlight.addRoundedRect(QRectF(row).adjusted(0.5, 1.5, -0.5, -1.5), kHighlightRadius,
                                 kHighlightRadius);
        if (clickable && option.state.testFlag(QStyle::State_MouseOver)) {
            QColor hover = pal.color(QPalette::WindowText);
            // A stronger tint on dark palettes keeps the hover visible, 0.10 against 0.06.
            hover.setAlphaF(platform::isDark(pal) ? 0.10f : 0.06f);
            painter->fillPath(highlight, hover);
        }
        // The keyboard's row while the list has focus: a faint accent fill with an accent ring.
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            QColor ring = platform::color(platform::SystemColor::Accent, pal);
            QColor fill = ring;
            fill.setAlphaF(0.12f);
            painter->fillPath(highlight, fill);
            painter->setPen(QPen(ring, 1.5));
            painter->drawPath(highlight);
        }

        const bool accent = index.data(SidebarListModel::AccentRole).toBool();
        const QColor foreground = accent ? platform::color(platform::SystemColor::Accent, pal)
                                         : platform::color(platform::SystemColor::Label, pal);
        const QFontMetrics titleMetrics(option.font);
        const QVariant subtitle = index.data(SidebarListModel::SubtitleRole);
        // Content starts 5 pixels below the row top and kPadding inside its left and right edges.
        const int contentTop = row.top() + kVerticalPadding;
        int left = row.left() + kPadding;
        const int right = row.right() - kPadding;

        const QString symbol = index.data(SidebarListModel::SymbolRole).toString();
        if (!symbol.isEmpty()) {
            // The symbol is centred on the first line: with a 20-pixel title it sits (20 - 16) / 2
            // = 2 pixels down. It is drawn 1 pixel inside its square, and the title moves 16 + 6 =
            // 22 pixels right.
            const int lineHeight = std::max(kSymbolSize, titleMetrics.height());
            const QRectF symbolRect(left, contentTop + (lineHeight - kSymbolSize) / 2.0,
                                    kSymbolSize, kSymbolSize);
            platform::paintSymbol(painter, symbolRect.adjusted(1, 1, -1, -1), symbol, foreground);
            left += kSymbolSize + kSymbolGap;
        }

        // Clamped at 0 so a very narrow row elides its text away instead of passing a negative
        // width.
        const int textWidth = std::max(0, right - left);
        painter->setFont(option.font);
        painter->setPen(foreground);
        // A lone title line takes the symbol's height so both are centred alike; under a subtitle
        // it keeps just its font's height, matching sizeHint.
        const int titleHeight = subtitle.isValid() ? titleMetrics.height()
                                                   : std::max(kSymbolSize, titleMetrics.height());
        // Names and SQL are drawn as plain text on one line, whatever characters they hold.
        painter->drawText(
            QRect(left, contentTop, textWidth, titleHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
            titleMetrics.elidedText(platform::singleLine(index.data(Qt::DisplayRole).toString()),
                                    Qt::ElideRight, textWidth));

        // The subtitle goes title height plus 1 pixel below the content top, in the caption font,
        // monospaced when the model asks, and in the secondary colour.
        if (subtitle.isValid()) {
            const QFont small =
                subtitleFont(index.data(SidebarListModel::MonospacedSubtitleRole).toBool());
            const QFontMetrics smallMetrics(small);
            painter->setFont(small);
            painter->setPen(platform::color(platform::SystemColor::SecondaryLabel, pal));
            painter->drawText(
                QRect(left, contentTop + titleMetrics.height() + kLineGap, textWidth,
                      smallMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                smallMetrics.elidedText(platform::singleLine(subtitle.toString()), Qt::ElideRight,
                                        textWidth));
        }
        painter->restore();
    }
};

// Two row lists have the same shape when they are equally long and each position holds the same
// kind and id; titles, symbols and other looks may differ.
bool sameShape(const QList<SidebarRow>& a, const QList<SidebarRow>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).kind != b.at(i).kind || a.at(i).id != b.at(i).id)
            return false;
    }
    return true;
}

}  // namespace

// ---- Model

void SidebarListModel::setRows(QList<SidebarRow> rows) {
    // Rows keeping their kinds and ids in order let the view keep its current row and scroll
    // position, so only their contents are announced.
    if (sameShape(rows_, rows)) {
        // Identical rows emit nothing, sparing the view a repaint.
        if (rows_ == rows)
            return;
        rows_ = std::move(rows);
        // dataChanged spans every row, from index 0 to size - 1, because any of them may have
        // changed look.
        if (!rows_.isEmpty())
            Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        return;
    }
    // Any change in count, order, kind or id resets the model, and views drop their current index.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SidebarListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const {
    // Rows past the end, or an invalid index, read as an empty QVariant.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const SidebarRow& row = rows_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.title;
        case MonospacedSubtitleRole:
            return row.monospacedSubtitle;
        case SymbolRole:
            return row.symbol;
        case SubtitleRole:
            // A missing subtitle is returned as an invalid QVariant, which is how sizeHint and
            // paint tell a one-line item from a two-line one.
            return row.subtitle ? QVariant(*row.subtitle) : QVariant();
        case AccentRole:
            return row.accent;
        case KindRole:
            return static_cast<int>(row.kind);
        case IdRole:
            return row.id;
        case ClickableRole:
            // Headers are never clickable, whatever their clickable field holds.
            return row.kind == SidebarRow::Kind::Item && row.clickable;
        default:
            return {};
    }
}

// Items are enabled but not selectable, matching the view's NoSelection mode.
Qt::ItemFlags SidebarListModel::flags(const QModelIndex& index) const {
    // Section headers are not items: neither the mouse nor the keyboard lands on them.
    if (!index.isValid() || index.row() >= rows_.size() ||
        rows_.at(index.row()).kind == SidebarRow::Kind::SectionHeader)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

// ---- View

SidebarListView::SidebarListView(QWidget* parent)
    : QListView(parent), model_(new SidebarListModel(this)) {
    // The model is a child of the view and is destroyed with it; the view never swaps it.
    setModel(model_);
    setItemDelegate(new SidebarDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking makes the view deliver hover state without a pressed button, which the hover
    // highlight needs.
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows differ in height, headers against one-line and two-line items, so each must be
    // measured; per-pixel scrolling suits those uneven heights.
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    // With a transparent base and no background fill, whatever lies behind the list shows between
    // rows.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    // Clicks on headers or non-clickable items produce no signal.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.data(SidebarListModel::ClickableRole).toBool())
            Q_EMIT rowClicked(index.row());
    });
}

QRect SidebarListView::rowRect(int row) const {
    // Viewport coordinates; an out-of-range row gives an empty rectangle.
    return visualRect(model_->index(row));
}

int SidebarListView::currentRow() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

// True only for an in-range row of kind Item, so -1 from currentRow reads as false.
bool SidebarListView::isItemRow(int row) const {
    return row >= 0 && row < model_->rowCount() &&
           model_->rows().at(row).kind == SidebarRow::Kind::Item;
}

// Walks from row in steps of step until it finds an item, returning -1 on leaving the list. With
// rows header, item, item, itemRowFrom(0, 1) returns 1.
int SidebarListView::itemRowFrom(int row, int step) const {
    for (; row >= 0 && row < model_->rowCount(); row += step) {
        if (isItemRow(row))
            return row;
    }
    return -1;
}

void SidebarListView::contextMenuEvent(QContextMenuEvent* event) {
    // Any reason other than Mouse, such as the menu key, is served for the current row instead of
    // the pointer's position.
    if (event->reason() != QContextMenuEvent::Mouse) {
        // The menu key: the menu of the keyboard's row.
        if (!isItemRow(currentRow())) {
            // Ignored events pass on to the parent widget.
            event->ignore();
            return;
        }
        requestContextMenu(currentRow());
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    // A right click on a header or on empty space below the rows is passed on unhandled.
    if (!index.isValid() || !isItemRow(index.row())) {
        event->ignore();
        return;
    }
    Q_EMIT rowContextMenuRequested(index.row(), event->globalPos());
    event->accept();
}

void SidebarListView::requestContextMenu(int row) {
    // Scrolling first makes rowRect return the row's visible position, so the menu appears beside
    // the row.
    scrollTo(model_->index(row));
    const QRect rect = rowRect(row);
    // The menu is anchored at the row's bottom edge, at the x where its content starts: row left +
    // 8 + 8.
    Q_EMIT rowContextMenuRequested(
        row, viewport()->mapToGlobal(QPoint(rect.left() + kInset + kPadding, rect.bottom())));
}

void SidebarListView::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Any modifier other than the keypad flag, for example Ctrl+Return, leaves the key to
            // QListView.
            if (event->modifiers() & ~Qt::KeypadModifier)
                break;
            // Only a clickable item emits; others still consume the key.
            if (isItemRow(row) && model_->rows().at(row).clickable)
                Q_EMIT rowClicked(row);
            event->accept();
            return;
        case Qt::Key_F10:
            // Shift+F10, the other keyboard way to a context menu on this desktop.
            if (event->modifiers() != Qt::ShiftModifier)
                break;
            // The key is accepted even on a non-item row, so Shift+F10 does not reach the base
            // class.
            if (isItemRow(row))
                requestContextMenu(row);
            event->accept();
            return;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

void SidebarListView::focusInEvent(QFocusEvent* event) {
    // Arriving by the keyboard puts the keyboard's row on the first item, so the highlight
    // shows where Return would act.
    if (event->reason() != Qt::MouseFocusReason && !isItemRow(currentRow())) {
        // Finds the first item and makes it current without changing a selection; with no items
        // the current row stays as it is.
        const int first = itemRowFrom(0, 1);
        if (first >= 0)
            selectionModel()->setCurrentIndex(model_->index(first), QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
}

// Replaces the base class's cursor moves so that arrows, Home, End and paging land only on item
// rows.
QModelIndex SidebarListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int count = model_->rowCount();
    if (count == 0)
        return {};
    const int row = currentRow();
    int target = -1;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            // With no current row the first item becomes current; otherwise the nearest item
            // above. With header 0, item 1, header 2, item 3, Up from 3 checks 2 and lands on 1.
            target = row < 0 ? itemRowFrom(0, 1) : itemRowFrom(row - 1, -1);
            if (target < 0)
                target = row;  // the first item stays where it is
            break;
        case MoveDown:
        case MoveNext:
            target = row < 0 ? itemRowFrom(0, 1) : itemRowFrom(row + 1, 1);
            if (target < 0)
                target = row;
            break;
        case MoveHome:
            target = itemRowFrom(0, 1);
            break;
        case MoveEnd:
            // Searches backwards from the last row, so trailing headers are skipped.
            target = itemRowFrom(count - 1, -1);
            break;
        default: {
            // Page moves: where the list would go, then the nearest item from there.
            const QModelIndex moved = QListView::moveCursor(action, modifiers);
            // When the base class gives no row, the search starts from the current row.
            const int from = moved.isValid() ? moved.row() : row;
            const int step = action == MovePageUp ? -1 : 1;
            target = itemRowFrom(from, step);
            // Page Up searches upward first, other actions downward; failing that, the other way,
            // so a header at the list's edge still yields the nearest item.
            if (target < 0)
                target = itemRowFrom(from, -step);
            break;
        }
    }
    // No item found, for example when the search starts from -1, gives an invalid index.
    return target >= 0 ? model_->index(target) : QModelIndex();
}

}  // namespace tarnwick
