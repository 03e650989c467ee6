#include "ui/platform/LocalizedSearch.h"

#include <QTextBoundaryFinder>

namespace tarnwick::platform {

QString caseFoldedCanonical(const QString& text) {
    // Upper-casing uses the full mappings ("ß" → "SS"), which simple folding lacks; lower-casing
    // and folding then bring every case variant to one form.
    return text.normalized(QString::NormalizationForm_D)
        .toUpper()
        .toLower()
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool localizedCaseInsensitiveContains(const QString& text, const QString& part) {
    if (part.isEmpty())
        return true;
    const QString haystack = caseFoldedCanonical(text);
    const QString needle = caseFoldedCanonical(part);
    if (needle.isEmpty() || needle.size() > haystack.size())
        return needle.isEmpty();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, haystack);
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
        graphemes.setPosition(at);
        if (!graphemes.isAtBoundary())
            continue;
        graphemes.setPosition(at + needle.size());
        if (graphemes.isAtBoundary())
            return true;
    }
    return false;
}

}  // namespace tarnwick::platform
