/*
 * Builds each symbol as one filled QPainterPath on a 16-unit grid. Outlines become filled areas
 * through strokeOf, and Shape then combines those areas by union and subtraction, so the result
 * has no overlapping regions to darken under a translucent fill. `drawnSymbolPath` scans kDrawings
 * for the name and calls its builder, or falls back to the neutral square. Every call builds a
 * fresh path; nothing is cached here.
 */
#include "ui/platform/SymbolDrawings.h"

#include <QFont>
#include <QPainterPathStroker>
#include <QRectF>
#include <initializer_list>

namespace tarnwick::platform {

namespace {

// Turns a line path into the filled area that a round-capped, round-joined pen of `width` would
// cover. `simplified()` merges the stroke's self-overlaps, for example at polyline corners, into
// one outline.
QPainterPath strokeOf(const QPainterPath& path, qreal width = 1.5) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

// The first point starts the subpath and each later point adds a segment; an empty list gives an
// empty path, and `closed` joins the last point back to the first.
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
        // The first add simplifies the incoming path instead of uniting it with an empty one;
        // every later add is a union, so overlaps never count twice.
        path_ = path_.isEmpty() ? p.simplified() : path_.united(p);
        return *this;
    }
    Shape& cut(const QPainterPath& p) {
        // Cutting from a shape that is still empty leaves it empty, so the order of add and cut
        // calls matters.
        path_ = path_.subtracted(p);
        return *this;
    }
    QPainterPath path() const { return path_; }

private:
    QPainterPath path_;
};

QPainterPath tableCells() {
    Shape s;
    // The frame spans x 1.75–14.25 and y 2.75–13.25. The row rules at y 6.25 and 9.75 cross it,
    // and the column rules at x 6 and 10 run from the first row rule down to the bottom edge.
    s.add(strokeOf(roundRect(1.75, 2.75, 12.5, 10.5, 2), 1.4));
    s.add(strokeOf(line(1.75, 6.25, 14.25, 6.25), 1.4));
    s.add(strokeOf(line(1.75, 9.75, 14.25, 9.75), 1.2));
    s.add(strokeOf(line(6, 6.25, 6, 13.25), 1.2));
    s.add(strokeOf(line(10, 6.25, 10, 13.25), 1.2));
    return s.path();
}

QPainterPath warningTriangle() {
    // Closed triangle with its apex at (8, 1.8) and its base at y 14.2; callers either fill it or
    // stroke it.
    return polyline({{8, 1.8}, {15, 14.2}, {1, 14.2}}, true);
}

QPainterPath exclamation(qreal cx, qreal top) {
    Shape s;
    // The bar is 5.2 high and the dot sits 7 below `top`. With top 5.2 the bar ends at 10.4 and
    // the dot (radius 0.95) spans 11.25–13.15, leaving a visible gap.
    s.add(roundRect(cx - 0.8, top, 1.6, 5.2, 0.8));
    s.add(circle(cx, top + 7.0, 0.95));
    return s.path();
}

QPainterPath checkStroke(std::initializer_list<QPointF> pts, qreal width) {
    return strokeOf(polyline(pts), width);
}

QPainterPath drawTablecells() {
    Shape s;
    s.add(tableCells());
    return s.path();
}

QPainterPath drawTablecellsBadgeEllipsis() {
    Shape s;
    // A 4.3-radius hole is cut from the table before the 3.4-radius badge disc goes in, leaving a
    // 0.9-unit clear ring. Three dots 1.6 apart are then punched out of the disc.
    s.add(tableCells()).cut(circle(12.5, 12.5, 4.3));
    s.add(circle(12.5, 12.5, 3.4));
    for (qreal x : {10.9, 12.5, 14.1})
        s.cut(circle(x, 12.5, 0.6));
    return s.path();
}

QPainterPath drawExclamationmarkTriangleFill() {
    Shape s;
    // Uniting the fill with its own 1.6 stroke rounds the corners and grows the triangle by 0.8 on
    // each side. The exclamation mark is then cut out, so it shows the background.
    s.add(warningTriangle()).add(strokeOf(warningTriangle(), 1.6));
    s.cut(exclamation(8, 5.2));
    return s.path();
}

QPainterPath drawExclamationmarkTriangle() {
    Shape s;
    // The outline variant places the mark at 5.6 rather than 5.2, lowering it into the wider part
    // of the hollow triangle.
    s.add(strokeOf(warningTriangle(), 1.4)).add(exclamation(8, 5.6));
    return s.path();
}

QPainterPath drawChevronLeft() {
    Shape s;
    s.add(strokeOf(polyline({{10.5, 2.5}, {5, 8}, {10.5, 13.5}}), 1.8));
    return s.path();
}

QPainterPath drawChevronRight() {
    Shape s;
    s.add(strokeOf(polyline({{5.5, 2.5}, {11, 8}, {5.5, 13.5}}), 1.8));
    return s.path();
}

QPainterPath drawDocOnDoc() {
    Shape s;
    s.add(strokeOf(roundRect(2.25, 1.25, 8, 10, 1.6), 1.3));
    // The front page's stroke reaches x 5.1–14.4 and y 4.1–15.4. Cutting 4.6–15 by 3.6–16 clears
    // about 0.5 units around it, so the back page's line stops short of the front page.
    s.cut(roundRect(4.6, 3.6, 10.4, 12.4, 2));
    s.add(strokeOf(roundRect(5.75, 4.75, 8, 10, 1.6), 1.3));
    return s.path();
}

QPainterPath drawCheckmark() {
    Shape s;
    s.add(checkStroke({{3, 8.5}, {6.5, 12}, {13, 4.5}}, 1.8));
    return s.path();
}

QPainterPath drawCheckmarkCircle() {
    Shape s;
    s.add(strokeOf(circle(8, 8, 6.6), 1.3));
    s.add(checkStroke({{5, 8.3}, {7.1, 10.4}, {11, 5.8}}, 1.5));
    return s.path();
}

QPainterPath drawCheckmarkCircleFill() {
    Shape s;
    // The check is cut out of the filled disc rather than painted on it, so the check shows
    // whatever lies beneath the icon.
    s.add(circle(8, 8, 7.2)).cut(checkStroke({{4.8, 8.3}, {7.1, 10.6}, {11.2, 5.6}}, 1.7));
    return s.path();
}

QPainterPath drawXmarkCircle() {
    Shape s;
    s.add(strokeOf(circle(8, 8, 6.6), 1.3));
    s.add(strokeOf(line(5.6, 5.6, 10.4, 10.4), 1.5));
    s.add(strokeOf(line(10.4, 5.6, 5.6, 10.4), 1.5));
    return s.path();
}

QPainterPath drawClockArrowCirclepath() {
    Shape s;
    QPainterPath arc;
    const QRectF r(2.6, 2.2, 11.6, 11.6);
    // Qt angles run counter-clockwise, so starting at 160° and sweeping −300° ends at 220°,
    // leaving a 60° gap on the left. The arc begins near (2.95, 6.0), where the arrowhead triangle
    // is added.
    arc.arcMoveTo(r, 160);
    arc.arcTo(r, 160, -300);
    s.add(strokeOf(arc, 1.3));
    s.add(polyline({{0.6, 6.3}, {5.0, 6.3}, {2.8, 9.6}}, true));
    s.add(strokeOf(polyline({{8.4, 5.0}, {8.4, 8.2}, {10.6, 9.6}}), 1.3));
    return s.path();
}

QPainterPath drawDocTextMagnifyingglass() {
    Shape s;
    s.add(strokeOf(roundRect(2.25, 1.25, 9, 12.5, 1.6), 1.3));
    s.add(strokeOf(line(4.6, 4.6, 8.8, 4.6), 1.1)).add(strokeOf(line(4.6, 7, 7.4, 7), 1.1));
    // The cut (radius 3.9 around 10.9, 10.9) clears the page lines and frame beneath the lens,
    // whose stroked outer edge reaches about 3.05 from 10.6, 10.6.
    s.cut(circle(10.9, 10.9, 3.9));
    s.add(strokeOf(circle(10.6, 10.6, 2.4), 1.3));
    s.add(strokeOf(line(12.4, 12.4, 14.6, 14.6), 1.6));
    return s.path();
}

QPainterPath drawFunction() {
    Shape s;
    // If this family is not installed, Qt's font matching picks another, so the glyph's shape can
    // differ between systems; centring on the bounding box keeps it in the middle either way.
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setItalic(true);
    f.setPixelSize(15);
    QPainterPath text;
    text.addText(0, 0, f, QStringLiteral("ƒ"));
    const QRectF b = text.boundingRect();
    // addText puts the baseline at y 0, so the glyph lies above the origin; shifting by 8 minus
    // the box centre moves it to the grid's middle.
    text.translate(8 - b.center().x(), 8 - b.center().y());
    s.add(text);
    return s.path();
}

QPainterPath drawInfoCircle() {
    Shape s;
    s.add(strokeOf(circle(8, 8, 6.6), 1.3));
    s.add(roundRect(7.25, 6.8, 1.5, 5, 0.75)).add(circle(8, 4.7, 0.95));
    return s.path();
}

QPainterPath drawKeyFill() {
    Shape s;
    // The bow is a radius-4 disc with a hole; the shaft runs from x 8 to 15, and two teeth of
    // different lengths hang below it from y 8.5.
    s.add(circle(5, 8, 4)).cut(circle(3.7, 8, 1.1));
    s.add(roundRect(8, 7, 7, 2, 0.6));
    s.add(roundRect(11.4, 8.5, 1.5, 2.6, 0.4)).add(roundRect(13.4, 8.5, 1.4, 1.9, 0.4));
    return s.path();
}

QPainterPath drawLockShield() {
    Shape s;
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
    // Sweeping −180° from 180° traces the upper half of a 2.8-wide circle, joining the shackle's
    // legs at x 6.6 and 9.4 with its top at y 5.0.
    shackle.arcTo(QRectF(6.6, 5.0, 2.8, 2.8), 180, -180);
    shackle.lineTo(9.4, 7.8);
    s.add(strokeOf(shackle, 1.1));
    return s.path();
}

QPainterPath drawMagnifyingglass() {
    Shape s;
    s.add(strokeOf(circle(6.8, 6.8, 4.6), 1.5));
    s.add(strokeOf(line(10.3, 10.3, 14.2, 14.2), 2));
    return s.path();
}

QPainterPath drawPlayFill() {
    Shape s;
    const QPainterPath tri = polyline({{4.5, 2.6}, {13.3, 8}, {4.5, 13.4}}, true);
    // As with the warning triangle, uniting the fill with its stroke rounds the sharp corners.
    s.add(tri).add(strokeOf(tri, 1.2));
    return s.path();
}

QPainterPath drawPlus() {
    Shape s;
    s.add(strokeOf(line(8, 2.5, 8, 13.5), 1.8)).add(strokeOf(line(2.5, 8, 13.5, 8), 1.8));
    return s.path();
}

QPainterPath drawTerminal() {
    Shape s;
    s.add(strokeOf(roundRect(1.5, 2.5, 13, 11, 2), 1.3));
    s.add(strokeOf(polyline({{4.5, 6}, {6.8, 8}, {4.5, 10}}), 1.4));
    s.add(strokeOf(line(8.2, 10.4, 11.5, 10.4), 1.4));
    return s.path();
}

QPainterPath drawTrash() {
    Shape s;
    s.add(strokeOf(line(2.5, 4, 13.5, 4), 1.3));
    s.add(strokeOf(polyline({{6, 4}, {6, 2.2}, {10, 2.2}, {10, 4}}), 1.2));
    s.add(strokeOf(polyline({{3.9, 4}, {4.8, 14}, {11.2, 14}, {12.1, 4}}), 1.3));
    s.add(strokeOf(line(6.7, 6.6, 6.9, 11.6), 1.1)).add(strokeOf(line(9.3, 6.6, 9.1, 11.6), 1.1));
    return s.path();
}

// Unknown names: a neutral rounded square.
QPainterPath drawNeutralSquare() {
    Shape s;
    s.add(strokeOf(roundRect(2.5, 2.5, 11, 11, 2.5), 1.4));
    return s.path();
}

struct Drawing {
    const char* symbol;
    QPainterPath (*draw)();
};

// Holds the same names as kSymbols in Symbols.cpp, which is what hasDrawnSymbol consults; a name
// added to only one list makes hasDrawnSymbol disagree with what is drawn.
constexpr Drawing kDrawings[] = {
    {"tablecells", drawTablecells},
    {"tablecells.badge.ellipsis", drawTablecellsBadgeEllipsis},
    {"exclamationmark.triangle.fill", drawExclamationmarkTriangleFill},
    {"exclamationmark.triangle", drawExclamationmarkTriangle},
    {"chevron.left", drawChevronLeft},
    {"chevron.right", drawChevronRight},
    {"doc.on.doc", drawDocOnDoc},
    {"checkmark", drawCheckmark},
    {"checkmark.circle", drawCheckmarkCircle},
    {"checkmark.circle.fill", drawCheckmarkCircleFill},
    {"xmark.circle", drawXmarkCircle},
    {"clock.arrow.circlepath", drawClockArrowCirclepath},
    {"doc.text.magnifyingglass", drawDocTextMagnifyingglass},
    {"function", drawFunction},
    {"info.circle", drawInfoCircle},
    {"key.fill", drawKeyFill},
    {"lock.shield", drawLockShield},
    {"magnifyingglass", drawMagnifyingglass},
    {"play.fill", drawPlayFill},
    {"plus", drawPlus},
    {"terminal", drawTerminal},
    {"trash", drawTrash},
};

}  // namespace

QPainterPath drawnSymbolPath(const QString& symbol) {
    // Comparison is exact and case-sensitive, and the first match wins.
    for (const Drawing& d : kDrawings) {
        if (symbol == QLatin1String(d.symbol))
            return d.draw();
    }
    return drawNeutralSquare();
}

}  // namespace tarnwick::platform
