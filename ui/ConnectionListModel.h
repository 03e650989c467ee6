#pragma once

#include <QAbstractListModel>
#include <QList>

#include "core/ConnectionConfig.h"

namespace tarnwick {

// The connection screen's profile list: a snapshot of AppStore::connections, replaced as a
// whole whenever the store's list changes. One row per profile, in the store's order; rows are
// selectable, never editable.
class ConnectionListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Roles besides Qt::DisplayRole and Qt::AccessibleTextRole (both the name).
    enum Role {
        ProfileIDRole = Qt::UserRole + 1,  // QUuid
        SubtitleRole,                      // "database · region"
        DotColorRole,                      // QColor of the colour dot
    };

    using QAbstractListModel::QAbstractListModel;

    void setProfiles(QList<ConnectionConfig> profiles);
    const QList<ConnectionConfig>& profiles() const { return profiles_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<ConnectionConfig> profiles_;
};

}  // namespace tarnwick
