// The one decimal-integer reader: each case is read both from UTF-16 and from bytes (the UTF-8
// of the same text), and both readings must agree.

#include <gtest/gtest.h>

#include <QString>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/DecimalInteger.h"

namespace tarnwick {
namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

struct DecimalCase {
    std::string_view text;  // UTF-8
    std::optional<qint64> value;
};

void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class DecimalInteger : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalInteger, ReadsSignAndAsciiDigitsWithin64Bits) {
    const DecimalCase& c = GetParam();
    const QString utf16 = QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
    EXPECT_EQ(parseDecimalInteger(QStringView(utf16)), c.value);
    EXPECT_EQ(parseDecimalInteger(c.text), c.value);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalInteger,
    ::testing::Values(
        // Digits, with or without a sign.
        DecimalCase{"0", 0}, DecimalCase{"7", 7}, DecimalCase{"1234567890", 1234567890},
        DecimalCase{"+7", 7}, DecimalCase{"-7", -7}, DecimalCase{"+0", 0}, DecimalCase{"-0", 0},
        // Leading zeros, also beyond the 19 digits a 64-bit value has.
        DecimalCase{"007", 7}, DecimalCase{"-007", -7},
        DecimalCase{"0000000000000000000000009223372036854775807", kMax},
        // Both ends of 64 bits, and one past each; the unsigned ends as well.
        DecimalCase{"9223372036854775807", kMax}, DecimalCase{"-9223372036854775808", kMin},
        DecimalCase{"9223372036854775808", std::nullopt},
        DecimalCase{"+9223372036854775808", std::nullopt},
        DecimalCase{"-9223372036854775809", std::nullopt},
        DecimalCase{"9223372036854775810", std::nullopt},
        DecimalCase{"18446744073709551615", std::nullopt},
        DecimalCase{"18446744073709551616", std::nullopt},
        DecimalCase{"99999999999999999999999999", std::nullopt},
        // Empty, a sign alone, doubled signs.
        DecimalCase{"", std::nullopt}, DecimalCase{"+", std::nullopt},
        DecimalCase{"-", std::nullopt}, DecimalCase{"+-7", std::nullopt},
        DecimalCase{"--7", std::nullopt}, DecimalCase{"7-", std::nullopt},
        // Anything that is not an ASCII digit, anywhere.
        DecimalCase{" 7", std::nullopt}, DecimalCase{"7 ", std::nullopt},
        DecimalCase{"7\n", std::nullopt}, DecimalCase{"7\0"sv, std::nullopt},
        DecimalCase{"7.0", std::nullopt}, DecimalCase{"1e3", std::nullopt},
        DecimalCase{"0x10", std::nullopt}, DecimalCase{"1_000", std::nullopt},
        DecimalCase{"1,000", std::nullopt}, DecimalCase{"NULL", std::nullopt},
        DecimalCase{"/", std::nullopt}, DecimalCase{":", std::nullopt},  // '0' - 1, '9' + 1
        // Digits of other scripts and digit-like characters.
        DecimalCase{"\u0667", std::nullopt},      // ARABIC-INDIC DIGIT SEVEN
        DecimalCase{"1\u0667", std::nullopt},     // after an ASCII digit
        DecimalCase{"\uFF17", std::nullopt},      // FULLWIDTH DIGIT SEVEN
        DecimalCase{"\u00B2", std::nullopt},      // SUPERSCRIPT TWO
        DecimalCase{"\u0967", std::nullopt},      // DEVANAGARI DIGIT ONE
        DecimalCase{"\U0001D7D5", std::nullopt},  // MATHEMATICAL BOLD DIGIT SEVEN
        DecimalCase{"\u2212"
                    "7",
                    std::nullopt}));  // MINUS SIGN

// The ten digits one by one, so that no digit reads as another.
TEST(DecimalIntegerDigits, EachDigitReadsAsItsValue) {
    for (qint64 d = 0; d <= 9; ++d) {
        const std::string text(1, static_cast<char>('0' + d));
        EXPECT_EQ(parseDecimalInteger(text), d);
        EXPECT_EQ(parseDecimalInteger(QString::fromLatin1(text.data(), 1)), d);
        EXPECT_EQ(parseDecimalInteger("-" + text + text), -(d * 10 + d));
    }
}

}  // namespace
}  // namespace tarnwick
