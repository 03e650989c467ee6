#pragma once

// Names that a screen could mistake for something other than text: markup, mnemonic
// ampersands, a line feed, a right-to-left mark, and a very long name. Every screen that shows
// a name from the user, the database or the service must show each of these as it is.

#include <QString>
#include <QStringList>

namespace tarnwick::testing {

inline QStringList hostileNames() {
    return {
        QStringLiteral("<b>x</b>"),   QStringLiteral("R&D"),
        QStringLiteral("&&"),         QStringLiteral("line\nfeed"),
        QStringLiteral("\u200Fmark"), QString(10000, QLatin1Char('W')),
    };
}

}  // namespace tarnwick::testing
