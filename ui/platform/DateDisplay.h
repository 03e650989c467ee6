#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tarnwick::platform {

// A point in time as the desktop shows a date with an abbreviated month and a time with
// seconds, in `locale` and the local time zone: "Jan 5, 2024, 3:04:05 PM" in US English,
// "5. Jan. 2024, 15:04:05" in German. Built from the locale's long formats without the weekday
// and the time zone, with the month name abbreviated.
QString abbreviatedDateStandardTime(const QDateTime& moment, const QLocale& locale = QLocale());

}  // namespace tarnwick::platform
