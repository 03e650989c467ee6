/*
 * Tests how doubles and CellValue cells are rendered as text, and how CellValue equality behaves.
 * A parameterized suite checks fixed value/text pairs. Two property tests pass random bit patterns
 * and random magnitudes through formatDouble and parse the text back with strtod. They require an
 * exact round trip and check where positional form gives way to exponential form. Table-driven
 * tests then compare displayText with textValue for each cell kind and check that == gives the
 * same answer in both argument orders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/CellValue.h"

using tarnwick::CellValue;
using tarnwick::formatDouble;

namespace {

struct DoubleCase {
    double value;
    const char* text;
};

// gtest uses this to name a failing parameter by its expected text instead of dumping the struct's
// bytes.
void PrintTo(const DoubleCase& c, std::ostream* os) {
    *os << c.text;
}

class DoubleText : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleText, RendersShortestRoundTripForm) {
    EXPECT_EQ(formatDouble(GetParam().value).toStdString(), GetParam().text);
}

// The table pins the switch points. 0.0001 stays positional but 0.00001 becomes "1e-05". 2^53
// (9007199254740992) stays positional with ".0", while 2^54 goes exponential. Exponents are padded
// to at least two digits.
INSTANTIATE_TEST_SUITE_P(
    Examples, DoubleText,
    ::testing::Values(
        DoubleCase{1.0, "1.0"}, DoubleCase{0.1, "0.1"}, DoubleCase{-2.5, "-2.5"},
        DoubleCase{123.456, "123.456"}, DoubleCase{0.0001, "0.0001"}, DoubleCase{100.0, "100.0"},
        DoubleCase{0.00001, "1e-05"}, DoubleCase{1.5e-7, "1.5e-07"}, DoubleCase{1e17, "1e+17"},
        DoubleCase{1.7976931348623157e308, "1.7976931348623157e+308"}, DoubleCase{5e-324, "5e-324"},
        DoubleCase{9007199254740992.0, "9007199254740992.0"},
        DoubleCase{18014398509481984.0, "1.8014398509481984e+16"}, DoubleCase{0.0, "0.0"},
        DoubleCase{-0.0, "-0.0"}, DoubleCase{std::nan(""), "nan"},
        DoubleCase{std::numeric_limits<double>::infinity(), "inf"},
        DoubleCase{-std::numeric_limits<double>::infinity(), "-inf"},
        DoubleCase{0.30000000000000004, "0.30000000000000004"},
        DoubleCase{1e-4 * 0.999, "9.99e-05"}, DoubleCase{12345678.9, "12345678.9"},
        DoubleCase{-0.00012, "-0.00012"}, DoubleCase{1e16, "1e+16"},
        DoubleCase{1e15, "1000000000000000.0"}, DoubleCase{1e300, "1e+300"},
        DoubleCase{2.5e-100, "2.5e-100"}));

TEST(DoubleTextProperty, RandomBitPatternsReadBackExactly) {
    // A fixed seed makes every run test the same values.
    std::mt19937_64 rng(20261212);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = rng();
        double v;
        // memcpy reinterprets the 64 random bits as a double without breaking aliasing rules, so
        // subnormals, both zeroes and both signs all occur. NaN and infinities are skipped, so
        // only finite values are compared bit for bit.
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v) || std::isinf(v))
            continue;
        const std::string text = formatDouble(v).toStdString();
        const double back = std::strtod(text.c_str(), nullptr);
        std::uint64_t backBits;
        std::memcpy(&backBits, &back, sizeof back);
        // Comparing bits rather than values separates -0.0 from 0.0, so a sign dropped from zero
        // fails here.
        ASSERT_EQ(backBits, bits) << text;
        // Positional texts always carry a point; exponential ones carry a signed two-digit
        // or longer exponent.
        const auto e = text.find('e');
        if (e == std::string::npos) {
            ASSERT_NE(text.find('.'), std::string::npos) << text;
        } else {
            ASSERT_TRUE(text[e + 1] == '+' || text[e + 1] == '-') << text;
            // This counts the characters after the 'e' and its sign. For "1e-05": size 5, e = 1, 5
            // - 1 - 2 = 2.
            ASSERT_GE(text.size() - e - 2, 2u) << text;
        }
    }
}

TEST(DoubleTextProperty, RandomMagnitudesReadBackExactly) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-10, 10);
    std::uniform_int_distribution<int> exp(-12, 20);
    for (int i = 0; i < 100000; ++i) {
        // The magnitudes span roughly 1e-12 to 1e21, which crosses both edges of the positional
        // range.
        const double v = mant(rng) * std::pow(10.0, exp(rng));
        const std::string text = formatDouble(v).toStdString();
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
        const double mag = std::fabs(v);
        // Positional form covers magnitudes from 1e-4 up to 2^53 inclusive. For example, 0.999e-4
        // falls below the range and must be exponential.
        const bool positional = mag >= 1e-4 && mag <= 9007199254740992.0;
        ASSERT_EQ(text.find('e') == std::string::npos, positional) << text;
    }
}

struct DisplayCase {
    const char* label;
    CellValue cell;
    const char* text;
    bool hasTextValue;
};

// Null is the only case with no textValue. Its display "NULL" is identical to that of the string
// "NULL", so only textValue tells the two apart.
TEST(CellValueDisplay, EveryCase) {
    const DisplayCase cases[] = {
        {"true", CellValue::boolean(true), "true", true},
        {"false", CellValue::boolean(false), "false", true},
        {"int min", CellValue::integer(std::numeric_limits<qint64>::min()), "-9223372036854775808",
         true},
        {"int", CellValue::integer(1234567), "1234567", true},
        {"double", CellValue::real(1.0), "1.0", true},
        {"string NULL", CellValue::string(QStringLiteral("NULL")), "NULL", true},
        {"string with breaks", CellValue::string(QStringLiteral("a\tb\nc")), "a\tb\nc", true},
        {"empty string", CellValue::string(QString()), "", true},
        {"blob 0", CellValue::blob(QByteArray()), "<0 bytes>", true},
        {"blob 1", CellValue::blob(QByteArray("x")), "<1 bytes>", true},
        {"blob 3", CellValue::blob(QByteArray("\0\1\2", 3)), "<3 bytes>", true},
        {"other", CellValue::other(QStringLiteral("{1,2}")), "{1,2}", true},
        {"null", CellValue::null(), "NULL", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cell.displayText().toStdString(), c.text) << c.label;
        EXPECT_EQ(c.cell.textValue().has_value(), c.hasTextValue) << c.label;
        if (c.hasTextValue) {
            // For every non-null kind, textValue must match displayText exactly, including the "<n
            // bytes>" summary for blobs.
            EXPECT_EQ(*c.cell.textValue(), c.cell.displayText()) << c.label;
        }
    }
}

// Equality needs the same kind and the same payload. Integer 1 and real 1.0 differ, NaN never
// equals NaN, and 0.0 equals -0.0. Composed and decomposed forms of the same accented string
// compare equal, but case still matters.
TEST(CellValueEquality, SameCaseAndPayloadOnly) {
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    struct Pair {
        const char* label;
        CellValue a, b;
        bool equal;
    };
    const Pair pairs[] = {
        {"int vs double", CellValue::integer(1), CellValue::real(1.0), false},
        {"string vs other", CellValue::string(QStringLiteral("x")),
         CellValue::other(QStringLiteral("x")), false},
        {"nan", CellValue::real(std::nan("")), CellValue::real(std::nan("")), false},
        {"zeroes", CellValue::real(0.0), CellValue::real(-0.0), true},
        {"blobs", CellValue::blob(QByteArray("ab")), CellValue::blob(QByteArray("ab")), true},
        {"blobs differ", CellValue::blob(QByteArray("ab")), CellValue::blob(QByteArray("ac")),
         false},
        {"nulls", CellValue::null(), CellValue(), true},
        {"null vs NULL text", CellValue::null(), CellValue::string(QStringLiteral("NULL")), false},
        {"bools", CellValue::boolean(true), CellValue::boolean(true), true},
        {"canonical forms", CellValue::string(composed), CellValue::string(decomposed), true},
        {"other canonical", CellValue::other(composed), CellValue::other(decomposed), true},
        {"case matters", CellValue::string(QStringLiteral("a")),
         CellValue::string(QStringLiteral("A")), false},
    };
    for (const auto& p : pairs) {
        // Both argument orders are checked, so an operator that is not symmetric fails.
        EXPECT_EQ(p.a == p.b, p.equal) << p.label;
        EXPECT_EQ(p.b == p.a, p.equal) << p.label;
    }
}

}  // namespace
