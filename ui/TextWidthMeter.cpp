#include "ui/TextWidthMeter.h"

#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>
#include <QVarLengthArray>
#include <array>
#include <cmath>
#include <limits>

#include "ui/ResultsTableModel.h"
#include "ui/platform/PlainText.h"

namespace tarnwick {

namespace {

constexpr char16_t kCharLimit = 0x2060;  // past the last simple character
constexpr int kAsciiLimit = 0x80;
constexpr quint32 kNoGlyph = std::numeric_limits<quint32>::max();
constexpr qsizetype kMaxWindows = 100000;

// The glyphs the engine shapes a short text into, in order.
QList<quint32> shapedGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes();
    return glyphs;
}

}  // namespace

// What is known of one font: per character its advance and glyph, per pair of characters the
// kerning between them, or that the pair is shaped into other glyphs.
struct TextWidthMeter::Tables {
    static constexpr qreal kUnknown = std::numeric_limits<qreal>::quiet_NaN();
    // A pair whose glyphs the font substitutes: texts holding it are measured by the engine.
    static constexpr qreal kSubstituted = std::numeric_limits<qreal>::infinity();

    std::array<qreal, kCharLimit> advances;
    std::array<quint32, kCharLimit> glyphs{};
    std::array<qreal, kAsciiLimit * kAsciiLimit> asciiPairs;
    QHash<quint32, qreal> otherPairs;
    QHash<QString, qreal> windows;

    Tables() {
        advances.fill(kUnknown);
        asciiPairs.fill(kUnknown);
    }
};

namespace {

// One set of tables per font, shared by every meter of that font; the grid only ever uses a
// few fonts, and everything here runs on the GUI thread.
std::shared_ptr<TextWidthMeter::Tables> tablesFor(const QFont& font) {
    static QHash<QString, std::shared_ptr<TextWidthMeter::Tables>> all;
    std::shared_ptr<TextWidthMeter::Tables>& tables = all[font.key()];
    if (!tables)
        tables = std::make_shared<TextWidthMeter::Tables>();
    return tables;
}

}  // namespace

TextWidthMeter::TextWidthMeter(const QFont& font)
    : font_(font), metrics_(font), tables_(tablesFor(font)) {}

TextWidthMeter::~TextWidthMeter() = default;

qreal TextWidthMeter::engineWidth(QStringView text) const {
    return metrics_.horizontalAdvance(ResultsTableModel::oneLineText(text.toString(), text.size()));
}

qreal TextWidthMeter::advance(char16_t c) {
    Tables& t = *tables_;
    qreal& a = t.advances[c];
    if (std::isnan(a)) {
        a = metrics_.horizontalAdvance(QChar(c));
        const QList<quint32> g = shapedGlyphs(QString(QChar(c)), font_);
        t.glyphs[c] = g.size() == 1 ? g.front() : kNoGlyph;
    }
    return a;
}

qreal TextWidthMeter::kerning(char16_t a, char16_t b) {
    Tables& t = *tables_;
    const bool ascii = a < kAsciiLimit && b < kAsciiLimit;
    const quint32 key = (quint32(a) << 16) | b;
    if (ascii) {
        const qreal k = t.asciiPairs[a * kAsciiLimit + b];
        if (!std::isnan(k))
            return k;
    } else if (const auto it = t.otherPairs.constFind(key); it != t.otherPairs.constEnd()) {
        return *it;
    }
    const qreal advanceA = advance(a);
    const qreal advanceB = advance(b);
    const QChar chars[2] = {QChar(a), QChar(b)};
    const QString pair(chars, 2);
    const QList<quint32> g = shapedGlyphs(pair, font_);
    const bool ownGlyphs = t.glyphs[a] != kNoGlyph && t.glyphs[b] != kNoGlyph && g.size() == 2 &&
                           g[0] == t.glyphs[a] && g[1] == t.glyphs[b];
    const qreal k =
        ownGlyphs ? metrics_.horizontalAdvance(pair) - advanceA - advanceB : Tables::kSubstituted;
    if (ascii)
        t.asciiPairs[a * kAsciiLimit + b] = k;
    else
        t.otherPairs.insert(key, k);
    return k;
}

qreal TextWidthMeter::width(QStringView text) {
    const qsizetype n = text.size();
    auto at = [&](qsizetype i) {
        const QChar c = text[i];
        return platform::isLineBreakOrTab(c) ? u' ' : c.unicode();
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (!isSimpleChar(at(i)))
            return engineWidth(text);
    }

    // kernings[i]: between character i - 1 and i; infinite where the font substitutes glyphs.
    QVarLengthArray<qreal, 64> kernings(n);
    for (qsizetype i = 1; i < n; ++i)
        kernings[i] = kerning(at(i - 1), at(i));

    // A run of characters joined by substituted pairs, with one neighbour on each side (the
    // new glyph may be kerned against them), is measured whole by the engine; such windows are
    // few and repeat (the "ffi" of "office"), so their widths are cached as well.
    Tables& t = *tables_;
    qreal sum = 0;
    qsizetype i = 0;
    while (i < n) {
        const bool startsRun = i + 1 < n && std::isinf(kernings[i + 1]);
        const bool beforeRun = i + 2 < n && std::isinf(kernings[i + 2]);
        if (!startsRun && !beforeRun) {
            sum += advance(at(i)) + (i > 0 ? kernings[i] : 0);
            ++i;
            continue;
        }
        qsizetype end = startsRun ? i + 1 : i + 2;
        for (;;) {
            while (end + 1 < n && std::isinf(kernings[end + 1]))
                ++end;
            // The neighbour after the run; a run that starts right behind it joins the window.
            end = std::min(end + 1, n - 1);
            if (end + 2 < n && std::isinf(kernings[end + 2]))
                end += 2;
            else if (end + 1 < n && std::isinf(kernings[end + 1]))
                end += 1;
            else
                break;
        }
        QString window = text.sliced(i, end + 1 - i).toString();
        for (QChar& c : window) {
            if (platform::isLineBreakOrTab(c))
                c = u' ';
        }
        qreal w;
        if (const auto it = t.windows.constFind(window); it != t.windows.constEnd()) {
            w = *it;
        } else {
            w = metrics_.horizontalAdvance(window);
            if (t.windows.size() < kMaxWindows)
                t.windows.insert(window, w);
        }
        sum += w + (i > 0 ? kernings[i] : 0);
        i = end + 1;
    }
    return sum;
}

}  // namespace tarnwick
