/*
 * Equality and hashing under Unicode canonical equivalence: both sides are compared or hashed in
 * NFC, except all-ASCII text, which NFC leaves as it is.
 */
#include "core/UnicodeText.h"

#include <QHashFunctions>

namespace tarnwick {

namespace {
bool isAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
}  // namespace

bool textEquals(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // Unequal ASCII texts stay unequal after NFC, so the costly normalisation is skipped.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

size_t textHash(const QString& s, size_t seed) {
    if (isAscii(s))
        return qHash(s, seed);
    return qHash(s.normalized(QString::NormalizationForm_C), seed);
}

}  // namespace tarnwick
