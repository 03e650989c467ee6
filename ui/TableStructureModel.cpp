/*
 * Presents a list of table columns as a flat, read-only table model, one row per column in the
 * order given. Each cell answers only the roles its column needs: a primary-key flag and tooltip
 * for Key, display text for the other columns, a medium-weight font for Name and the secondary
 * label colour for Type and Default. setColumns replaces the whole list with a model reset.
 */
#include "ui/TableStructureModel.h"

#include <QFont>
#include <utility>

#include "ui/platform/PlainText.h"
#include "ui/platform/SystemColors.h"

namespace tarnwick {

namespace {

QString emDash() {
    // Shown in the Default column when a column has no default value.
    return QString(QChar(0x2014));
}

}  // namespace

void TableStructureModel::setColumns(QList<DBColumn> columns) {
    // Views drop all rows and re-read them, since the row count and every cell may change.
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

int TableStructureModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

int TableStructureModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TableStructureModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal header's display text is answered.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case Name:
            return QStringLiteral("Column");
        case Type:
            return QStringLiteral("Type");
        case Nullable:
            return QStringLiteral("Nullable");
        case Default:
            return QStringLiteral("Default");
        default:
            // The Key section and any section out of range have an empty title.
            return QString();
    }
}

QVariant TableStructureModel::data(const QModelIndex& index, int role) const {
    // Out-of-range or invalid indexes get an empty variant for every role.
    if (!index.isValid() || index.row() >= columns_.size())
        return {};
    const DBColumn& c = columns_.at(index.row());
    switch (index.column()) {
        case Key:
            // Qt::UserRole carries the primary-key flag as a bool.
            if (role == Qt::UserRole)
                return c.isPrimaryKey;
            if (role == Qt::ToolTipRole)
                return c.isPrimaryKey ? QStringLiteral("Primary key") : QString();
            return {};
        // The database's texts go on one line: a row is one line high.
        case Name:
            if (role == Qt::DisplayRole)
                return platform::singleLine(c.name);
            if (role == Qt::FontRole) {
                // The font is a default QFont with only its weight set.
                QFont f;
                f.setWeight(QFont::Medium);
                return f;
            }
            return {};
        case Type:
            if (role == Qt::DisplayRole)
                return platform::singleLine(c.dataType);
            if (role == Qt::ForegroundRole)
                return platform::color(platform::SystemColor::SecondaryLabel);
            return {};
        case Nullable:
            if (role == Qt::DisplayRole)
                return c.isNullable ? QStringLiteral("YES") : QStringLiteral("NO");
            return {};
        case Default:
            if (role == Qt::DisplayRole)
                return c.defaultValue ? platform::singleLine(*c.defaultValue) : emDash();
            if (role == Qt::ForegroundRole)
                return platform::color(platform::SystemColor::SecondaryLabel);
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags TableStructureModel::flags(const QModelIndex& index) const {
    // Cells are enabled but neither selectable nor editable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace tarnwick
