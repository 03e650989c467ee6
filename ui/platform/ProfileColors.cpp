/*
 * Maps each connection colour tag to the system colour of the same name and resolves it against a
 * palette; a stored colour name is first turned into a tag by connection_color::displayColor, so
 * unknown names fall back the way that function decides.
 */
#include "ui/platform/ProfileColors.h"

#include "ui/platform/SystemColors.h"

namespace tarnwick::platform {

namespace {

SystemColor systemColorOf(ConnectionColor tag) {
    switch (tag) {
        case ConnectionColor::gray:
            return SystemColor::Gray;
        case ConnectionColor::red:
            return SystemColor::Red;
        case ConnectionColor::orange:
            return SystemColor::Orange;
        case ConnectionColor::yellow:
            return SystemColor::Yellow;
        case ConnectionColor::green:
            return SystemColor::Green;
        case ConnectionColor::teal:
            return SystemColor::Teal;
        case ConnectionColor::blue:
            return SystemColor::Blue;
        case ConnectionColor::pink:
            return SystemColor::Pink;
        case ConnectionColor::purple:
            return SystemColor::Purple;
    }
    // A tag value that none of the cases lists also gets gray.
    return SystemColor::Gray;
}

}  // namespace

QColor profileColor(ConnectionColor tag, const QPalette& palette) {
    return color(systemColorOf(tag), palette);
}

QColor profileDisplayColor(const QString& colorName, const QPalette& palette) {
    return profileColor(connection_color::displayColor(colorName), palette);
}

}  // namespace tarnwick::platform
