// Monospacing judged by the glyphs the font draws, not by what fontconfig reports about it: some
// monospaced fonts (Noto Sans Mono) carry no spacing property, so QFontInfo::fixedPitch() is false
// for them.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace tarnwick::testing {

// True when narrow and wide letters, digits and punctuation all advance by the same width.
inline bool drawsMonospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal reference = metrics.horizontalAdvance(QLatin1Char('i'));
    if (reference <= 0)
        return false;
    for (QChar c : QStringLiteral("WMml.0@_ ")) {
        if (metrics.horizontalAdvance(c) != reference)
            return false;
    }
    // Whole texts too: ten narrow letters as wide as ten wide ones.
    return metrics.horizontalAdvance(QStringLiteral("iiiiiiiiii")) ==
           metrics.horizontalAdvance(QStringLiteral("WWWWWWWWWW"));
}

}  // namespace tarnwick::testing
