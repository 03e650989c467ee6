/*
 * Builds the information_schema statements for tables and views, routines, one table's columns and
 * its primary key, and reads their rows into DBTable, DBFunction and DBColumn records. The readers
 * pick cells by position, so each one depends on the SELECT list order of its statement, and
 * changing one means changing the other. makeDBColumn needs the name set from primaryKeyNames, so
 * the key rows must be read before any column is built.
 */
#include "core/SchemaQueries.h"

#include "core/DecimalInteger.h"

namespace tarnwick {

namespace {

// Doubles each single quote so the text can sit inside a quoted SQL literal, turning O'Brien into
// O''Brien. The caller adds the surrounding quotes, and nothing else in the text is changed.
QString quoteLiteralBody(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

}  // namespace

QString tablesStatement() {
    return QStringLiteral(
        "SELECT table_schema, table_name, table_type\n"
        "FROM information_schema.tables\n"
        "WHERE table_schema NOT IN ('pg_catalog', 'information_schema')\n"
        "ORDER BY table_schema, table_name");
}

QString functionsStatement() {
    return QStringLiteral(
        "SELECT routine_schema, routine_name, data_type\n"
        "FROM information_schema.routines\n"
        "WHERE routine_schema NOT IN ('pg_catalog', 'information_schema')\n"
        "ORDER BY routine_schema, routine_name");
}

// makeDBColumn reads this SELECT list by index in this order: name, type, nullability, default and
// ordinal. For the table it's, the filter becomes table_name = 'it''s'.
QString columnsStatement(const QString& schema, const QString& table) {
    return QStringLiteral(
               "SELECT column_name, data_type, is_nullable, column_default, ordinal_position\n"
               "FROM information_schema.columns\n"
               "WHERE table_schema = '") +
           quoteLiteralBody(schema) + QStringLiteral("' AND table_name = '") +
           quoteLiteralBody(table) + QStringLiteral("'\nORDER BY ordinal_position");
}

// Gives one row per primary-key column, with the name in the first cell, which is the shape
// primaryKeyNames reads. A table without a primary key yields no rows, so none of its columns is
// marked.
QString primaryKeyStatement(const QString& schema, const QString& table) {
    return QStringLiteral(
               "SELECT kcu.column_name\n"
               "FROM information_schema.table_constraints tc\n"
               "JOIN information_schema.key_column_usage kcu\n"
               "  ON tc.constraint_name = kcu.constraint_name\n"
               " AND tc.table_schema = kcu.table_schema\n"
               "WHERE tc.constraint_type = 'PRIMARY KEY'\n"
               "  AND tc.table_schema = '") +
           quoteLiteralBody(schema) + QStringLiteral("' AND tc.table_name = '") +
           quoteLiteralBody(table) + QLatin1Char('\'');
}

QList<DBTable> makeDBTables(const QList<QList<CellValue>>& rows) {
    QList<DBTable> tables;
    tables.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.size() < 3)
            continue;
        tables.append(DBTable{row[0].textValue().value_or(QString()),
                              row[1].textValue().value_or(QString()),
                              row[2].textValue().value_or(QString())});
    }
    return tables;
}

QList<DBFunction> makeDBFunctions(const QList<QList<CellValue>>& rows) {
    QList<DBFunction> functions;
    functions.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.size() < 2)
            continue;
        functions.append(DBFunction{row[0].textValue().value_or(QString()),
                                    row[1].textValue().value_or(QString()),
                                    row.size() >= 3 ? row[2].textValue() : std::nullopt});
    }
    return functions;
}

QSet<QString> primaryKeyNames(const QList<QList<CellValue>>& rows) {
    QSet<QString> names;
    for (const auto& row : rows) {
        if (row.isEmpty())
            continue;
        if (auto text = row[0].textValue())
            names.insert(*text);
    }
    return names;
}

qint64 readOrdinal(const CellValue& cell) {
    return parseDecimalInteger(cell.displayText()).value_or(0);
}

std::optional<DBColumn> makeDBColumn(const QList<CellValue>& row, const QSet<QString>& keyNames) {
    if (row.size() < 5)
        return std::nullopt;
    DBColumn column;
    column.name = row[0].textValue().value_or(QString());
    column.dataType = row[1].textValue().value_or(QString());
    // Absent text counts as YES and case is ignored, so only a text such as NO makes the column
    // not nullable.
    column.isNullable =
        row[2].textValue().value_or(QStringLiteral("YES")).toUpper() == QLatin1String("YES");
    column.defaultValue = row[3].textValue();
    column.ordinal = readOrdinal(row[4]);
    column.isPrimaryKey = keyNames.contains(column.name);
    return column;
}

}  // namespace tarnwick
