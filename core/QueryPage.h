#pragma once

#include <QtGlobal>

#include "core/QueryResult.h"

namespace tarnwick {

// What one execution returns to the screen.
struct QueryPage {
    QueryResult result;
    qint64 page = 0;  // counted from 0
    qint64 pageSize = 0;
    bool hasMore = false;      // only ever true for a paginated page
    bool isPaginated = false;  // sent inside the paging wrapper
    qint64 numberOfRecordsUpdated = 0;
};

}  // namespace tarnwick
