#pragma once

#include <QFont>
#include <QStyledItemDelegate>
#include <optional>

#include "ui/TextWidthMeter.h"

namespace tarnwick {

// Draws one cell of the results grid: its text on one line, inset 4 on both sides, cut at the
// tail, in the label colour (the secondary label colour for a null or a missing cell). Its tool
// tip shows the cell's text literally: a value that looks like markup stays text.
class ResultCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    mutable std::optional<TextWidthMeter> meter_;
    mutable QFont meterFont_;
};

}  // namespace tarnwick
