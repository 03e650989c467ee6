#include "CellValue.h"

#include <charconv>
#include <cmath>
#include <string>

#include "UnicodeText.h"

namespace tarnwick {

QString formatDouble(double v) {
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (v == 0)
        return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: "-d.ddde-XX".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));

    const double mag = std::fabs(v);
    if (mag < 1e-4 || mag > 9007199254740992.0)
        return QString::fromLatin1(sci.data(), sci.size());

    const bool negative = sci.front() == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);

    std::string out;
    if (negative)
        out.push_back('-');
    if (exponent >= 0) {
        const size_t intLen = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out += digits;
            out.append(intLen - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, intLen);
            out.push_back('.');
            out += digits.substr(intLen);
        }
    } else {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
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
            return QStringLiteral("<") + QString::number(blobValue().size()) +
                   QStringLiteral(" bytes>");
        case Kind::Other:
            return otherValue();
        case Kind::Null:
            return QStringLiteral("NULL");
    }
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
            return a.doubleValue() == b.doubleValue();
        case CellValue::Kind::String:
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
