#pragma once

// The one reader of decimal integers in texts the program itself wrote or stores (column
// ordinals from the schema, column identifiers of the grid, exponents of formatted numbers).

#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <string_view>

namespace tarnwick {

// An optional "+" or "-", then one or more ASCII digits "0"-"9" (leading zeros allowed), read as
// a 64-bit integer. Anything else gives nothing: an empty text or a sign alone, white space
// anywhere, any other character (digits of other scripts included), or a value outside 64 bits.
std::optional<qint64> parseDecimalInteger(QStringView text);
// The same over bytes (ASCII; any other byte is not a digit).
std::optional<qint64> parseDecimalInteger(std::string_view text);

}  // namespace tarnwick
