/*
 * A list view for sidebar rows that owns its model, paints through SidebarDelegate and handles
 * clicks, keys, focus and context menus. Only item rows can become current or open a menu:
 * moveCursor, focusInEvent and the key and menu handlers all skip section headers through
 * isItemRow and itemRowFrom. Actions leave as the rowClicked and rowContextMenuRequested signals.
 */
#include "ui/SidebarListView.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>

#include "ui/SidebarDelegate.h"

namespace tarnwick {

SidebarListView::SidebarListView(QWidget* parent)
    : QListView(parent), model_(new SidebarListModel(this)) {
    setModel(model_);
    setItemDelegate(new SidebarDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Needed so the delegate receives hover state while no button is pressed.
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    // Together with the transparent Base colour below, the list paints no background of its own.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    // Only valid, clickable rows emit rowClicked.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.data(SidebarListModel::ClickableRole).toBool())
            Q_EMIT rowClicked(index.row());
    });
}

QRect SidebarListView::rowRect(int row) const {
    return visualRect(model_->index(row));
}

int SidebarListView::currentRow() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

bool SidebarListView::isItemRow(int row) const {
    return row >= 0 && row < model_->rowCount() &&
           model_->rows().at(row).kind == SidebarRow::Kind::Item;
}

// Steps from row by step until it reaches an item, or returns -1 on leaving the list; with header,
// item, item, itemRowFrom(0, 1) gives 1.
int SidebarListView::itemRowFrom(int row, int step) const {
    for (; row >= 0 && row < model_->rowCount(); row += step) {
        if (isItemRow(row))
            return row;
    }
    return -1;
}

void SidebarListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Mouse) {
        // The menu key: the menu of the keyboard's row.
        if (!isItemRow(currentRow())) {
            event->ignore();
            return;
        }
        requestContextMenu(currentRow());
        event->accept();
        return;
    }
    // A mouse request opens at the pointer, for item rows only; headers and empty space pass the
    // event to the parent.
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !isItemRow(index.row())) {
        event->ignore();
        return;
    }
    Q_EMIT rowContextMenuRequested(index.row(), event->globalPos());
    event->accept();
}

void SidebarListView::requestContextMenu(int row) {
    // Scroll before measuring, so the menu anchor uses the row's visible position.
    scrollTo(model_->index(row));
    const QRect rect = rowRect(row);
    // The anchor is the row's bottom edge at the content's left, row left + 8 + 8, with the
    // delegate's own constants.
    Q_EMIT rowContextMenuRequested(
        row,
        viewport()->mapToGlobal(QPoint(
            rect.left() + SidebarDelegate::kInset + SidebarDelegate::kPadding, rect.bottom())));
}

void SidebarListView::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Any modifier except the keypad flag leaves the key to QListView.
            if (event->modifiers() & ~Qt::KeypadModifier)
                break;
            if (isItemRow(row) && model_->rows().at(row).clickable)
                Q_EMIT rowClicked(row);
            // Accepted even for a non-clickable row, so the key goes no further.
            event->accept();
            return;
        case Qt::Key_F10:
            // Shift+F10, the other keyboard way to a context menu on this desktop.
            if (event->modifiers() != Qt::ShiftModifier)
                break;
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
        // With no items in the list, the current row is left unset.
        const int first = itemRowFrom(0, 1);
        if (first >= 0)
            selectionModel()->setCurrentIndex(model_->index(first), QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
}

QModelIndex SidebarListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int count = model_->rowCount();
    if (count == 0)
        return {};
    const int row = currentRow();
    int target = -1;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            // Up from an item with only headers above finds nothing, so the current row stays.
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
            target = itemRowFrom(count - 1, -1);
            break;
        default: {
            // Page moves: where the list would go, then the nearest item from there.
            const QModelIndex moved = QListView::moveCursor(action, modifiers);
            // When the base class gives no row, the search starts from the current one; Page Up
            // looks upward first, other actions downward, then the reverse.
            const int from = moved.isValid() ? moved.row() : row;
            const int step = action == MovePageUp ? -1 : 1;
            target = itemRowFrom(from, step);
            if (target < 0)
                target = itemRowFrom(from, -step);
            break;
        }
    }
    return target >= 0 ? model_->index(target) : QModelIndex();
}

}  // namespace tarnwick
