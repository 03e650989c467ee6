#pragma once

// User texts that a screen must show literally, never as markup or mnemonics: a table of
// hostile names for the tests of every screen that shows a name the user typed.

#include <QLatin1Char>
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
