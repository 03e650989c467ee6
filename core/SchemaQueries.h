#pragma once

// The statements that read a database's schema (tables and views, routines, the columns of a
// table and its primary key) and the readers that turn their rows into schema records.

#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "core/CellValue.h"
#include "core/DBColumn.h"
#include "core/DBFunction.h"
#include "core/DBTable.h"

namespace tarnwick {

QString tablesStatement();
QString functionsStatement();
// `schema` and `table` are put inside single quotes with every "'" doubled.
QString columnsStatement(const QString& schema, const QString& table);
QString primaryKeyStatement(const QString& schema, const QString& table);

// Rows with fewer than 3 cells are skipped; a NULL becomes the empty text.
QList<DBTable> makeDBTables(const QList<QList<CellValue>>& rows);
// Rows with fewer than 2 cells are skipped; returnType is absent for a NULL or a row of two.
QList<DBFunction> makeDBFunctions(const QList<QList<CellValue>>& rows);
// The rows of the primary-key statement: the first cell of every row, skipping empty rows and
// NULLs.
QSet<QString> primaryKeyNames(const QList<QList<CellValue>>& rows);
// One row of the columns statement, or nothing for a row with fewer than 5 cells.
std::optional<DBColumn> makeDBColumn(const QList<CellValue>& row, const QSet<QString>& keyNames);
// The cell's display text read as [+-]digits within 64 bits; anything else gives 0.
qint64 readOrdinal(const CellValue& cell);

}  // namespace tarnwick
