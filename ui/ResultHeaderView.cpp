/*
 * Draws the normal header, then has the style draw one extra section from the end of the last
 * visual column to the viewport's right edge, so the header bar spans the whole grid.
 */
#include "ui/ResultHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace tarnwick {

void ResultHeaderView::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    // The last visual column's right edge; with no columns it is 0 and the filler covers the whole
    // width.
    const int end = count() > 0 ? sectionViewportPosition(logicalIndex(count() - 1)) +
                                      sectionSize(logicalIndex(count() - 1))
                                : 0;
    if (end >= viewport()->width())
        return;
    QPainter painter(viewport());
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = QRect(end, 0, viewport()->width() - end, viewport()->height());
    opt.section = count();
    opt.position = QStyleOptionHeader::End;
    opt.state |= QStyle::State_Enabled;
    if (isEnabled())
        opt.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, &painter, this);
}

}  // namespace tarnwick
