/*
 * Serves connection profiles to Qt item views. setProfiles swaps the whole list inside a model
 * reset, and data maps each row's profile to its name, id, "database · region" subtitle or dot
 * colour, depending on the role asked for.
 */
#include "ui/ConnectionListModel.h"

#include <QGuiApplication>
#include <utility>

#include "ui/platform/ProfileColors.h"

namespace tarnwick {

void ConnectionListModel::setProfiles(QList<ConnectionConfig> profiles) {
    beginResetModel();
    profiles_ = std::move(profiles);
    endResetModel();
}

int ConnectionListModel::rowCount(const QModelIndex& parent) const {
    // A list model has no child rows, so any valid parent gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(profiles_.size());
}

QVariant ConnectionListModel::data(const QModelIndex& index, int role) const {
    // An index past the list's end gets an empty QVariant, just as an unknown role does.
    if (!index.isValid() || index.row() >= profiles_.size())
        return {};
    const ConnectionConfig& profile = profiles_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return profile.name;
        case ProfileIDRole:
            return profile.id;
        case SubtitleRole:
            return QString(profile.database + QStringLiteral(" · ") + profile.region);
        case DotColorRole:
            return platform::profileDisplayColor(profile.colorName, QGuiApplication::palette());
        default:
            return {};
    }
}

Qt::ItemFlags ConnectionListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace tarnwick
