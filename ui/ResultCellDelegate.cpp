/*
 * Paints each results-grid cell as one line of plain text, adding a tail ellipsis only when the
 * text is wider than the inset cell. A cached TextWidthMeter, rebuilt only when the option's font
 * changes, decides whether the text fits. Size hints come from the text's width plus insets at a
 * fixed row height, and tool tips go through CopyableTableView's HTML builder.
 */
#include "ui/ResultCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QtMath>

#include "ui/CopyableTableView.h"
#include "ui/ResultsTableModel.h"
#include "ui/platform/SystemColors.h"

namespace tarnwick {

void ResultCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws the background and selection first, so empty cells still show as selected.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const bool secondary = index.data(ResultsTableModel::SecondaryTextRole).toBool();
    QPalette::ColorGroup group = QPalette::Normal;
    // A disabled state takes precedence over an inactive one when choosing the palette group.
    if (!(option.state & QStyle::State_Enabled))
        group = QPalette::Disabled;
    else if (!(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    QColor fg = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    if (secondary)
        fg = platform::labelShade(platform::SystemColor::SecondaryLabel, fg);

    const QRect box =
        option.rect.adjusted(CopyableTableView::kCellInset, 0, -CopyableTableView::kCellInset, 0);
    // Only a text wider than its cell is cut with an ellipsis. Most texts fit, and the meter
    // tells so without laying the text out a second time.
    if (!meter_ || meterFont_ != option.font) {
        meter_.emplace(option.font);
        meterFont_ = option.font;
    }
    const QString shown = meter_->width(text) <= box.width()
                              ? text
                              : option.fontMetrics.elidedText(text, Qt::ElideRight, box.width());
    painter->save();
    painter->setFont(option.font);
    painter->setPen(fg);
    painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

QSize ResultCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    // The fractional advance is rounded up, so a width of 37.2 becomes 38 before the insets on
    // both sides are added.
    const int width = qCeil(option.fontMetrics.horizontalAdvance(text));
    return {width + 2 * CopyableTableView::kCellInset, CopyableTableView::kRowHeight};
}

bool ResultCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QVariant tip = index.data(Qt::ToolTipRole);
    // A missing or empty tip hides any tip already shown and returns true, so the base class shows
    // none.
    if (!tip.isValid() || tip.toString().isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(),
                       CopyableTableView::toolTipHtml(tip.toString(), QToolTip::font()), view,
                       view->visualRect(index));
    return true;
}

}  // namespace tarnwick
