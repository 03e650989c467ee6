/*
 * Places windows by plain rectangle arithmetic and keeps the last placement in the user's
 * settings. fitOnScreens picks a screen by largest overlap, or by smallest squared gap when
 * nothing overlaps, then shrinks the size to that area without going below the minimum and clamps
 * the corner onto it. cascadeFrom offsets a rectangle and hands it to fitOnScreens as a
 * single-screen list. remember and remembered share the "window/geometry", "window/frame" and
 * "window/maximized" keys. The frame is kept as four integers in the order left, top, right,
 * bottom. frameMargins measures the frame live from a shown widget.
 */
#include "app/WindowPlacement.h"

#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace tarnwick {

namespace {

qint64 overlapArea(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    // The product is taken in 64 bits so that very large rectangles cannot overflow an int.
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// How far a rectangle lies from an area (0 when they touch or overlap).
qint64 distance(const QRect& r, const QRect& area) {
    // QRect::right() is left + width - 1. So a rectangle ending at x 99 and an area starting at x
    // 150 are 51 apart. Callers only compare the results, so the squared sum serves without a
    // square root.
    const qint64 dx = std::max({0, area.left() - r.right(), r.left() - area.right()});
    const qint64 dy = std::max({0, area.top() - r.bottom(), r.top() - area.bottom()});
    return dx * dx + dy * dy;
}

// Keeps [start, start + length) inside [low, low + span), the start winning when it cannot.
int clampStart(int start, int length, int low, int span) {
    // For example, start 1900, length 400 and an area 0..1920 give min(1900, 1520) = 1520. When
    // the length exceeds the span, the upper bound falls below low and the result is low itself.
    return std::max(low, std::min(start, low + span - length));
}

// The user's settings file of the application: $XDG_CONFIG_HOME/Tarnwick/Tarnwick.conf.
constexpr auto kSettingsOwner = QLatin1StringView("Tarnwick");

}  // namespace

QRect WindowPlacement::fitOnScreens(const QRect& wanted, const QList<QRect>& available,
                                    const QSize& minimum) {
    if (available.isEmpty())
        return QRect(wanted.topLeft(), wanted.size().expandedTo(minimum));
    QRect area = available.first();
    qint64 mostOverlap = 0;
    for (const QRect& screen : available) {
        const qint64 overlap = overlapArea(wanted, screen);
        // The comparison is strict, so among equal overlaps the earliest screen in the list wins.
        if (overlap > mostOverlap) {
            mostOverlap = overlap;
            area = screen;
        }
    }
    if (mostOverlap == 0) {
        // On no screen at all (one that was unplugged): the nearest one.
        for (const QRect& screen : available) {
            // Ties keep the screen found first, starting from the list's first entry.
            if (distance(wanted, screen) < distance(wanted, area))
                area = screen;
        }
    }
    // Bounding comes before expanding, so the minimum wins over a screen smaller than it.
    const QSize size = wanted.size().boundedTo(area.size()).expandedTo(minimum);
    return QRect(clampStart(wanted.x(), size.width(), area.x(), area.width()),
                 clampStart(wanted.y(), size.height(), area.y(), area.height()), size.width(),
                 size.height());
}

QRect WindowPlacement::cascadeFrom(const QRect& from, const QRect& available,
                                   const QSize& minimum) {
    QRect next = from.translated(kCascadeStep, kCascadeStep);
    // For example, with a 1920x1080 area, a window at (1900, 40) steps to (1928, 68), which leaves
    // the area, so it restarts at the area's top-left.
    if (next.right() > available.right() || next.bottom() > available.bottom())
        next.moveTopLeft(available.topLeft());
    return fitOnScreens(next, {available}, minimum);
}

void WindowPlacement::remember(const Saved& saved) {
    // remembered opens the file with the same pair of names, so both see the same record.
    QSettings s(kSettingsOwner, kSettingsOwner);
    s.setValue(QStringLiteral("window/geometry"), saved.geometry);
    s.setValue(QStringLiteral("window/frame"),
               QVariantList{saved.frame.left(), saved.frame.top(), saved.frame.right(),
                            saved.frame.bottom()});
    s.setValue(QStringLiteral("window/maximized"), saved.maximized);
}

std::optional<WindowPlacement::Saved> WindowPlacement::remembered() {
    const QSettings s(kSettingsOwner, kSettingsOwner);
    const QRect geometry = s.value(QStringLiteral("window/geometry")).toRect();
    // A missing key yields a null QRect, which is invalid, so there is no record before the first
    // remember.
    if (!geometry.isValid())
        return std::nullopt;
    QMargins frame;
    const QVariantList sides = s.value(QStringLiteral("window/frame")).toList();
    // Only a plausible frame is believed: a broken record must not push the window about.
    if (sides.size() == 4 && std::all_of(sides.begin(), sides.end(), [](const QVariant& v) {
            // Any side outside 0..200 leaves the frame as zero margins, while geometry and state
            // are still returned.
            return v.toInt() >= 0 && v.toInt() <= 200;
        }))
        frame = QMargins(sides[0].toInt(), sides[1].toInt(), sides[2].toInt(), sides[3].toInt());
    // A missing maximised value reads as false.
    return Saved{geometry, frame, s.value(QStringLiteral("window/maximized")).toBool()};
}

QMargins WindowPlacement::frameMargins(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // Each margin is the gap between the frame edge and the contents edge on that side, measured
    // inward.
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

}  // namespace tarnwick
