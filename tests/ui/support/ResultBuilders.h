// Small builders for results and pages used by the ui tests.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <ostream>

#include "core/QueryPage.h"
#include "core/Uuid.h"

// Test failures print texts readably.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tarnwick::testing {

inline CellValue S(const QString& text) {
    return CellValue::string(text);
}
inline CellValue I(qint64 v) {
    return CellValue::integer(v);
}
inline CellValue N() {
    return CellValue::null();
}

// Every call makes a new column id, so two columns with the same name are still distinct columns;
// the type name is always text.
inline QueryColumn column(const QString& name) {
    return QueryColumn{newUuid(), name, QStringLiteral("text")};
}

// Each row gets a fresh id as well, so identical cell lists still make distinct rows.
inline QueryRow row(QList<CellValue> cells) {
    return QueryRow{newUuid(), std::move(cells)};
}

// Rows are taken as given: their cell counts are not checked against the number of columns.
inline QueryResult result(const QStringList& names, std::initializer_list<QList<CellValue>> rows) {
    QueryResult r;
    for (const QString& n : names)
        r.columns.append(column(n));
    for (const QList<CellValue>& cells : rows)
        r.rows.append(row(cells));
    return r;
}

// `rowCount` rows whose cells read "r<row>c<column>".
inline QueryResult numberedResult(const QStringList& names, int rowCount) {
    QueryResult r;
    for (const QString& n : names)
        r.columns.append(column(n));
    // For columns {a, b} and rowCount 2 the cells read r0c0, r0c1 and then r1c0, r1c1; a rowCount
    // of zero or less gives columns and no rows.
    for (int i = 0; i < rowCount; ++i) {
        QList<CellValue> cells;
        for (int c = 0; c < names.size(); ++c)
            cells.append(S(QStringLiteral("r%1c%2").arg(i).arg(c)));
        r.rows.append(row(cells));
    }
    return r;
}

// Always a paginated page of size 200; `number` only sets which page it claims to be, 0 by
// default.
inline QueryPage page(QueryResult r, qint64 number = 0) {
    QueryPage p;
    p.result = std::move(r);
    p.page = number;
    p.pageSize = 200;
    p.isPaginated = true;
    return p;
}

}  // namespace tarnwick::testing
