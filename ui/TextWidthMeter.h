#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>
#include <array>

namespace tarnwick {

// Measures the width of texts laid out on one line in one font, fast enough to measure every
// cell of a page. Texts made only of simple characters (Latin, Greek, Cyrillic, common
// punctuation) are summed from cached per-character advances, leaving out kerning, which mostly
// narrows a text by a pixel or two; any other text is laid out by the font engine. Line breaks and
// tabs count as spaces, as the grid shows them.
class TextWidthMeter {
public:
    explicit TextWidthMeter(const QFont& font);

    qreal width(QStringView text);

private:
    static constexpr char16_t kFastLimit = 0x2060;  // past the last character summed

    QFontMetricsF metrics_;
    std::array<qreal, kFastLimit> advances_;
};

}  // namespace tarnwick
