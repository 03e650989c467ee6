/*
 * Maps the colour tags to and from their raw text. fromRawValue finds a tag by searching the list
 * of all tags and comparing each one's rawValue, and displayColor turns any unmatched text into
 * gray.
 */
#include "core/ConnectionColor.h"

namespace tarnwick::connection_color {

QString rawValue(ConnectionColor c) {
    switch (c) {
        case ConnectionColor::gray:
            return QStringLiteral("gray");
        case ConnectionColor::red:
            return QStringLiteral("red");
        case ConnectionColor::orange:
            return QStringLiteral("orange");
        case ConnectionColor::yellow:
            return QStringLiteral("yellow");
        case ConnectionColor::green:
            return QStringLiteral("green");
        case ConnectionColor::teal:
            return QStringLiteral("teal");
        case ConnectionColor::blue:
            return QStringLiteral("blue");
        case ConnectionColor::pink:
            return QStringLiteral("pink");
        case ConnectionColor::purple:
            return QStringLiteral("purple");
    }
    // Reached only for a value outside the enum, which then also reads as gray.
    return QStringLiteral("gray");
}

std::optional<ConnectionColor> fromRawValue(const QString& text) {
    // Linear search over the nine tags; only exact, case-sensitive matches count.
    for (ConnectionColor c : all) {
        if (rawValue(c) == text)
            return c;
    }
    return std::nullopt;
}

ConnectionColor displayColor(const QString& colorName) {
    return fromRawValue(colorName).value_or(ConnectionColor::gray);
}

}  // namespace tarnwick::connection_color
