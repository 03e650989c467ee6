#include "TextWidthMeter.h"

#include <cmath>
#include <limits>

#include "ResultsTableModel.h"

namespace tarnwick {

namespace {

bool isBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x0085 ||
           c == 0x2028 || c == 0x2029;
}

// Characters whose advance does not depend on their neighbours, kerning aside: printable
// Latin, Greek and Cyrillic letters and the common punctuation (dashes, quotes, ellipsis), without
// combining marks, the soft hyphen, zero-width characters and direction controls.
bool isFastChar(char16_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x0300 && c != 0xAD) ||
           (c >= 0x0370 && c < 0x0483) || (c >= 0x048A && c < 0x0530) ||
           (c >= 0x1E00 && c < 0x1F00) || (c >= 0x2010 && c < 0x2028) ||
           (c >= 0x2030 && c < 0x205F);
}

}  // namespace

TextWidthMeter::TextWidthMeter(const QFont& font) : metrics_(font) {
    advances_.fill(std::numeric_limits<qreal>::quiet_NaN());
}

qreal TextWidthMeter::width(QStringView text) {
    qreal sum = 0;
    for (QChar qc : text) {
        char16_t c = qc.unicode();
        if (isBreak(c))
            c = u' ';
        if (!isFastChar(c)) {
            const QString oneLine = ResultsTableModel::oneLineText(text.toString(), text.size());
            return metrics_.horizontalAdvance(oneLine);
        }
        qreal& advance = advances_[c];
        if (std::isnan(advance))
            advance = metrics_.horizontalAdvance(QChar(c));
        sum += advance;
    }
    return sum;
}

}  // namespace tarnwick
