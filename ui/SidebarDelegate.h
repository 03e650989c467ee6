#pragma once

#include <QStyledItemDelegate>

namespace tarnwick {

// Draws the rows of a sidebar list (SidebarListModel's roles): a section header in a small
// semibold secondary title, or an item with its symbol 16 wide, 6 from a one-line title, and an
// optional second line in the caption font and the secondary colour. An item shows a soft
// highlight under the pointer (when it is clickable) and, while the list has the focus, the
// keyboard's row as a faint accent fill in an accent ring. Every text is drawn as plain text
// on one line, cut at the tail.
class SidebarDelegate : public QStyledItemDelegate {
public:
    static constexpr int kInset = 8;    // list edge to a row's hover highlight
    static constexpr int kPadding = 8;  // highlight edge to the content

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Each draws inside `row`, the row's rectangle inset from the list's edges.
    void paintSectionHeader(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index, const QRect& row) const;
    void paintHighlight(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index, const QRect& row) const;
    void paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& row) const;
};

}  // namespace tarnwick
