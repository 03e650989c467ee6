#pragma once

#include <QList>
#include <QUuid>

#include "core/CellValue.h"

namespace tarnwick {

// One fetched row. It may hold fewer or more cells than the result has columns.
struct QueryRow {
    QUuid id;
    QList<CellValue> cells;
};

// A fresh random (version 4) identity for a fetched row or column. These ids only tell rows
// and columns apart inside this process and are never stored, so they come from a fast
// generator seeded once per thread from the system's random source, not from the system
// source on every call (a page of a thousand rows would otherwise pay for a thousand reads).
QUuid newResultId();

}  // namespace tarnwick

Q_DECLARE_TYPEINFO(tarnwick::QueryRow, Q_RELOCATABLE_TYPE);
