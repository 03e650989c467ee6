/*
 * Paints the key column's cells: the standard item background, then a yellow key symbol centred in
 * the cell, only where the index's Qt::UserRole holds true.
 */
#include "ui/KeyMarkDelegate.h"

#include <QPainter>

#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"

namespace tarnwick {

void KeyMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    // Clearing the text and icon and passing an invalid index makes the base class paint only the
    // background and selection, never the cell's own text or decoration.
    QStyledItemDelegate::paint(painter, background, QModelIndex());
    if (!index.data(Qt::UserRole).toBool())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF symbol(option.rect.center().x() - kSymbolSize / 2.0 + 0.5,
                        option.rect.center().y() - kSymbolSize / 2.0 + 0.5, kSymbolSize,
                        kSymbolSize);
    platform::paintSymbol(painter, symbol, QStringLiteral("key.fill"),
                          platform::color(platform::SystemColor::Yellow, option.palette));
    painter->restore();
}

}  // namespace tarnwick
