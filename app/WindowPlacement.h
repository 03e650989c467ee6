#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace tarnwick {

// Where a window of the group goes: the last closed window's size and place at start, fitted to
// the screens present now, and each further window cascaded from the active one, fully on its
// screen. Rectangles are window contents in global coordinates; `available` are the screens'
// available areas (without panels and docks).
class WindowPlacement {
public:
    // How far each new window sits below and right of the active one.
    static constexpr int kCascadeStep = 28;

    // Moves and shrinks `wanted` onto the screen that holds the largest part of it (the nearest
    // screen when none does), keeping at least `minimum`. A window larger than its screen's
    // area is brought down to it, unless that goes below `minimum`; its top-left corner then
    // stays on the area so the title bar can be reached.
    static QRect fitOnScreens(const QRect& wanted, const QList<QRect>& available,
                              const QSize& minimum);

    // A new window next to `from`: one cascade step down and right, back at the top-left of
    // the area when that step would leave it, and fitted on it.
    static QRect cascadeFrom(const QRect& from, const QRect& available, const QSize& minimum);

    // The contents rectangle, window-manager frame and maximised state of the last window
    // closed, kept in the user's settings; none before the first close or when the record is
    // unusable. The frame tells how much room to leave around the contents at the next start,
    // before the new window has a frame of its own.
    struct Saved {
        QRect geometry;
        QMargins frame;
        bool maximized = false;
    };
    static void remember(const Saved& saved);
    static std::optional<Saved> remembered();

    // The window manager's frame around a window's contents.
    static QMargins frameMargins(const QWidget* window);
};

}  // namespace tarnwick
