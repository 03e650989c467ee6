#include "WindowPlacement.h"

#include <QSettings>
#include <algorithm>

namespace tarnwick {

namespace {

qint64 overlapArea(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// Keeps [start, start + length) inside [low, low + span), the start winning when it cannot.
int clampStart(int start, int length, int low, int span) {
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
    qint64 best = 0;
    for (const QRect& screen : available) {
        const qint64 overlap = overlapArea(wanted, screen);
        if (overlap > best) {
            best = overlap;
            area = screen;
        }
    }
    const QSize size = wanted.size().boundedTo(area.size()).expandedTo(minimum);
    return QRect(clampStart(wanted.x(), size.width(), area.x(), area.width()),
                 clampStart(wanted.y(), size.height(), area.y(), area.height()), size.width(),
                 size.height());
}

QRect WindowPlacement::cascadeFrom(const QRect& from, const QRect& available,
                                   const QSize& minimum) {
    QRect next = from.translated(kCascadeStep, kCascadeStep);
    if (next.right() > available.right() || next.bottom() > available.bottom())
        next.moveTopLeft(available.topLeft());
    return fitOnScreens(next, {available}, minimum);
}

void WindowPlacement::remember(const Saved& saved) {
    QSettings s(kSettingsOwner, kSettingsOwner);
    s.setValue(QStringLiteral("window/geometry"), saved.geometry);
    s.setValue(QStringLiteral("window/maximized"), saved.maximized);
}

std::optional<WindowPlacement::Saved> WindowPlacement::remembered() {
    const QSettings s(kSettingsOwner, kSettingsOwner);
    const QRect geometry = s.value(QStringLiteral("window/geometry")).toRect();
    if (!geometry.isValid())
        return std::nullopt;
    return Saved{geometry, s.value(QStringLiteral("window/maximized")).toBool()};
}

}  // namespace tarnwick
