#pragma once

#include <QList>
#include <QUuid>

#include "CellValue.h"

namespace tarnwick {

// One fetched row. It may hold fewer or more cells than the result has columns.
struct QueryRow {
    QUuid id;
    QList<CellValue> cells;
};

}  // namespace tarnwick
