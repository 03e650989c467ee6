#pragma once

#include <QStyledItemDelegate>

namespace tarnwick {

// The key column of a table's structure: the yellow key, centred, fully drawn for a primary-key
// column (the index's Qt::UserRole is true) and left out, its place kept, for the others.
class KeyMarkDelegate : public QStyledItemDelegate {
public:
    static constexpr int kSymbolSize = 13;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace tarnwick
