#pragma once

#include <QList>

#include "core/QueryColumn.h"
#include "core/QueryRow.h"

namespace tarnwick {

// One fetched result set. No columns: the statement returned no result set.
struct QueryResult {
    QList<QueryColumn> columns;
    QList<QueryRow> rows;
};

}  // namespace tarnwick
