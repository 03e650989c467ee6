#pragma once

#include <QPainterPath>
#include <QString>

namespace tarnwick::platform {

// The drawn form of a symbol on a 16 × 16 design grid, as one filled path built from unions
// and cut-outs (so translucent colours paint evenly); a neutral rounded square for a name
// without a drawing of its own.
QPainterPath drawnSymbolPath(const QString& symbol);

}  // namespace tarnwick::platform
