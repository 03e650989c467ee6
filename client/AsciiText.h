#pragma once

// Small ASCII text helpers shared inside the client. HTTP names, AWS codes and signing input
// are ASCII by definition, so these look at bytes and never at the locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::client::ascii {

// White space as it ends a line of HTTP or JSON text.
inline constexpr std::string_view kLineSpace = " \t\r\n";

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c);
}

// True for a non-empty run of decimal digits.
inline bool isDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

inline char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = lowerChar(c);
    }
    return out;
}

// `text` without the characters of `front` at its start and those of `back` at its end.
inline std::string_view trimmed(std::string_view text, std::string_view front = kLineSpace,
                                std::string_view back = kLineSpace) {
    while (!text.empty() && front.find(text.front()) != std::string_view::npos) {
        text.remove_prefix(1);
    }
    while (!text.empty() && back.find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
    return text;
}

// Calls `part(std::string_view)` for each piece of `text` between separators, empty pieces
// included: "/a//b/" gives "", "a", "", "b", "".
template <typename Part>
void forEachPart(std::string_view text, char separator, Part part) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        part(text.substr(start, end - start));
        start = end + 1;
    }
}

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Appends the two hex digits of `byte`, from the given digit table.
inline void appendHexByte(std::string& out, unsigned char byte,
                          const char (&digits)[17] = kLowerHexDigits) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0f]);
}

// Lower-case hex of `size` bytes.
inline std::string lowerHex(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        appendHexByte(out, data[i]);
    }
    return out;
}

// The value of one hex digit of either case; -1 for any other character.
inline int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace tarnwick::client::ascii
