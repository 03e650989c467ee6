/*
 * Renders result cells as text and compares them. formatDoubleInto gets the shortest round-trip
 * digits from std::to_chars in scientific form. For magnitudes between 1e-4 and 2^53 it rewrites
 * those digits in positional form, directly into a caller buffer. formatDouble wraps that buffer
 * into a QString, and displayText uses it for double cells.
 */
#include "core/CellValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/DecimalInteger.h"
#include "core/UnicodeText.h"

namespace tarnwick {

size_t formatDoubleInto(double v, char* out) {
    const auto put = [out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return text.size();
    };
    if (std::isnan(v))
        return put("nan");
    if (std::isinf(v))
        return put(v > 0 ? "inf" : "-inf");
    // Zero has to be handled here because it falls below the 1e-4 bound and would otherwise come
    // out as "0e+00".
    if (v == 0)
        return put(std::signbit(v) ? "-0.0" : "0.0");

    // Shortest round-trip digits in scientific form: "-d.ddde-XX".
    char buf[64];
    // Scientific format without a precision gives the shortest digits that round-trip, such as
    // "1.5e+03". A 64-byte buffer is enough for any double in this form.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));

    const double mag = std::fabs(v);
    // Outside the positional range the scientific text is written unchanged, for example "1e-05"
    // or "1e+17".
    if (mag < 1e-4 || mag > 9007199254740992.0)
        return put(sci);

    const bool negative = sci.front() == '-';
    const size_t ePos = sci.find('e');
    char digits[32];
    size_t digitCount = 0;
    // Collects the mantissa digits without the sign and the point: "-1.2345e+02" gives the digits
    // "12345" with negative set.
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.')
            digits[digitCount++] = c;
    }
    // At most three digits after the sign ("e-05", "e+308").
    const int exponent = static_cast<int>(parseDecimalInteger(sci.substr(ePos + 1)).value_or(0));

    // Positional: at most 16 integer digits (the magnitude is at most 2^53) or "0." and three
    // zeros before at most 17 digits.
    size_t n = 0;
    if (negative)
        out[n++] = '-';
    // For example, 1.5e+03 gives intLen 4, so the digits "15" are padded to "1500.0". For
    // 1.2345e+02, intLen is 3, giving "123.45".
    if (exponent >= 0) {
        const size_t intLen = static_cast<size_t>(exponent) + 1;
        if (digitCount <= intLen) {
            std::memcpy(out + n, digits, digitCount);
            n += digitCount;
            std::memset(out + n, '0', intLen - digitCount);
            n += intLen - digitCount;
            out[n++] = '.';
            out[n++] = '0';
        } else {
            std::memcpy(out + n, digits, intLen);
            n += intLen;
            out[n++] = '.';
            std::memcpy(out + n, digits + intLen, digitCount - intLen);
            n += digitCount - intLen;
        }
    } else {
        // For example, 1.5e-03 gives two zeros after "0.", producing "0.0015".
        out[n++] = '0';
        out[n++] = '.';
        const size_t zeros = static_cast<size_t>(-exponent - 1);
        std::memset(out + n, '0', zeros);
        n += zeros;
        std::memcpy(out + n, digits, digitCount);
        n += digitCount;
    }
    return n;
}

QString formatDouble(double v) {
    char text[kFormattedDoubleMax];
    const size_t size = formatDoubleInto(v, text);
    // Latin-1 is sufficient because formatDoubleInto writes only ASCII.
    return QString::fromLatin1(text, static_cast<qsizetype>(size));
}

QString CellValue::displayText() const {
    switch (kind()) {
        case Kind::Bool:
            return boolValue() ? QStringLiteral("true") : QStringLiteral("false");
        case Kind::Int:
            return QString::number(intValue());
        case Kind::Double:
            return formatDouble(doubleValue());
        case Kind::String:
            return stringValue();
        case Kind::Blob:
            // Blobs show only their size, such as "<12 bytes>", never their bytes.
            return QStringLiteral("<") + QString::number(blobValue().size()) +
                   QStringLiteral(" bytes>");
        case Kind::Other:
            return otherValue();
        case Kind::Null:
            return QStringLiteral("NULL");
    }
    // Reached only for a kind value outside the enum.
    return {};
}

std::optional<QString> CellValue::textValue() const {
    if (isNull())
        return std::nullopt;
    return displayText();
}

bool operator==(const CellValue& a, const CellValue& b) {
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
        case CellValue::Kind::Bool:
            return a.boolValue() == b.boolValue();
        case CellValue::Kind::Int:
            return a.intValue() == b.intValue();
        case CellValue::Kind::Double:
            // IEEE comparison: NaN never equals itself, and 0.0 equals -0.0.
            return a.doubleValue() == b.doubleValue();
        case CellValue::Kind::String:
            // Strings and other texts compare through textEquals rather than through QString's own
            // operator.
            return textEquals(a.stringValue(), b.stringValue());
        case CellValue::Kind::Blob:
            return a.blobValue() == b.blobValue();
        case CellValue::Kind::Other:
            return textEquals(a.otherValue(), b.otherValue());
        case CellValue::Kind::Null:
            return true;
    }
    return false;
}

}  // namespace tarnwick
