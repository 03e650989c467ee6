/*
 * Builds a deterministic ExecuteStatement reply as JSON text, with column metadata for a fixed set
 * of columns and then one array of fields per record. A Mersenne Twister seeded by the caller
 * drives every random choice. Fields are drawn row by row in column order, so the same seed and
 * record count always produce the same bytes. Adding, removing or reordering a draw shifts every
 * value after it. The values mix nulls, strings with quotes and non-ASCII characters, binary
 * blobs, arrays and large integers, so a decoder meets each value shape it handles.
 */
#include "ReplyGenerator.h"

#include "client/RequestEncoding.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <random>
#include <string_view>

namespace tarnwick::bench {

namespace {

// One entry per generated column, in the order fields appear in every record.
struct Column {
    const char* name;
    const char* typeName;
    int type;  // the JDBC type number the service reports
};

constexpr std::array<Column, kGeneratedColumns> kColumns = {{
    {"id", "int8", -5},
    {"customer_name", "varchar", 12},
    {"price", "numeric", 2},
    {"is_active", "bool", -7},
    {"created_at", "timestamptz", 93},
    {"note", "text", 12},
    {"thumbnail", "bytea", -2},
    {"tags", "_text", 2003},
    {"quantity", "int4", 4},
    {"ratio", "float8", 8},
    {"city", "varchar", 12},
    {"attributes", "jsonb", 1111},
    {"external_id", "uuid", 1111},
    {"scores", "_float8", 2003},
    {"revision", "int8", -5},
    {"email", "varchar", 12},
    {"description", "text", 12},
    {"checksum", "bytea", -2},
    {"deleted", "bool", -7},
    {"ranks", "_int4", 2003},
}};

// The names include apostrophes and double quotes that need JSON escaping, and non-ASCII
// characters that make the output multi-byte UTF-8.
constexpr std::array<std::string_view, 12> kNames = {
    "Zo\u00eb O'Brien",
    "Ren\u00e9e \"Ray\" M\u00fcller",
    "\u5c71\u7530 \u592a\u90ce",
    "\u00c5sa Str\u00f6m",
    "Jos\u00e9 \u00c1lvarez",
    "Fran\u00e7ois Dupr\u00e9",
    "Anna Smith",
    "\u041e\u043b\u044c\u0433\u0430 \u0418\u0432\u0430\u043d\u043e\u0432\u0430",
    "Li Wei",
    "S\u00f8ren Kierkegaard",
    "M\u00e1rta Kov\u00e1cs",
    "Ng\u01b0\u1ec5n V\u0103n An"};

constexpr std::array<std::string_view, 8> kCities = {
    "Z\u00fcrich",    "K\u00f8benhavn", "S\u00e3o Paulo", "\u6771\u4eac",
    "Reykjav\u00edk", "Krak\u00f3w",    "Montr\u00e9al",  "New York"};

constexpr std::array<std::string_view, 6> kWords = {"lorem", "ipsum",     "d\u00f6lor",
                                                    "sit",   "\u00e4met", "consectetur"};

void appendBase64(std::string& out, const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.push_back('"');
    std::size_t i = 0;
    // Every full group of 3 bytes becomes 4 characters. For example, 5 input bytes give one group
    // and a remainder of 2.
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto n = (static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        // A remainder of 2 yields three characters and one '=', and a remainder of 1 yields two
        // characters and "==". The 5-byte example thus ends as 8 characters.
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    out.push_back('"');
}

std::string formatDouble(double value) {
    // The shortest form of any double fits well within 32 characters, so to_chars does not run out
    // of room here.
    char buffer[32];
    // The shortest text that reads back as the same double, as the service writes them.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) {
        // n must be nonzero. The modulo gives a slight bias toward small values, which is harmless
        // for test data.
        return static_cast<std::size_t>(random_() % static_cast<std::uint32_t>(n));
    }
    bool chance(unsigned percent) { return below(100) < percent; }

    std::string bytes(std::size_t count) {
        std::string out(count, '\0');
        for (char& c : out) {
            c = static_cast<char>(random_() & 0xff);
        }
        return out;
    }

    std::string words(std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                // The newline test comes first. So word 9 is preceded by a newline, word 13 by a
                // tab, and word 117, a multiple of both, by a newline.
                out.append(i % 9 == 0 ? "\n" : (i % 13 == 0 ? "\t" : " "));
            }
            out.append(kWords[below(kWords.size())]);
        }
        return out;
    }

    void field(std::string& out, std::size_t column, std::size_t row) {
        auto text = [&](std::string_view value) {
            out.append(R"({"stringValue":)");
            client::appendJsonString(out, value);
            out.push_back('}');
        };
        auto number = [&](long long value) {
            out.append(R"({"longValue":)").append(std::to_string(value)).push_back('}');
        };
        auto real = [&](double value) {
            out.append(R"({"doubleValue":)").append(formatDouble(value)).push_back('}');
        };
        auto boolean = [&](bool value) {
            out.append(R"({"booleanValue":)").append(value ? "true" : "false").push_back('}');
        };
        auto blob = [&](std::size_t size) {
            out.append(R"({"blobValue":)");
            appendBase64(out, bytes(size));
            out.push_back('}');
        };
        auto null = [&] { out.append(R"({"isNull":true})"); };

        switch (column) {
            case 0:
                // Ids start at 1 while the email column uses the 0-based row, so row 0 has id 1
                // and user0.
                number(static_cast<long long>(row) + 1);
                break;
            case 1:
                text(kNames[below(kNames.size())]);
                break;
            case 2:
                // Decimals are drawn from 10..99, so there are always two digits. For example,
                // draws 4217 and 3 give "4217.13", sent as a string the way numeric values are.
                out.append(R"({"stringValue":")")
                    .append(std::to_string(below(100000)))
                    .append(".")
                    .append(std::to_string(10 + below(90)))
                    .append("\"}");
                break;
            case 3:
                boolean(chance(70));
                break;
            case 4: {
                char stamp[40];
                // Days stop at 28, so every month gives a real date. below returns size_t, hence
                // %zu.
                std::snprintf(stamp, sizeof stamp, "2024-%02zu-%02zu %02zu:%02zu:%02zu.%06zu",
                              1 + below(12), 1 + below(28), below(24), below(60), below(60),
                              below(1000000));
                text(stamp);
                break;
            }
            case 5:
                if (chance(40)) {
                    null();
                } else {
                    text(words(2 + below(6)));
                }
                break;
            case 6:
                if (chance(20)) {
                    null();
                } else {
                    blob(8 + below(24));
                }
                break;
            case 7: {
                out.append(R"({"arrayValue":{"stringValues":[)");
                const std::size_t count = below(4);
                for (std::size_t i = 0; i < count; ++i) {
                    if (i > 0) {
                        out.push_back(',');
                    }
                    client::appendJsonString(out, kWords[below(kWords.size())]);
                }
                out.append("]}}");
                break;
            }
            case 8:
                number(static_cast<long long>(below(1000)));
                break;
            case 9:
                // A 32-bit draw divided by 2^32 lies in [0, 1).
                real(static_cast<double>(random_()) / 4294967296.0);
                break;
            case 10:
                text(kCities[below(kCities.size())]);
                break;
            case 11:
                if (chance(30)) {
                    null();
                    break;
                }
                // The JSON object travels as the text of a stringValue, so its quotes are escaped
                // a second time by appendJsonString.
                text(R"({"size":")" + std::to_string(below(50)) + R"(","colour":"bl\u00e5"})");
                break;
            case 12: {
                char uuid[40];
                // The version digit 4 and the variant digit a are fixed, with the rest random. The
                // last group is a 32-bit draw shifted up 16 bits to fill 12 hex digits.
                std::snprintf(uuid, sizeof uuid, "%08x-%04x-4%03x-a%03x-%012llx",
                              static_cast<unsigned>(random_()),
                              static_cast<unsigned>(random_() & 0xffff),
                              static_cast<unsigned>(random_() & 0xfff),
                              static_cast<unsigned>(random_() & 0xfff),
                              static_cast<unsigned long long>(random_()) * 65536ull);
                text(uuid);
                break;
            }
            case 13: {
                out.append(R"({"arrayValue":{"doubleValues":[)");
                const std::size_t count = 1 + below(3);
                for (std::size_t i = 0; i < count; ++i) {
                    if (i > 0) {
                        out.push_back(',');
                    }
                    out.append(chance(10)
                                   ? "null"
                                   : formatDouble(static_cast<double>(below(100000)) / 100.0));
                }
                out.append("]}}");
                break;
            }
            case 14:
                // A 31-bit draw times 2147483647 stays below 2^62, so it fits in long long while
                // still reaching values far past 32 bits.
                number(static_cast<long long>(random_() >> 1) * 2147483647LL);
                break;
            case 15:
                text("user" + std::to_string(row) + "@example.com");
                break;
            case 16:
                text("\"" + words(2 + below(5)) + "\" \u2014 \u00e9t\u00e9 \U0001F600");
                break;
            case 17:
                blob(12);
                break;
            case 18:
                if (chance(10)) {
                    null();
                } else {
                    boolean(chance(5));
                }
                break;
            // Every column index past 18 lands here, which in kColumns is the last, the
            // integer-array column.
            default: {
                out.append(R"({"arrayValue":{"longValues":[)");
                const std::size_t count = below(6);
                for (std::size_t i = 0; i < count; ++i) {
                    if (i > 0) {
                        out.push_back(',');
                    }
                    out.append(std::to_string(below(500)));
                }
                out.append("]}}");
                break;
            }
        }
    }

private:
    std::mt19937 random_;
};

}  // namespace

std::string generateExecuteStatementReply(std::size_t records, std::uint32_t seed) {
    Generator generator(seed);
    std::string out;
    // The reserve is only a capacity hint. The string grows past it when records run longer.
    out.reserve(records * 760 + 8192);
    out.append(R"({"columnMetadata":[)");
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        if (c > 0) {
            out.push_back(',');
        }
        const Column& column = kColumns[c];
        out.append(R"({"arrayBaseColumnType":0,"isAutoIncrement":false,"isCaseSensitive":)");
        // Only columns whose type number is 12 are marked case-sensitive.
        out.append(column.type == 12 ? "true" : "false");
        out.append(R"(,"isCurrency":false,"isSigned":true,"label":")").append(column.name);
        out.append(R"(","name":")").append(column.name);
        out.append(R"(","nullable":1,"precision":2147483647,"scale":0,"schemaName":"",)");
        out.append(R"("tableName":"orders","type":)").append(std::to_string(column.type));
        out.append(R"(,"typeName":")").append(column.typeName).append("\"}");
    }
    out.append(R"(],"numberOfRecordsUpdated":0,"records":[)");
    for (std::size_t row = 0; row < records; ++row) {
        if (row > 0) {
            out.push_back(',');
        }
        out.push_back('[');
        for (std::size_t column = 0; column < kColumns.size(); ++column) {
            if (column > 0) {
                out.push_back(',');
            }
            // Fields are drawn in this exact order, which keeps the output reproducible for a
            // given seed.
            generator.field(out, column, row);
        }
        out.push_back(']');
    }
    out.append("]}");
    return out;
}

}  // namespace tarnwick::bench
