/*
 * Tests the ASCII text helpers one function group at a time: trimming with separate sets for the
 * front and the back, splitting on a separator, lower-casing, digit checks, and hex encoding and
 * decoding. Trimming and splitting run over tables of cases, so a failing row shows its own text.
 */
#include "client/AsciiText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnwick::client {
namespace {

TEST(AsciiText, TrimmedTakesOnlyTheGivenCharactersFromEachEnd) {
    struct Case {
        std::string_view text;
        std::string_view front;
        std::string_view back;
        std::string_view expected;
    };
    // The third row trims to nothing, because every character is a blank. The fourth keeps all
    // three bytes, because NUL is not in kLineSpace and so is never trimmed.
    const Case cases[] = {
        {" \t\r\nx y\r\n", ascii::kLineSpace, ascii::kLineSpace, "x y"},
        // The header-line trim: a leading line end is not a blank and stays.
        {"\rName: v\r\n", " \t", ascii::kLineSpace, "\rName: v"},
        {"  \t", " \t", ascii::kLineSpace, ""},
        {std::string_view("\0x\0", 3), ascii::kLineSpace, ascii::kLineSpace,
         std::string_view("\0x\0", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii::trimmed(c.text, c.front, c.back), c.expected);
    }
}

TEST(AsciiText, ForEachPartKeepsEmptyPieces) {
    // Each separator adds one piece, so n separators always give n+1 pieces. "" gives one empty
    // piece, and "/a//b/" has four separators and gives five pieces, three of them empty.
    const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"/a//b/", {"", "a", "", "b", ""}},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<std::string_view> parts;
        ascii::forEachPart(text, '/', [&parts](std::string_view part) { parts.push_back(part); });
        EXPECT_EQ(parts, expected) << text;
    }
}

TEST(AsciiText, CaseDigitsAndHexLookOnlyAtAscii) {
    // Only ASCII letters change case. The two bytes at or above 0x80 come back as they were, and
    // the final Z still becomes z.
    EXPECT_EQ(ascii::lowerCase("X-Amz-Date \xC3\x84Z"), "x-amz-date \xC3\x84z");
    EXPECT_TRUE(ascii::isDigits("0123456789"));
    EXPECT_FALSE(ascii::isDigits(""));
    EXPECT_FALSE(ascii::isDigits("12a"));
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    // Each byte always gives two digits and keeps its leading zero, so 0x0f becomes "0f".
    EXPECT_EQ(ascii::lowerHex(bytes, sizeof bytes), "000fa5ff");
    std::string upper;
    ascii::appendHexByte(upper, 0xab, ascii::kUpperHexDigits);
    EXPECT_EQ(upper, "AB");
    EXPECT_EQ(ascii::hexValue('7'), 7);
    EXPECT_EQ(ascii::hexValue('b'), 11);
    EXPECT_EQ(ascii::hexValue('F'), 15);
    // A character that is not a hex digit gives -1, not 0.
    EXPECT_EQ(ascii::hexValue('g'), -1);
}

}  // namespace
}  // namespace tarnwick::client
