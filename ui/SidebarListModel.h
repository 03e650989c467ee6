#pragma once

#include <QAbstractListModel>
#include <QList>

#include "ui/SidebarRow.h"

namespace tarnwick {

// The rows of a sidebar list, read by the sidebar delegate through the roles below.
class SidebarListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SymbolRole = Qt::UserRole + 1,
        SubtitleRole,
        AccentRole,
        KindRole,
        IdRole,
        ClickableRole,
        MonospacedSubtitleRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows. When the rows keep their identities and order only their look is
    // updated, so the view keeps its scroll position.
    void setRows(QList<SidebarRow> rows);
    const QList<SidebarRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<SidebarRow> rows_;
};

}  // namespace tarnwick
