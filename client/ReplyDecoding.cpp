/*
 * Parses an ExecuteStatement reply body with simdjson's DOM parser and walks it once, pushing each
 * piece to a ReplySink as it is met rather than building values of its own.
 * decodeExecuteStatementReply picks a parser, parses, and hands the root object to a ReplyDecoder,
 * whose read methods call one another down the structure: reply, records, record, field, array
 * value, list item. Each read method returns false on the first malformed value and keeps one
 * error text, built from a stack chain of Where links only at that moment. RecordsSink turns the
 * sink calls into an ExecuteStatementResponse, and deliverReply replays such a response into any
 * sink in the same call order.
 */
#include "client/ReplyDecoding.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <memory>

#include "client/AsciiText.h"

namespace tarnwick::client {

namespace dom = simdjson::dom;

namespace {

// Strict standard base64 with padding into `out` (resized to fit); false when the text is not
// that.
bool decodeBase64Into(std::string_view text, std::string& out);

// Minifies the value and keeps at most its first 40 bytes, adding a trailing mark when cut, so an
// error line quoting a huge number or text stays short.
std::string shortJson(dom::element element) {
    std::string text = simdjson::minify(element);
    constexpr std::size_t kMax = 40;
    if (text.size() > kMax) {
        text.resize(kMax);
        text.append("\u2026");
    }
    return text;
}

// Where in the reply a value sits, e.g. "record 3, column 2 longValue". Built as a chain on
// the stack and turned into text only when something fails, so a good reply costs nothing.
struct Where {
    // Links point at the caller's own Where on the stack, so a Where built by member() or item()
    // must not outlive the one it was made from; here they are only passed as arguments within
    // that lifetime.
    const Where* parent = nullptr;
    std::string_view separator;
    std::string_view label;
    std::size_t index = 0;  // 0: none

    // Builds the parent's text first, then this link's separator, label and index: "record 3" (no
    // parent), then column 2 with separator ", " gives "record 3, column 2", and member longValue
    // adds " longValue".
    std::string text() const {
        std::string out = parent != nullptr ? parent->text() : std::string();
        if (parent != nullptr) {
            out.append(separator);
        }
        out.append(label);
        if (index > 0) {
            out.append(" ").append(std::to_string(index));
        }
        return out;
    }
    Where member(std::string_view name) const { return Where{this, " ", name, 0}; }
    Where item(std::size_t number) const { return Where{this, " ", "item", number}; }
};

// Walks a parsed reply; the first failure stops it and leaves its text in `error`.
class ReplyDecoder {
public:
    // The sink is held by reference and must outlive the decoder; every successful read reaches
    // the sink before the read returns.
    explicit ReplyDecoder(ReplySink& sink) : sink_(sink) {}

    std::string error;

    // Keeps only the first failure text, so an outer caller cannot overwrite the inner, more
    // precise one; always returns false so callers can write return fail(...).
    bool fail(std::string what) {
        if (error.empty()) {
            error = std::move(what);
        }
        return false;
    }

    bool readString(dom::element value, std::string& out, const Where& where) {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS) {
            return fail(where.text() + " is not a text");
        }
        // The text is copied because the string_view points into the parser's buffer.
        out.assign(text);
        return true;
    }

    bool readBool(dom::element value, bool& out, const Where& where) {
        if (value.get_bool().get(out) != simdjson::SUCCESS) {
            return fail(where.text() + " is not true or false");
        }
        return true;
    }

    bool readInt64(dom::element value, std::int64_t& out, const Where& where) {
        // Any number get_int64 rejects, such as 1e30 or one with a fraction, is quoted in the
        // error; a value that is no number gets the shorter text.
        if (value.get_int64().get(out) != simdjson::SUCCESS) {
            return value.is_number() ? fail(where.text() + " " + shortJson(value) +
                                            " does not fit a 64-bit integer")
                                     : fail(where.text() + " is not a number");
        }
        return true;
    }

    bool readDouble(dom::element value, double& out, const Where& where) {
        if (value.get_double().get(out) != simdjson::SUCCESS) {
            return fail(where.text() + " is not a number");
        }
        return true;
    }

    template <typename T, typename Read>
    bool readList(dom::element value, std::vector<std::optional<T>>& out, const Where& where,
                  Read read) {
        dom::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS) {
            return fail(where.text() + " is not a list");
        }
        out.reserve(array.size());
        for (dom::element item : array) {
            // Nulls are kept as empty optionals so positions match the reply, and item numbers
            // count from 1 including them: in [true, null, 7] read as booleans, the third item
            // fails as "item 3 is not true or false".
            if (item.is_null()) {
                out.emplace_back();
                continue;
            }
            T parsed{};
            // read is a pointer to one of the member readers above, called on this decoder.
            if (!(this->*read)(item, parsed, where.item(out.size() + 1))) {
                return false;
            }
            out.emplace_back(std::move(parsed));
        }
        return true;
    }

    // An arrayValue. `known` stays false when it carries no list the client models, or when
    // among nested arrays there is such an array or a null.
    bool readArrayValue(dom::element value, ArrayValue& out, bool& known, const Where& where) {
        // An object with no non-null member leaves known false, so the caller reports it as
        // unknown.
        known = false;
        dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS) {
            return fail(where.text() + " is not an object");
        }
        bool unknownInside = false;
        for (dom::key_value_pair member : object) {
            // Once a modelled member was read, later members are skipped, so only the first
            // non-null modelled member in reply order counts. An unmodelled key sets known back to
            // false and the loop goes on: {"futureValues":[1],"longValues":[2]} ends as Longs with
            // known true.
            if (member.value.is_null() || known) {
                continue;
            }
            const std::string_view key = member.key;
            const Where at = where.member(key);
            bool ok = true;
            known = true;
            if (key == "booleanValues") {
                out.kind = ArrayValue::Kind::Booleans;
                ok = readList(member.value, out.booleanValues, at, &ReplyDecoder::readBool);
            } else if (key == "longValues") {
                out.kind = ArrayValue::Kind::Longs;
                ok = readList(member.value, out.longValues, at, &ReplyDecoder::readInt64);
            } else if (key == "doubleValues") {
                out.kind = ArrayValue::Kind::Doubles;
                ok = readList(member.value, out.doubleValues, at, &ReplyDecoder::readDouble);
            } else if (key == "stringValues") {
                out.kind = ArrayValue::Kind::Strings;
                ok = readList(member.value, out.stringValues, at, &ReplyDecoder::readString);
            } else if (key == "arrayValues") {
                out.kind = ArrayValue::Kind::Arrays;
                dom::array nested;
                if (member.value.get_array().get(nested) != simdjson::SUCCESS) {
                    return fail(at.text() + " is not a list");
                }
                out.arrayValues.reserve(nested.size());
                // Nested arrays are decoded recursively into their own ArrayValue; a null entry is
                // skipped but marks the whole value unknown, as does a nested value that is itself
                // unknown. Item numbers count only entries kept, since they come from
                // arrayValues.size() after the emplace.
                for (dom::element item : nested) {
                    if (item.is_null()) {
                        unknownInside = true;
                        continue;
                    }
                    bool nestedKnown = false;
                    ArrayValue& inner = out.arrayValues.emplace_back();
                    if (!readArrayValue(item, inner, nestedKnown,
                                        at.item(out.arrayValues.size()))) {
                        return false;
                    }
                    unknownInside = unknownInside || !nestedKnown;
                }
            } else {
                known = false;
            }
            if (!ok) {
                return false;
            }
        }
        // Applied after the loop so an unknown nested entry overrides the known flag set when
        // arrayValues was reached.
        if (unknownInside) {
            known = false;
        }
        return true;
    }

    // The decoded bytes go into bytes_, reused for every blob of the reply so its capacity is
    // kept; the sink sees them only during blobField.
    bool readBlobField(dom::element item, const Where& where) {
        std::string_view text;
        if (item.get_string().get(text) != simdjson::SUCCESS) {
            return fail(where.text() + " blobValue is not a text");
        }
        if (!decodeBase64Into(text, bytes_)) {
            return fail(where.text() + " blobValue is not valid base64");
        }
        sink_.blobField(bytes_);
        return true;
    }

    bool readArrayField(dom::element item, const Where& where) {
        // One array value reused for every array of the reply keeps its lists' memory.
        array_.kind = ArrayValue::Kind::Longs;
        // Every list is cleared and kind reset first, since readArrayValue only fills what it
        // finds and the previous array's values would otherwise remain.
        array_.booleanValues.clear();
        array_.longValues.clear();
        array_.doubleValues.clear();
        array_.stringValues.clear();
        array_.arrayValues.clear();
        bool known = false;
        if (!readArrayValue(item, array_, known, where.member("arrayValue"))) {
            return false;
        }
        // An arrayValue holding nothing the client models is reported as the unknown member
        // arrayValue rather than as a partial array.
        if (known) {
            sink_.arrayField(array_);
        } else {
            sink_.unknownField("arrayValue");
        }
        return true;
    }

    // One Field union, handed to the sink: the first modelled member that is not null wins;
    // otherwise the name of the first other member that is not null, or the empty name when
    // there is none.
    bool readField(dom::element value, const Where& where) {
        // Members are tried in reply order and the first non-null modelled one returns at once,
        // even after an unmodelled one: {"futureValue":1,"longValue":5} delivers longField(5), and
        // so does {"isNull":null,"longValue":5}, since nulls are skipped.
        dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS) {
            return fail(where.text() + " is not an object");
        }
        std::string_view unknown;
        bool anyUnknown = false;
        for (dom::key_value_pair member : object) {
            if (member.value.is_null()) {
                continue;
            }
            const std::string_view key = member.key;
            const dom::element item = member.value;
            if (key == "stringValue") {
                std::string_view text;
                if (item.get_string().get(text) != simdjson::SUCCESS) {
                    return fail(where.text() + " stringValue is not a text");
                }
                sink_.stringField(text);
                return true;
            }
            if (key == "longValue") {
                std::int64_t number = 0;
                if (!readInt64(item, number, where.member("longValue"))) {
                    return false;
                }
                sink_.longField(number);
                return true;
            }
            if (key == "isNull") {
                bool flag = true;
                if (!readBool(item, flag, where.member("isNull"))) {
                    return false;
                }
                sink_.nullField(flag);
                return true;
            }
            if (key == "booleanValue") {
                bool flag = false;
                if (!readBool(item, flag, where.member("booleanValue"))) {
                    return false;
                }
                sink_.boolField(flag);
                return true;
            }
            if (key == "doubleValue") {
                double number = 0;
                if (!readDouble(item, number, where.member("doubleValue"))) {
                    return false;
                }
                sink_.doubleField(number);
                return true;
            }
            if (key == "blobValue") {
                return readBlobField(item, where);
            }
            if (key == "arrayValue") {
                return readArrayField(item, where);
            }
            // Only the first unmodelled key is kept; it points into the parser's buffer, which
            // stays valid through the unknownField call.
            if (!anyUnknown) {
                unknown = key;
                anyUnknown = true;
            }
        }
        sink_.unknownField(unknown);
        return true;
    }

    // beginRecords gets the row count before any row is read; a failure midway leaves the rows
    // delivered so far, which the sink contract says the caller discards.
    bool readRecords(dom::element value) {
        dom::array rows;
        if (value.get_array().get(rows) != simdjson::SUCCESS) {
            return fail("records is not a list");
        }
        sink_.beginRecords(rows.size());
        std::size_t number = 0;
        for (dom::element rowValue : rows) {
            // Records are numbered from 1 and each column's Where chains onto the record's, giving
            // error prefixes such as "record 3, column 2".
            const Where rowWhere{nullptr, {}, "record", ++number};
            dom::array fields;
            if (rowValue.get_array().get(fields) != simdjson::SUCCESS) {
                return fail(rowWhere.text() + " is not a list of fields");
            }
            sink_.beginRecord(fields.size());
            std::size_t column = 0;
            for (dom::element fieldValue : fields) {
                if (!readField(fieldValue, Where{&rowWhere, ", ", "column", ++column})) {
                    return false;
                }
            }
            sink_.endRecord();
        }
        return true;
    }

    // Only label, name and typeName are read, each optional; other members and null values are
    // ignored. The list goes to the sink only after every entry is read, so a failure delivers
    // none of it.
    bool readColumnMetadata(dom::element value) {
        dom::array list;
        if (value.get_array().get(list) != simdjson::SUCCESS) {
            return fail("columnMetadata is not a list");
        }
        std::vector<ColumnMetadata> columns;
        columns.reserve(list.size());
        for (dom::element columnValue : list) {
            // columns.size() + 1 is taken before the emplace, so the first entry is "column
            // metadata 1".
            const Where where{nullptr, {}, "column metadata", columns.size() + 1};
            dom::object object;
            if (columnValue.get_object().get(object) != simdjson::SUCCESS) {
                return fail(where.text() + " is not an object");
            }
            ColumnMetadata& column = columns.emplace_back();
            for (dom::key_value_pair member : object) {
                std::optional<std::string>* target = nullptr;
                if (member.key == "label") {
                    target = &column.label;
                } else if (member.key == "name") {
                    target = &column.name;
                } else if (member.key == "typeName") {
                    target = &column.typeName;
                }
                if (target == nullptr || member.value.is_null()) {
                    continue;
                }
                // emplace() creates the string before it is read; on failure the whole list is
                // dropped anyway.
                if (!readString(member.value, target->emplace(), where.member(member.key))) {
                    return false;
                }
            }
        }
        sink_.columns(std::move(columns));
        return true;
    }

    // Top-level members other than the three read here, and null members, are ignored; a repeated
    // records or columnMetadata member is read and delivered again, in reply order.
    bool readReply(dom::object root) {
        for (dom::key_value_pair member : root) {
            if (member.value.is_null()) {
                continue;
            }
            bool ok = true;
            if (member.key == "records") {
                ok = readRecords(member.value);
            } else if (member.key == "columnMetadata") {
                ok = readColumnMetadata(member.value);
            } else if (member.key == "numberOfRecordsUpdated") {
                std::int64_t count = 0;
                ok =
                    readInt64(member.value, count, Where{nullptr, {}, "numberOfRecordsUpdated", 0});
                if (ok) {
                    sink_.numberOfRecordsUpdated(count);
                }
            }
            if (!ok) {
                return false;
            }
        }
        return true;
    }

private:
    ReplySink& sink_;
    // Reused buffers: bytes_ for each decoded blob and array_ for each array field, so a reply
    // with many of them does not allocate per field.
    std::string bytes_;
    ArrayValue array_;
};

// Builds the records, for callers that want them as plain values.
class RecordsSink final : public ReplySink {
public:
    // Field calls rely on beginRecord having set row_, which both the decoder and deliverReply
    // ensure by their call order.
    explicit RecordsSink(ExecuteStatementResponse& out) : out_(out) {}

    void columns(std::vector<ColumnMetadata> columns) override {
        out_.columnMetadata = std::move(columns);
    }
    void numberOfRecordsUpdated(std::int64_t count) override {
        out_.numberOfRecordsUpdated = count;
    }
    // Clearing makes a repeated records member replace earlier rows, as ReplySink requires;
    // reserving the count keeps the emplace_back in beginRecord from reallocating.
    void beginRecords(std::size_t count) override {
        out_.records.clear();
        out_.records.reserve(count);
    }
    void beginRecord(std::size_t fieldCount) override {
        // row_ points into records and is reset by each beginRecord, so it is never used across
        // the emplace_back of another row.
        row_ = &out_.records.emplace_back();
        row_->reserve(fieldCount);
    }
    void endRecord() override {}
    // Each field call appends one Field holding the matching alternative; texts and blobs are
    // copied, since their views are valid only during the call.
    void nullField(bool isNullValue) override { row_->push_back(Field{Field::Null{isNullValue}}); }
    void boolField(bool value) override { row_->push_back(Field{value}); }
    void longField(std::int64_t value) override { row_->push_back(Field{value}); }
    void doubleField(double value) override { row_->push_back(Field{value}); }
    void stringField(std::string_view text) override { row_->push_back(Field{std::string(text)}); }
    void blobField(std::string_view bytes) override {
        row_->push_back(Field{Field::Blob{std::string(bytes)}});
    }
    void arrayField(const ArrayValue& array) override { row_->push_back(Field{ArrayBox(array)}); }
    void unknownField(std::string_view member) override {
        row_->push_back(Field{Field::Unknown{std::string(member)}});
    }

private:
    ExecuteStatementResponse& out_;
    std::vector<Field>* row_ = nullptr;
};

// Gives the three common parse failures a plain text and falls back to simdjson's own message for
// any other code.
std::string parseErrorText(simdjson::error_code code) {
    switch (code) {
        case simdjson::NUMBER_ERROR:
            return "the reply holds a number that does not fit a 64-bit integer or a "
                   "double-precision number";
        case simdjson::STRING_ERROR:
        case simdjson::UNESCAPED_CHARS:
            return "the reply holds a text with a broken escape or control character";
        case simdjson::UTF8_ERROR:
            return "the reply is not valid UTF-8";
        default:
            return std::string("the reply is not valid JSON (") + simdjson::error_message(code) +
                   ")";
    }
}

// Replies up to this size reuse one parser per thread; a larger one gets its own parser, so a
// rare huge reply does not keep its memory.
constexpr std::size_t kReusedParserLimit = 4u << 20;

// Built at compile time: every byte maps to -1 except the 64 alphabet characters, which map to
// their positions 0 to 63.
constexpr std::array<signed char, 256> makeBase64Table() {
    std::array<signed char, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}

constexpr std::array<signed char, 256> kBase64Table = makeBase64Table();

}  // namespace

std::optional<DecodeError> decodeExecuteStatementReply(std::string_view body, std::size_t readable,
                                                       ReplySink& sink) {
    // A body that ascii::trimmed leaves empty counts as success with no sink calls at all.
    if (ascii::trimmed(body).empty()) {
        return std::nullopt;
    }
    // One parser per thread is kept for bodies up to kReusedParserLimit (4 MiB), so its buffers
    // are reused across calls; a larger body gets a parser freed on return.
    thread_local dom::parser reusedParser;
    std::unique_ptr<dom::parser> ownParser;
    dom::parser* parser = &reusedParser;
    if (body.size() > kReusedParserLimit) {
        ownParser = std::make_unique<dom::parser>();
        parser = ownParser.get();
    }
    dom::element document;
    // Parsing in place needs SIMDJSON_PADDING readable bytes after the body; otherwise parse is
    // told to copy. A 1,000-byte body in a string of capacity 1,100 is parsed in place since 1,100
    // >= 1,064; the default readable of 0 always copies.
    const bool padded = readable >= body.size() + simdjson::SIMDJSON_PADDING;
    if (auto err = parser->parse(body.data(), body.size(), !padded).get(document)) {
        return DecodeError{parseErrorText(err)};
    }
    dom::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS) {
        return DecodeError{"the reply is not a JSON object"};
    }
    // All sink calls happen before return, while the parsed document still refers to live parser
    // memory.
    ReplyDecoder decoder(sink);
    if (!decoder.readReply(root)) {
        return DecodeError{std::move(decoder.error)};
    }
    return std::nullopt;
}

// Builds the plain records through RecordsSink; on failure the partly built response is dropped
// and only the error is returned.
DecodeOutcome decodeExecuteStatementReply(std::string_view body, std::size_t readable) {
    ExecuteStatementResponse response;
    RecordsSink sink(response);
    if (std::optional<DecodeError> error = decodeExecuteStatementReply(body, readable, sink)) {
        return std::move(*error);
    }
    return response;
}

// Unlike decoding, which skips members absent from the reply, this always delivers columns and the
// update count first, then every record, each field through the visitor below.
void deliverReply(const ExecuteStatementResponse& response, ReplySink& sink) {
    sink.columns(response.columnMetadata);
    sink.numberOfRecordsUpdated(response.numberOfRecordsUpdated);
    sink.beginRecords(response.records.size());
    for (const std::vector<Field>& record : response.records) {
        sink.beginRecord(record.size());
        for (const Field& field : record) {
            struct Deliver {
                ReplySink& sink;
                void operator()(const Field::Null& v) const { sink.nullField(v.isNull); }
                void operator()(bool v) const { sink.boolField(v); }
                void operator()(std::int64_t v) const { sink.longField(v); }
                void operator()(double v) const { sink.doubleField(v); }
                void operator()(const std::string& v) const { sink.stringField(v); }
                void operator()(const Field::Blob& v) const { sink.blobField(v.bytes); }
                void operator()(const ArrayBox& v) const { sink.arrayField(*v); }
                void operator()(const Field::Unknown& v) const { sink.unknownField(v.member); }
            };
            // std::visit calls the Deliver overload matching the field's held alternative, so each
            // Field becomes exactly one sink call.
            std::visit(Deliver{sink}, field.value);
        }
        sink.endRecord();
    }
}

// Decodes into a fresh string so a failed decode returns nothing rather than a partly written
// result.
std::optional<std::string> decodeBase64(std::string_view text) {
    std::string out;
    if (!decodeBase64Into(text, out)) {
        return std::nullopt;
    }
    return out;
}

namespace {

// Empty text gives empty output and succeeds. The output size is size/4*3 minus the padding: 8
// characters ending in one '=' give 8/4*3-1 = 5 bytes.
bool decodeBase64Into(std::string_view text, std::string& out) {
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t padding = 0;
    // Only the last two characters can be padding; a '=' anywhere else maps to -1 in the table and
    // fails the OR test below.
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    out.resize(text.size() / 4 * 3 - padding);
    auto value = [&text](std::size_t i) {
        return static_cast<int>(kBase64Table[static_cast<unsigned char>(text[i])]);
    };
    const std::size_t quads = text.size() / 4;
    std::size_t o = 0;
    for (std::size_t q = 0; q < quads; ++q) {
        const std::size_t i = q * 4;
        const bool last = q + 1 == quads;
        const int a = value(i);
        const int b = value(i + 1);
        // In the last quad the padded positions count as zero instead of being looked up.
        const int c = last && padding == 2 ? 0 : value(i + 2);
        const int d = last && padding >= 1 ? 0 : value(i + 3);
        // Each value is 0 to 63 or -1, so the OR is negative exactly when any character is outside
        // the alphabet.
        if ((a | b | c | d) < 0) {
            return false;
        }
        // Four 6-bit values make 24 bits, split into three bytes from high to low; padding 2 keeps
        // only the first byte and padding 1 the first two.
        const auto n = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
        out[o++] = static_cast<char>(n >> 16);
        if (!last || padding < 2) {
            out[o++] = static_cast<char>((n >> 8) & 0xff);
        }
        if (!last || padding < 1) {
            out[o++] = static_cast<char>(n & 0xff);
        }
    }
    return true;
}

}  // namespace

}  // namespace tarnwick::client
