#pragma once

#include <QDateTime>

namespace tarnwick {

// A point in time as seconds since 2001-01-01 00:00:00 UTC (the stored files' form).
using Instant = double;

Instant instantNow();
Instant instantFromDateTime(const QDateTime& dt);
QDateTime dateTimeFromInstant(Instant t);

}  // namespace tarnwick
