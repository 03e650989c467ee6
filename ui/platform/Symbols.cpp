#include "ui/platform/Symbols.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QtMath>
#include <optional>

namespace tarnwick::platform {

namespace {

struct SymbolEntry {
    const char* symbol;
    const char* themeName;
};

// Symbol name → freedesktop icon name. Add a row here when a screen needs a new symbol.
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

// ---- Drawn forms, on a 16 × 16 design grid --------------------------------------------------

QPainterPath strokeOf(const QPainterPath& path, qreal width = 1.5) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    if (closed)
        p.closeSubpath();
    return p;
}

QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2) {
    return polyline({{x1, y1}, {x2, y2}});
}

QPainterPath roundRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// A filled shape built from unions and cut-outs, so translucent colours paint evenly.
class Shape {
public:
    Shape& add(const QPainterPath& p) {
        path_ = path_.isEmpty() ? p.simplified() : path_.united(p);
        return *this;
    }
    Shape& cut(const QPainterPath& p) {
        path_ = path_.subtracted(p);
        return *this;
    }
    QPainterPath path() const { return path_; }

private:
    QPainterPath path_;
};

QPainterPath tableCells() {
    Shape s;
    s.add(strokeOf(roundRect(1.75, 2.75, 12.5, 10.5, 2), 1.4));
    s.add(strokeOf(line(1.75, 6.25, 14.25, 6.25), 1.4));
    s.add(strokeOf(line(1.75, 9.75, 14.25, 9.75), 1.2));
    s.add(strokeOf(line(6, 6.25, 6, 13.25), 1.2));
    s.add(strokeOf(line(10, 6.25, 10, 13.25), 1.2));
    return s.path();
}

QPainterPath warningTriangle() {
    return polyline({{8, 1.8}, {15, 14.2}, {1, 14.2}}, true);
}

QPainterPath exclamation(qreal cx, qreal top) {
    Shape s;
    s.add(roundRect(cx - 0.8, top, 1.6, 5.2, 0.8));
    s.add(circle(cx, top + 7.0, 0.95));
    return s.path();
}

QPainterPath checkStroke(std::initializer_list<QPointF> pts, qreal width) {
    return strokeOf(polyline(pts), width);
}

QPainterPath drawnPath(const QString& name) {
    Shape s;
    if (name == u"tablecells") {
        s.add(tableCells());
    } else if (name == u"tablecells.badge.ellipsis") {
        s.add(tableCells()).cut(circle(12.5, 12.5, 4.3));
        s.add(circle(12.5, 12.5, 3.4));
        for (qreal x : {10.9, 12.5, 14.1})
            s.cut(circle(x, 12.5, 0.6));
    } else if (name == u"exclamationmark.triangle.fill") {
        s.add(warningTriangle()).add(strokeOf(warningTriangle(), 1.6));
        s.cut(exclamation(8, 5.2));
    } else if (name == u"exclamationmark.triangle") {
        s.add(strokeOf(warningTriangle(), 1.4)).add(exclamation(8, 5.6));
    } else if (name == u"chevron.left") {
        s.add(strokeOf(polyline({{10.5, 2.5}, {5, 8}, {10.5, 13.5}}), 1.8));
    } else if (name == u"chevron.right") {
        s.add(strokeOf(polyline({{5.5, 2.5}, {11, 8}, {5.5, 13.5}}), 1.8));
    } else if (name == u"doc.on.doc") {
        s.add(strokeOf(roundRect(2.25, 1.25, 8, 10, 1.6), 1.3));
        s.cut(roundRect(4.6, 3.6, 10.4, 12.4, 2));
        s.add(strokeOf(roundRect(5.75, 4.75, 8, 10, 1.6), 1.3));
    } else if (name == u"checkmark") {
        s.add(checkStroke({{3, 8.5}, {6.5, 12}, {13, 4.5}}, 1.8));
    } else if (name == u"checkmark.circle") {
        s.add(strokeOf(circle(8, 8, 6.6), 1.3));
        s.add(checkStroke({{5, 8.3}, {7.1, 10.4}, {11, 5.8}}, 1.5));
    } else if (name == u"checkmark.circle.fill") {
        s.add(circle(8, 8, 7.2)).cut(checkStroke({{4.8, 8.3}, {7.1, 10.6}, {11.2, 5.6}}, 1.7));
    } else if (name == u"xmark.circle") {
        s.add(strokeOf(circle(8, 8, 6.6), 1.3));
        s.add(strokeOf(line(5.6, 5.6, 10.4, 10.4), 1.5));
        s.add(strokeOf(line(10.4, 5.6, 5.6, 10.4), 1.5));
    } else if (name == u"clock.arrow.circlepath") {
        QPainterPath arc;
        const QRectF r(2.6, 2.2, 11.6, 11.6);
        arc.arcMoveTo(r, 160);
        arc.arcTo(r, 160, -300);
        s.add(strokeOf(arc, 1.3));
        s.add(polyline({{0.6, 6.3}, {5.0, 6.3}, {2.8, 9.6}}, true));
        s.add(strokeOf(polyline({{8.4, 5.0}, {8.4, 8.2}, {10.6, 9.6}}), 1.3));
    } else if (name == u"doc.text.magnifyingglass") {
        s.add(strokeOf(roundRect(2.25, 1.25, 9, 12.5, 1.6), 1.3));
        s.add(strokeOf(line(4.6, 4.6, 8.8, 4.6), 1.1)).add(strokeOf(line(4.6, 7, 7.4, 7), 1.1));
        s.cut(circle(10.9, 10.9, 3.9));
        s.add(strokeOf(circle(10.6, 10.6, 2.4), 1.3));
        s.add(strokeOf(line(12.4, 12.4, 14.6, 14.6), 1.6));
    } else if (name == u"function") {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setItalic(true);
        f.setPixelSize(15);
        QPainterPath text;
        text.addText(0, 0, f, QStringLiteral("ƒ"));
        const QRectF b = text.boundingRect();
        text.translate(8 - b.center().x(), 8 - b.center().y());
        s.add(text);
    } else if (name == u"info.circle") {
        s.add(strokeOf(circle(8, 8, 6.6), 1.3));
        s.add(roundRect(7.25, 6.8, 1.5, 5, 0.75)).add(circle(8, 4.7, 0.95));
    } else if (name == u"key.fill") {
        s.add(circle(5, 8, 4)).cut(circle(3.7, 8, 1.1));
        s.add(roundRect(8, 7, 7, 2, 0.6));
        s.add(roundRect(11.4, 8.5, 1.5, 2.6, 0.4)).add(roundRect(13.4, 8.5, 1.4, 1.9, 0.4));
    } else if (name == u"lock.shield") {
        QPainterPath shield;
        shield.moveTo(8, 1);
        shield.lineTo(14, 3.2);
        shield.lineTo(14, 8);
        shield.cubicTo(14, 11.5, 11.5, 13.8, 8, 15);
        shield.cubicTo(4.5, 13.8, 2, 11.5, 2, 8);
        shield.lineTo(2, 3.2);
        shield.closeSubpath();
        s.add(strokeOf(shield, 1.3));
        s.add(roundRect(5.6, 7.6, 4.8, 3.8, 0.6));
        QPainterPath shackle;
        shackle.moveTo(6.6, 7.8);
        shackle.lineTo(6.6, 6.4);
        shackle.arcTo(QRectF(6.6, 5.0, 2.8, 2.8), 180, -180);
        shackle.lineTo(9.4, 7.8);
        s.add(strokeOf(shackle, 1.1));
    } else if (name == u"magnifyingglass") {
        s.add(strokeOf(circle(6.8, 6.8, 4.6), 1.5));
        s.add(strokeOf(line(10.3, 10.3, 14.2, 14.2), 2));
    } else if (name == u"play.fill") {
        const QPainterPath tri = polyline({{4.5, 2.6}, {13.3, 8}, {4.5, 13.4}}, true);
        s.add(tri).add(strokeOf(tri, 1.2));
    } else if (name == u"plus") {
        s.add(strokeOf(line(8, 2.5, 8, 13.5), 1.8)).add(strokeOf(line(2.5, 8, 13.5, 8), 1.8));
    } else if (name == u"terminal") {
        s.add(strokeOf(roundRect(1.5, 2.5, 13, 11, 2), 1.3));
        s.add(strokeOf(polyline({{4.5, 6}, {6.8, 8}, {4.5, 10}}), 1.4));
        s.add(strokeOf(line(8.2, 10.4, 11.5, 10.4), 1.4));
    } else if (name == u"trash") {
        s.add(strokeOf(line(2.5, 4, 13.5, 4), 1.3));
        s.add(strokeOf(polyline({{6, 4}, {6, 2.2}, {10, 2.2}, {10, 4}}), 1.2));
        s.add(strokeOf(polyline({{3.9, 4}, {4.8, 14}, {11.2, 14}, {12.1, 4}}), 1.3));
        s.add(strokeOf(line(6.7, 6.6, 6.9, 11.6), 1.1))
            .add(strokeOf(line(9.3, 6.6, 9.1, 11.6), 1.1));
    } else {
        s.add(strokeOf(roundRect(2.5, 2.5, 11, 11, 2.5), 1.4));
    }
    return s.path();
}

// Built paths are kept: symbols are repainted often and every object here lives on the GUI
// thread.
const QPainterPath& cachedPath(const QString& name) {
    static QHash<QString, QPainterPath> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, drawnPath(name));
    return it.value();
}

// Draws the symbol in a colour that either is fixed or follows the palette and icon mode.
class DrawnSymbolEngine : public QIconEngine {
public:
    DrawnSymbolEngine(QString symbol, std::optional<QColor> tint)
        : symbol_(std::move(symbol)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintSymbol(painter, rect, symbol_, colorFor(mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintSymbol(&p, QRectF(QPointF(0, 0), QSizeF(size)), symbol_, colorFor(mode));
        return pm;
    }

    QIconEngine* clone() const override { return new DrawnSymbolEngine(symbol_, tint_); }
    QString key() const override { return QStringLiteral("tarnwick.symbol"); }
    QString iconName() override { return symbol_; }

private:
    QColor colorFor(QIcon::Mode mode) const {
        const QPalette pal = QGuiApplication::palette();
        QColor c = tint_.value_or(pal.color(QPalette::Active, QPalette::ButtonText));
        if (mode == QIcon::Disabled) {
            c = tint_ ? c : pal.color(QPalette::Disabled, QPalette::ButtonText);
            c.setAlphaF(c.alphaF() * 0.45f);
        } else if (mode == QIcon::Selected && !tint_) {
            c = pal.color(QPalette::HighlightedText);
        }
        return c;
    }

    QString symbol_;
    std::optional<QColor> tint_;
};

}  // namespace

QString themeIconName(const QString& symbol) {
    for (const SymbolEntry& e : kSymbols) {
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
    if (name.isEmpty() || !QIcon::hasThemeIcon(name))
        return drawn;
    return QIcon::fromTheme(name, drawn);
}

QIcon tintedSymbolIcon(const QString& symbol, const QColor& color) {
    return QIcon(new DrawnSymbolEngine(symbol, color));
}

void paintSymbol(QPainter* painter, const QRectF& rect, const QString& symbol,
                 const QColor& color) {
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
    updateGeometry();
    update();
}

QSize SymbolView::sizeHint() const {
    return {size_, size_};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    paintSymbol(&p, box, symbol_, color_);
}

}  // namespace tarnwick::platform
