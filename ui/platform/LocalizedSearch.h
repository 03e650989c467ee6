#pragma once

#include <QString>

namespace tarnwick::platform {

// True when `text` contains `part`, compared without regard to case and treating canonically
// equivalent sequences (precomposed or decomposed accents) as equal. Accents still count: "e"
// does not match "é". Both sides are case-folded with full Unicode case mapping ("SS" matches
// "ß") and put into NFC; a match must begin and end on user-perceived character (grapheme)
// boundaries of the text, so "e" never matches the base letter of a decomposed "é". An empty
// `part` is contained in every text.
bool localizedCaseInsensitiveContains(const QString& text, const QString& part);

// The comparison form used above: full case folding, then NFC.
QString caseFoldedCanonical(const QString& text);

}  // namespace tarnwick::platform
