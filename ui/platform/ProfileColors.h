#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "core/ConnectionColor.h"

namespace tarnwick::platform {

// The system colour of the same name as a profile's colour tag (gray → system gray, …,
// purple → system purple), for the given palette.
QColor profileColor(ConnectionColor tag, const QPalette& palette);

// The colour a screen shows for a profile's stored colour text: the tag's system colour, or
// system gray for a text that names no tag (wrong case, empty, anything else).
QColor profileDisplayColor(const QString& colorName, const QPalette& palette);

}  // namespace tarnwick::platform
