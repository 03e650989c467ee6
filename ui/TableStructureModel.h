#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "core/DBColumn.h"

namespace tarnwick {

// The rows of a table's structure: one per column of the table, in the order given, with the
// key mark (Qt::UserRole of the Key column: whether it is a primary-key column), the name, the
// type, "YES" / "NO" for nullability and the default (an em dash when there is none). The
// database's texts are shown on one line: a row is one line high.
class TableStructureModel : public QAbstractTableModel {
public:
    enum Column { Key, Name, Type, Nullable, Default, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(QList<DBColumn> columns);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<DBColumn> columns_;
};

}  // namespace tarnwick
