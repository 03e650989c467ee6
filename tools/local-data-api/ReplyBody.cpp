/*
 * Turns the rows of a statement, given as PostgreSQL text values, into the ExecuteStatement reply
 * by appending JSON text directly. replyBody writes either the update count alone or the optional
 * columnMetadata followed by the records. appendRecords works out each column's Kind once and then
 * sends every value through appendScalarField or appendArrayField; both of those use
 * appendScalarValue to encode single items. Strings are checked for UTF-8 before they reach the
 * client's encoder. The pgtext helpers parse array literals, shorten timestamps and base64 the
 * bytea bytes; no state is kept between calls.
 */
#include "ReplyBody.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "client/RequestEncoding.h"

namespace tarnwick::localapi {

namespace {

using nlohmann::json;

// strtod must consume the whole text: "" and "1.5x" fail on `end`, while "NaN" and "Infinity"
// parse but fail isfinite, so only finite numbers come back.
std::optional<double> finiteDouble(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string unescapeBytea(const std::string& text) {
    std::size_t length = 0;
    // PQunescapeBytea decodes PostgreSQL's bytea text output into raw bytes; they are copied into
    // the string before PQfreemem releases libpq's buffer.
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.c_str()), &length);
    std::string result(reinterpret_cast<const char*>(bytes), length);
    PQfreemem(bytes);
    return result;
}

std::int64_t toLong(const std::string& text) {
    std::int64_t value = 0;
    // The from_chars result is not checked: the leading integer is read, and text with no leading
    // number leaves the value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // `extra` is the number of continuation bytes and `min` the smallest code point that needs
        // this length; for example, C3 A9 gives extra 1 and code (0x03 << 6) | 0x29 = 0xE9, which
        // is at least 0x80.
        int extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if ((*p & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = *p & 0x07;
        } else {
            // A stray continuation byte (10xxxxxx) or a lead byte of F8 and above starts no valid
            // sequence.
            return false;
        }
        // The lead byte must still have `extra` bytes after it; a C3 at the last position gives
        // end - p == 1 == extra and is rejected.
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i] & 0x3F);
        }
        // This rejects overlong forms (C0 80 decodes to 0, which is below 0x80), UTF-16 surrogate
        // values and anything past the Unicode range.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

// Text as a JSON string with the client's own encoder. A UTF8 database only hands over UTF-8;
// other bytes (an SQL_ASCII database) become U+FFFD.
void appendText(std::string& out, std::string_view text) {
    if (isUtf8(text)) {
        client::appendJsonString(out, text);
    } else {
        // nlohmann's replace handler writes U+FFFD for each invalid sequence, and ensure_ascii
        // false keeps the valid non-ASCII text as it is.
        out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

void appendLong(std::string& out, std::int64_t value) {
    // 24 bytes hold the longest int64, "-9223372036854775808" (20 characters).
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The shortest text that reads back as the same double; whole numbers keep a ".0" so that they
// stay JSON doubles to a reader that tells integers apart.
void appendDouble(std::string& out, double value) {
    char buffer[32];
    // to_chars with no format gives the shortest round-trip form: 3.0 prints "3" and becomes
    // "3.0", while 1e20 prints "1e+20" and already counts as a double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) {
        out += ".0";
    }
}

// The JSON value of one item of a scalar kind, as a Field member or an array item holds it.
// Doubles must be finite here; the caller sends other doubles as text.
void appendScalarValue(std::string& out, Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::Bool:
            // PostgreSQL prints booleans as "t" or "f"; any other text becomes false.
            out += text == "t" ? "true" : "false";
            break;
        case Kind::Long:
            appendLong(out, toLong(text));
            break;
        case Kind::Double:
            // Neither caller sends a non-finite double here, so the 0.0 fallback is not reached
            // from them.
            appendDouble(out, finiteDouble(text).value_or(0.0));
            break;
        case Kind::Blob:
            // Base64 is plain ASCII that JSON takes as it is.
            out += '"';
            out += pgtext::base64(unescapeBytea(text));
            out += '"';
            break;
        case Kind::Timestamp:
            appendText(out, pgtext::trimTimestamp(text, false));
            break;
        case Kind::TimestampTz:
            appendText(out, pgtext::trimTimestamp(text, true));
            break;
        default:
            appendText(out, text);
            break;
    }
}

// The Field of one value of a scalar kind (arrays are handled by the caller).
void appendScalarField(std::string& out, Kind kind, const std::string& text) {
    // Kinds that are not named below, such as text and timestamps, go out under stringValue.
    const char* member = "stringValue";
    switch (kind) {
        case Kind::Bool:
            member = "booleanValue";
            break;
        case Kind::Long:
            member = "longValue";
            break;
        case Kind::Double:
            // NaN and the infinities have no JSON number: they travel as text.
            if (const std::optional<double> value = finiteDouble(text)) {
                out += "{\"doubleValue\":";
                appendDouble(out, *value);
            } else {
                out += "{\"stringValue\":";
                appendText(out, text);
            }
            out += '}';
            // The double case has already closed its Field, so it skips the shared wrapper below.
            return;
        case Kind::Blob:
            member = "blobValue";
            break;
        default:
            break;
    }
    out += "{\"";
    out += member;
    out += "\":";
    appendScalarValue(out, kind, text);
    out += '}';
}

// Writes one array column as {"arrayValue":{"<kind>Values":[...]}}, with NULL items written as
// JSON null; a multidimensional array gives an error and leaves `out` partly written.
std::optional<ApiError> appendArrayField(std::string& out, const Column& column,
                                         const std::string& text, const PgType& type,
                                         Kind elementKind) {
    bool multidimensional = false;
    auto items = pgtext::parseArray(text, type.delimiter, multidimensional);
    if (multidimensional) {
        return ApiError{400, "UnsupportedResultException",
                        "The result contains the unsupported data type " + type.name +
                            " (multidimensional array) in column " + column.name,
                        json::object()};
    }
    if (!items) {  // not a brace literal (int2vector, oidvector): pass the text on
        out += "{\"stringValue\":";
        appendText(out, text);
        out += '}';
        return std::nullopt;
    }
    // NULL items count as finite. The result only matters for double arrays: {1.5,NaN} becomes
    // stringValues ["1.5","NaN"], so every item of one array keeps a single JSON type.
    const bool allFinite =
        std::all_of(items->begin(), items->end(), [](const std::optional<std::string>& item) {
            return !item || finiteDouble(*item).has_value();
        });
    const char* member = "stringValues";
    if (elementKind == Kind::Bool) {
        member = "booleanValues";
    } else if (elementKind == Kind::Long) {
        member = "longValues";
    } else if (elementKind == Kind::Double && allFinite) {
        member = "doubleValues";
    }
    out += "{\"arrayValue\":{\"";
    out += member;
    out += "\":[";
    bool first = true;
    for (const auto& item : *items) {
        if (!first) {
            out += ',';
        }
        first = false;
        if (!item) {
            out += "null";
        } else if (elementKind == Kind::Double && !allFinite) {
            appendText(out, *item);
        } else {
            appendScalarValue(out, elementKind, *item);
        }
    }
    out += "]}}";
    return std::nullopt;
}

// The columnMetadata member: each column's type with, for a table column, its table's facts.
json columnMetadata(const std::vector<Column>& columns, const TypeMap& types,
                    const TableColumns& tableColumns) {
    // types.at throws for an OID that is not in the map, so the TypeMap must hold every column
    // type and, for arrays, its element type.
    json metadata = json::array();
    for (const auto& column : columns) {
        const PgType& type = types.at(column.type);
        // Computed columns have no catalogue entry. Those columns are reported as nullable, with
        // an empty schema and table and no auto-increment.
        const auto found = tableColumns.find({column.table, column.tableColumn});
        const TableColumn* source = found != tableColumns.end() ? &found->second : nullptr;
        const bool isArray = kindOf(column.type, type) == Kind::Array;
        metadata.push_back({
            {"name", column.name},
            {"label", column.name},
            {"typeName", type.name},
            {"type", jdbcType(column.type, type)},
            {"nullable", source && source->notNull ? 0 : 1},
            {"precision", precisionOf(column.type, column.typmod)},
            {"scale", scaleOf(column.type, column.typmod)},
            {"schemaName", source ? source->schema : ""},
            {"tableName", source ? source->table : ""},
            {"isSigned", isSigned(column.type)},
            {"isCaseSensitive", isCaseSensitive(column.type)},
            {"isCurrency", column.type == kMoney},
            {"isAutoIncrement", source && source->autoIncrement},
            {"arrayBaseColumnType", isArray ? jdbcType(type.element, types.at(type.element)) : 0},
        });
    }
    return metadata;
}

// Appends the rows as records (arrays of Fields); the error of an array value that cannot go.
std::optional<ApiError> appendRecords(std::string& text, const ResultRows& out,
                                      const TypeMap& types) {
    // Kinds are resolved once per column, not once per value; elementKinds holds a Text
    // placeholder for columns that are not arrays.
    std::vector<Kind> kinds;
    std::vector<Kind> elementKinds;
    for (const Column& column : out.columns) {
        const PgType& type = types.at(column.type);
        kinds.push_back(kindOf(column.type, type));
        elementKinds.push_back(kinds.back() == Kind::Array
                                   ? kindOf(type.element, types.at(type.element))
                                   : Kind::Text);
    }
    for (std::size_t r = 0; r < out.rows.size(); ++r) {
        const auto& row = out.rows[r];
        // Records are comma-separated and each one is a JSON array of Fields in column order.
        text += r == 0 ? "[" : ",[";
        for (std::size_t c = 0; c < out.columns.size(); ++c) {
            if (c != 0) {
                text += ',';
            }
            if (!row[c]) {
                text += "{\"isNull\":true}";
            } else if (kinds[c] == Kind::Array) {
                if (auto error = appendArrayField(text, out.columns[c], *row[c],
                                                  types.at(out.columns[c].type), elementKinds[c])) {
                    // The first array that cannot be encoded ends the whole body; replyBody
                    // returns the error and drops the partial text.
                    return error;
                }
            } else {
                appendScalarField(text, kinds[c], *row[c]);
            }
        }
        text += ']';
    }
    return std::nullopt;
}

}  // namespace

std::variant<std::string, ApiError> replyBody(const ResultRows& result, const TypeMap& types,
                                              const TableColumns* sources) {
    std::string text;
    // The reserve is the PostgreSQL text size plus half again plus 1 KiB for the framing; for
    // example, rawSize 1000 reserves 2524 bytes.
    text.reserve(result.rawSize + result.rawSize / 2 + 1024);
    text += '{';
    // A statement without a result set gets only the empty generatedFields and the update count.
    if (!result.returnsRows) {
        text += "\"generatedFields\":[],\"numberOfRecordsUpdated\":";
        appendLong(text, result.updated);
        text += '}';
        return text;
    }
    // Members are written in name order: columnMetadata, then numberOfRecordsUpdated, then
    // records.
    if (sources) {
        text += "\"columnMetadata\":";
        text += columnMetadata(result.columns, types, *sources)
                    .dump(-1, ' ', false, json::error_handler_t::replace);
        text += ',';
    }
    text += "\"numberOfRecordsUpdated\":";
    appendLong(text, result.updated);
    text += ",\"records\":[";
    if (auto error = appendRecords(text, result, types)) {
        return *error;
    }
    text += "]}";
    return text;
}

namespace pgtext {

// Example: "{a,\"b,c\",NULL}" with ',' as the delimiter gives "a", "b,c" and a NULL item; text
// that is not a well-formed brace literal gives nullopt with multidimensional false.
std::optional<std::vector<std::optional<std::string>>> parseArray(const std::string& text,
                                                                  char delimiter,
                                                                  bool& multidimensional) {
    multidimensional = false;
    std::size_t i = 0;
    // Arrays whose lower bound is not 1 start with a dimension prefix; everything up to and
    // including '=' is skipped.
    if (!text.empty() && text[0] == '[') {  // "[0:1]={...}": bounds other than 1
        i = text.find('=');
        if (i == std::string::npos) {
            return std::nullopt;
        }
        ++i;
    }
    if (i >= text.size() || text[i] != '{') {
        return std::nullopt;
    }
    ++i;
    std::vector<std::optional<std::string>> items;
    // "{}" is an empty array, which is not the same as nullopt.
    if (i < text.size() && text[i] == '}') {
        return items;
    }
    while (i < text.size()) {
        // A '{' where an item should start means a nested array.
        if (text[i] == '{') {
            multidimensional = true;
            return std::nullopt;
        }
        std::string item;
        if (text[i] == '"') {
            // Inside quotes a backslash takes the next character literally, so a quoted "NULL"
            // stays the four-letter string.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                }
                item += text[i];
            }
            ++i;  // closing quote
            items.emplace_back(std::move(item));
        } else {
            while (i < text.size() && text[i] != delimiter && text[i] != '}') {
                item += text[i++];
            }
            // Only the unquoted word NULL, in any case, is a NULL item.
            const bool isNull =
                item.size() == 4 && std::equal(item.begin(), item.end(), "NULL",
                                               [](char a, char b) { return std::toupper(a) == b; });
            items.emplace_back(isNull ? std::nullopt : std::optional<std::string>(item));
        }
        // After each item comes either the delimiter (more items follow) or '}' (done); anything
        // else makes the literal unreadable.
        if (i < text.size() && text[i] == delimiter) {
            ++i;
        } else if (i < text.size() && text[i] == '}') {
            return items;
        } else {
            return std::nullopt;
        }
    }
    // The text ended before the closing brace.
    return std::nullopt;
}

std::string trimTimestamp(const std::string& text, bool dropUtcOffset) {
    const auto colon = text.find(':');
    // For example, "2024-01-02 03:04:05.123456+00" has its colon at 13, so the seconds end at 19.
    const std::size_t secondsEnd = colon + 6;  // "HH:MM:SS" ends 6 characters after the colon
    // Values with no time part or one that is too short, such as "infinity", are returned
    // unchanged.
    if (colon == std::string::npos || text.size() < secondsEnd) {
        return text;  // "infinity" and friends
    }
    std::string result = text;
    std::size_t end = secondsEnd;
    if (end < result.size() && result[end] == '.') {
        std::size_t digits = end + 1;
        while (digits < result.size() && std::isdigit(static_cast<unsigned char>(result[digits]))) {
            ++digits;
        }
        // At most three fractional digits are kept: in the example, the digits run to 26, keep is
        // min(26, 22) = 22, and ".123456" becomes ".123". Shorter fractions stay as they are.
        const std::size_t keep = std::min<std::size_t>(digits, end + 4);
        result.erase(keep, digits - keep);
        end = keep;
    }
    // Only an offset of exactly "+00" is dropped, when it ends the text or is followed by a space
    // (as in " BC"). "+05:30" starts with "+05", and in "+00:30" the "+00" is followed by ':', so
    // both are kept.
    if (dropUtcOffset && result.compare(end, 3, "+00") == 0 &&
        (end + 3 == result.size() || result[end + 3] == ' ')) {
        result.erase(end, 3);
    }
    return result;
}

std::string base64(const std::string& bytes) {
    static const char* const alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes becomes four characters; one or two remaining bytes are
    // padded with "==" or "=", so "M" gives "TQ==".
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace pgtext

}  // namespace tarnwick::localapi
