/*
 * Maps symbol names both to freedesktop theme names and to drawn paths, and turns them into icons,
 * pixmaps and painted shapes. `symbolIcon` prefers the theme's icon and keeps a DrawnSymbolEngine
 * icon as its fallback; `tintedSymbolIcon` always uses the engine with a fixed colour.
 * `paintSymbol` is the shared drawing step: it fits the cached 16-unit path into a square.
 * `symbolPixmap` and SymbolView both draw through it.
 */
#include "ui/platform/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <optional>

#include "ui/platform/DrawnSymbolEngine.h"
#include "ui/platform/SymbolDrawings.h"

namespace tarnwick::platform {

namespace {

struct SymbolEntry {
    const char* symbol;
    const char* themeName;
};

// Symbol name → freedesktop icon name. Add a row here, and its drawing to SymbolDrawings.cpp,
// when a screen needs a new symbol.
constexpr SymbolEntry kSymbols[] = {
    {"tablecells", "x-office-spreadsheet"},
    {"tablecells.badge.ellipsis", "x-office-spreadsheet-template"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"doc.on.doc", "edit-copy"},
    {"checkmark", "object-select"},
    {"checkmark.circle", "emblem-ok"},
    {"checkmark.circle.fill", "emblem-ok"},
    {"xmark.circle", "dialog-error"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"doc.text.magnifyingglass", "edit-find"},
    {"function", ""},
    {"info.circle", "dialog-information"},
    {"key.fill", "dialog-password"},
    {"lock.shield", "security-high"},
    {"magnifyingglass", "edit-find"},
    {"play.fill", "media-playback-start"},
    {"plus", "list-add"},
    {"terminal", "utilities-terminal"},
    {"trash", "edit-delete"},
};

// Built paths are kept: symbols are repainted often and every object here lives on the GUI
// thread.
const QPainterPath& cachedPath(const QString& name) {
    // Built on first use and never emptied. It gains one entry per distinct name asked for,
    // including unknown names, which store the neutral square.
    static QHash<QString, QPainterPath> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, drawnSymbolPath(name));
    return it.value();
}

}  // namespace

QString themeIconName(const QString& symbol) {
    for (const SymbolEntry& e : kSymbols) {
        // Exact, case-sensitive match. "function" maps to an empty theme name, so it always uses
        // its drawing.
        if (symbol == QLatin1String(e.symbol))
            return QString::fromLatin1(e.themeName);
    }
    return {};
}

bool hasDrawnSymbol(const QString& symbol) {
    for (const SymbolEntry& e : kSymbols) {
        if (symbol == QLatin1String(e.symbol))
            return true;
    }
    return false;
}

QIcon symbolIcon(const QString& symbol) {
    QIcon drawn(new DrawnSymbolEngine(symbol, std::nullopt));
    const QString name = themeIconName(symbol);
    // With no theme name, or a theme that lacks the icon, the drawn icon is returned directly.
    // Otherwise fromTheme also receives it as the fallback.
    if (name.isEmpty() || !QIcon::hasThemeIcon(name))
        return drawn;
    return QIcon::fromTheme(name, drawn);
}

QIcon tintedSymbolIcon(const QString& symbol, const QColor& color) {
    return QIcon(new DrawnSymbolEngine(symbol, color));
}

void paintSymbol(QPainter* painter, const QRectF& rect, const QString& symbol,
                 const QColor& color) {
    // Fits a square of the shorter side, centred in the rect. For a rect of 40×24 at the origin,
    // side = 24, the scale is 1.5 and the square starts at x = 20 − 12 = 8.
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter->scale(side / 16.0, side / 16.0);
    painter->fillPath(cachedPath(symbol), color);
    painter->restore();
}

QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio) {
    // The backing store is in device pixels: size 16 at ratio 2 gives 32×32. The pixmap's own
    // ratio lets painting stay in logical units, and the transparent fill clears it before
    // drawing.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintSymbol(&p, QRectF(0, 0, size, size), symbol, color);
    return pm;
}

SymbolView::SymbolView(const QString& symbol, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

void SymbolView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void SymbolView::setSymbolSize(int size) {
    size_ = size;
    // The size hint depends on size_, so the layout must be told before the repaint.
    updateGeometry();
    update();
}

QSize SymbolView::sizeHint() const {
    return {size_, size_};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Centred in whatever space the layout gives; a size of zero or less paints nothing, because
    // paintSymbol returns early.
    const QRectF box((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    paintSymbol(&p, box, symbol_, color_);
}

}  // namespace tarnwick::platform
