#include "core/DecimalInteger.h"

namespace tarnwick {

namespace {

// `Unit` is char or char16_t; a code unit is a digit only when it is one of the ten ASCII
// digits, so neither a byte of a UTF-8 sequence nor a UTF-16 unit of another script passes.
template <typename Unit>
std::optional<qint64> parse(const Unit* at, const Unit* end) {
    bool negative = false;
    if (at != end && (*at == Unit('+') || *at == Unit('-'))) {
        negative = *at == Unit('-');
        ++at;
    }
    if (at == end)
        return std::nullopt;
    // The magnitude is gathered unsigned so that the most negative value fits as well.
    const quint64 limit = negative ? quint64{1} << 63 : (quint64{1} << 63) - 1;
    quint64 magnitude = 0;
    for (; at != end; ++at) {
        if (*at < Unit('0') || *at > Unit('9'))
            return std::nullopt;
        const auto digit = static_cast<quint64>(*at - Unit('0'));
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Two's complement: 0 - 2^63 is the most negative value.
    return static_cast<qint64>(negative ? 0 - magnitude : magnitude);
}

}  // namespace

std::optional<qint64> parseDecimalInteger(QStringView text) {
    return parse(text.utf16(), text.utf16() + text.size());
}

std::optional<qint64> parseDecimalInteger(std::string_view text) {
    return parse(text.data(), text.data() + text.size());
}

}  // namespace tarnwick
