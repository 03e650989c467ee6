#pragma once

#include <QStyledItemDelegate>

namespace tarnwick {

// Draws a row of the connection screen's profile list (ConnectionListModel): a 10-wide colour
// dot, 8 apart from the name (medium weight) over "database · region" (caption, secondary),
// on an inset rounded highlight when selected. Both texts are drawn as plain text on one line,
// elided at the right.
class ConnectionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `idealWidth` is the width a row asks for: the list's own ideal width.
    explicit ConnectionRowDelegate(int idealWidth, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    int idealWidth_;
};

}  // namespace tarnwick
