#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>
#include <memory>

namespace tarnwick {

// Measures the width of texts laid out on one line in one font, exactly as the font engine
// would (QFontMetricsF::horizontalAdvance), but fast enough to measure every cell of a large
// result. Line breaks and tabs count as spaces, as the grid shows them.
//
// Texts made only of simple characters (Latin, Greek, Cyrillic, common punctuation) are summed:
// each character's advance plus the kerning of each neighbouring pair, both cached per font for
// the life of the process. That sum is what the engine computes whenever shaping only positions
// the characters' own glyphs; a pair that the font replaces by other glyphs (a ligature such as
// "fi", a contextual form) is measured by the engine together with one neighbour on each side,
// and the rest still summed. Characters outside the simple set (combining marks, surrogate pairs,
// right-to-left and shaped scripts, CJK with its fallback fonts) make the whole text the engine's.
class TextWidthMeter {
public:
    explicit TextWidthMeter(const QFont& font);
    ~TextWidthMeter();

    qreal width(QStringView text);

    // Characters that are one glyph each in the common fonts and need no shaping beyond pair
    // positioning: printable Latin, Greek and Cyrillic letters and the common punctuation (dashes,
    // quotes, ellipsis), without combining marks, the soft hyphen, zero-width characters and
    // direction controls.
    static bool isSimpleChar(char16_t c) {
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x0300 && c != 0xAD) ||
               (c >= 0x0370 && c < 0x0483) || (c >= 0x048A && c < 0x0530) ||
               (c >= 0x1E00 && c < 0x1F00) || (c >= 0x2010 && c < 0x2028) ||
               (c >= 0x2030 && c < 0x205F);
    }

    struct Tables;

private:
    qreal engineWidth(QStringView text) const;
    qreal advance(char16_t c);
    // The kerning between two neighbours, or infinity when the font shapes them into other
    // glyphs than their own.
    qreal kerning(char16_t a, char16_t b);

    QFont font_;
    QFontMetricsF metrics_;
    std::shared_ptr<Tables> tables_;
};

}  // namespace tarnwick
