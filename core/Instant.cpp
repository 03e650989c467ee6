/*
 * Converts between QDateTime and seconds since the reference instant, going through whole
 * milliseconds.
 */
#include "core/Instant.h"

namespace tarnwick {

namespace {
// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceMs = 978307200000LL;
}  // namespace

Instant instantNow() {
    return instantFromDateTime(QDateTime::currentDateTimeUtc());
}

Instant instantFromDateTime(const QDateTime& dt) {
    return static_cast<double>(dt.toMSecsSinceEpoch() - kReferenceMs) / 1000.0;
}

QDateTime dateTimeFromInstant(Instant t) {
    // The cast drops fractions below a millisecond, toward zero: t = 0.0015 gives 1 ms.
    return QDateTime::fromMSecsSinceEpoch(kReferenceMs + static_cast<qint64>(t * 1000.0), Qt::UTC);
}

}  // namespace tarnwick
