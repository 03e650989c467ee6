/*
 * Holds the rows of a sidebar list and serves them to views through Qt display, accessibility and
 * custom roles. setRows compares the new rows with the old ones by kind and id to choose between a
 * change signal for every row and a full model reset. flags makes section headers inert, and data
 * reports a row clickable only when it is an item.
 */
#include "ui/SidebarListModel.h"

#include <utility>

namespace tarnwick {

namespace {

// Shape compares only each position's kind and id, not looks such as titles or symbols.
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

void SidebarListModel::setRows(QList<SidebarRow> rows) {
    // Rows of the same shape keep the view's current row and scroll; unchanged rows emit nothing.
    if (sameShape(rows_, rows)) {
        if (rows_ == rows)
            return;
        rows_ = std::move(rows);
        if (!rows_.isEmpty())
            Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        return;
    }
    // A differing shape needs a reset, which clears views' current index and positions.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SidebarListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const {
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
            // An absent subtitle returns an invalid QVariant, which callers test with isValid.
            return row.subtitle ? QVariant(*row.subtitle) : QVariant();
        case AccentRole:
            return row.accent;
        case KindRole:
            return static_cast<int>(row.kind);
        case IdRole:
            return row.id;
        case ClickableRole:
            // A header reads as not clickable even when its clickable field is set.
            return row.kind == SidebarRow::Kind::Item && row.clickable;
        default:
            return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex& index) const {
    // Section headers are not items: neither the mouse nor the keyboard lands on them.
    if (!index.isValid() || index.row() >= rows_.size() ||
        rows_.at(index.row()).kind == SidebarRow::Kind::SectionHeader)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

}  // namespace tarnwick
