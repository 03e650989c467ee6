// Reading ExecuteStatement replies and base64.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/ReplyDecoding.h"

using namespace tarnwick::client;
using ::testing::HasSubstr;

namespace {

// Decodes in place (with room to spare after the text) and from a copy; both must agree on
// success or failure.
DecodeOutcome decodeBothWays(const std::string& json) {
    // The copy reserves 64 spare bytes and passes its capacity, so the in-place path has room
    // after the text. The second call decodes without that room.
    std::string roomy = json;
    roomy.reserve(json.size() + 64);
    DecodeOutcome inPlace = decodeExecuteStatementReply(roomy, roomy.capacity());
    DecodeOutcome copied = decodeExecuteStatementReply(json);
    // index() compares only which alternative, DecodeError or response, each path produced, not
    // the decoded values.
    EXPECT_EQ(inPlace.index(), copied.index()) << json;
    return copied;
}

// A failed decode is reported with ADD_FAILURE and a default response, so the test continues
// instead of std::get throwing.
ExecuteStatementResponse decodeOk(const std::string& json) {
    DecodeOutcome outcome = decodeBothWays(json);
    if (auto* error = std::get_if<DecodeError>(&outcome)) {
        ADD_FAILURE() << "decode failed: " << error->what << "\n" << json;
        return {};
    }
    return std::get<ExecuteStatementResponse>(std::move(outcome));
}

// This is the mirror of decodeOk: a successful decode is the failure, and an empty string is
// returned so substring checks also fail.
std::string decodeError(const std::string& json) {
    DecodeOutcome outcome = decodeBothWays(json);
    if (auto* error = std::get_if<DecodeError>(&outcome)) {
        return error->what;
    }
    ADD_FAILURE() << "decoded although it should not: " << json;
    return {};
}

// The one Field of a one-record reply.
Field fieldOf(const std::string& fieldJson) {
    // The field is wrapped as the only column of the only record.
    const ExecuteStatementResponse reply = decodeOk(R"({"records":[[)" + fieldJson + "]]}");
    if (reply.records.size() != 1 || reply.records[0].size() != 1) {
        ADD_FAILURE() << "expected one field: " << fieldJson;
        return Field{Field::Unknown{"<none>"}};
    }
    return reply.records[0][0];
}

ArrayValue arrayOf(const std::string& fieldJson) {
    const Field field = fieldOf(fieldJson);
    // The field holds an ArrayBox; the double dereference yields a copy of the ArrayValue inside
    // it.
    if (const auto* array = std::get_if<ArrayBox>(&field.value)) {
        return **array;
    }
    ADD_FAILURE() << "not an array: " << fieldJson;
    return {};
}

// Returns the member name of an Unknown field, or "<not unknown>" so a modelled field fails a name
// comparison.
std::string unknownName(const Field& field) {
    const auto* unknown = std::get_if<Field::Unknown>(&field.value);
    return unknown != nullptr ? unknown->member : "<not unknown>";
}

}  // namespace

// formattedRecords and generatedFields are present but never asserted, so the decoder must accept
// them. A null label maps to nullopt, an empty name stays "", and a missing name is also nullopt.
TEST(ReplyDecoding, TopLevelMembers) {
    const ExecuteStatementResponse reply = decodeOk(
        R"({"formattedRecords":"[]","records":[[{"longValue":1}],[]],"generatedFields":[{"x":1}],)"
        R"("columnMetadata":[{"label":"a","name":"b","typeName":"int8","nullable":1},)"
        R"({"label":null,"name":"","typeName":null},{}],"numberOfRecordsUpdated":7})");
    ASSERT_EQ(reply.records.size(), 2u);
    EXPECT_EQ(reply.records[0].size(), 1u);
    EXPECT_TRUE(reply.records[1].empty());
    ASSERT_EQ(reply.columnMetadata.size(), 3u);
    EXPECT_EQ(reply.columnMetadata[0].label, "a");
    EXPECT_EQ(reply.columnMetadata[0].name, "b");
    EXPECT_EQ(reply.columnMetadata[0].typeName, "int8");
    EXPECT_EQ(reply.columnMetadata[1].label, std::nullopt);
    EXPECT_EQ(reply.columnMetadata[1].name, "");
    EXPECT_EQ(reply.columnMetadata[1].typeName, std::nullopt);
    EXPECT_EQ(reply.columnMetadata[2].name, std::nullopt);
    EXPECT_EQ(reply.numberOfRecordsUpdated, 7);

    // Empty input, whitespace only, an empty object, and explicit nulls all decode to an empty
    // response with a count of 0.
    for (const char* empty :
         {"", "  \n", "{}",
          R"({"records":null,"columnMetadata":null,"numberOfRecordsUpdated":null})"}) {
        SCOPED_TRACE(empty);
        const ExecuteStatementResponse none = decodeOk(empty);
        EXPECT_TRUE(none.records.empty());
        EXPECT_TRUE(none.columnMetadata.empty());
        EXPECT_EQ(none.numberOfRecordsUpdated, 0);
    }
}

// isNull:false still decodes as the Null alternative, carrying false. The int64 extremes and the
// largest and smallest positive doubles must come back bit-exact.
TEST(ReplyDecoding, ScalarFields) {
    EXPECT_TRUE(std::get<Field::Null>(fieldOf(R"({"isNull":true})").value).isNull);
    EXPECT_FALSE(std::get<Field::Null>(fieldOf(R"({"isNull":false})").value).isNull);
    EXPECT_EQ(std::get<bool>(fieldOf(R"({"booleanValue":true})").value), true);
    EXPECT_EQ(std::get<bool>(fieldOf(R"({"booleanValue":false})").value), false);
    EXPECT_EQ(std::get<std::int64_t>(fieldOf(R"({"longValue":-9223372036854775808})").value),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(std::get<std::int64_t>(fieldOf(R"({"longValue":9223372036854775807})").value),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(std::get<double>(fieldOf(R"({"doubleValue":0.1})").value), 0.1);
    EXPECT_EQ(std::get<double>(fieldOf(R"({"doubleValue":-2})").value), -2.0);
    EXPECT_EQ(std::get<double>(fieldOf(R"({"doubleValue":1.7976931348623157e308})").value),
              std::numeric_limits<double>::max());
    EXPECT_EQ(std::get<double>(fieldOf(R"({"doubleValue":5e-324})").value),
              std::numeric_limits<double>::denorm_min());
}

TEST(ReplyDecoding, TextIsDecodedExactly) {
    const struct {
        const char* json;
        std::string text;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("q\"b\\s\/n\nt\tr\rb\bf\f")", "q\"b\\s/n\nt\tr\rb\bf\f"},
        {R"("\u00e9\u6f22")", "\u00e9\u6f22"},
        {R"("\ud83d\ude00 and \uD834\uDD1E")", "\U0001F600 and \U0001D11E"},
        {"\"raw \u00e9\u6f22\U0001F600\"", "raw \u00e9\u6f22\U0001F600"},
        {R"("nul\u0000inside")", std::string("nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(
            std::get<std::string>(fieldOf(std::string(R"({"stringValue":)") + c.json + "}").value),
            c.text);
    }
}

// One and two trailing bytes use "==" and "=" padding. "+/+/" checks that both symbols of the
// standard alphabet decode.
TEST(ReplyDecoding, Blobs) {
    const struct {
        const char* base64;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"AA==", std::string(1, '\0')},
        {"AAE=", std::string("\0\1", 2)},
        {"AAEC", std::string("\0\1\2", 3)},
        {"/w==", "\xff"},
        {"+/+/", "\xfb\xff\xbf"},
        {"SGVsbG8sIHdvcmxkIQ==", "Hello, world!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64);
        EXPECT_EQ(decodeBase64(c.base64), c.bytes);
        EXPECT_EQ(std::get<Field::Blob>(
                      fieldOf(std::string(R"({"blobValue":")") + c.base64 + "\"}").value)
                      .bytes,
                  c.bytes);
    }
    // Rejected forms include lengths that are not a multiple of 4, the wrong amount of padding,
    // padding in the middle, the URL-safe "-_" symbols, an inner space, and a trailing newline.
    for (const char* bad :
         {"A", "AA", "AAA", "AA=", "A===", "====", "AA==AA==", "AA-_", "AA=A", "AA A", "QUJD\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(decodeBase64(bad), std::nullopt);
    }
    // Positions in errors are 1-based: the bad blob is the second field of the first record.
    EXPECT_THAT(decodeError(R"({"records":[[{"isNull":true},{"blobValue":"AA="}]]})"),
                HasSubstr("record 1, column 2 blobValue is not valid base64"));
}

// A null item becomes nullopt in the typed vector, and an integer 2 in doubleValues is read as
// 2.0.
TEST(ReplyDecoding, Arrays) {
    const ArrayValue a = arrayOf(R"({"arrayValue":{"longValues":[1,null,-3]}})");
    EXPECT_EQ(a.kind, ArrayValue::Kind::Longs);
    EXPECT_EQ(a.longValues, (std::vector<std::optional<std::int64_t>>{1, std::nullopt, -3}));

    const ArrayValue b = arrayOf(R"({"arrayValue":{"booleanValues":[true,null]}})");
    EXPECT_EQ(b.kind, ArrayValue::Kind::Booleans);
    EXPECT_EQ(b.booleanValues, (std::vector<std::optional<bool>>{true, std::nullopt}));

    const ArrayValue d = arrayOf(R"({"arrayValue":{"doubleValues":[1.5,2,null]}})");
    EXPECT_EQ(d.kind, ArrayValue::Kind::Doubles);
    EXPECT_EQ(d.doubleValues, (std::vector<std::optional<double>>{1.5, 2.0, std::nullopt}));

    const ArrayValue s = arrayOf(R"({"arrayValue":{"stringValues":["a\"",null,""]}})");
    EXPECT_EQ(s.kind, ArrayValue::Kind::Strings);
    EXPECT_EQ(s.stringValues, (std::vector<std::optional<std::string>>{"a\"", std::nullopt, ""}));

    // An empty nested arrayValues list still has kind Arrays, not an unset kind.
    const ArrayValue nested =
        arrayOf(R"({"arrayValue":{"arrayValues":[{"longValues":[1]},{"arrayValues":[]}]}})");
    EXPECT_EQ(nested.kind, ArrayValue::Kind::Arrays);
    ASSERT_EQ(nested.arrayValues.size(), 2u);
    EXPECT_EQ(nested.arrayValues[0].kind, ArrayValue::Kind::Longs);
    EXPECT_EQ(nested.arrayValues[1].kind, ArrayValue::Kind::Arrays);
    EXPECT_TRUE(nested.arrayValues[1].arrayValues.empty());

    // An empty typed list keeps the kind named by its member.
    const ArrayValue empty = arrayOf(R"({"arrayValue":{"stringValues":[]}})");
    EXPECT_EQ(empty.kind, ArrayValue::Kind::Strings);
    EXPECT_TRUE(empty.stringValues.empty());

    // An array the client cannot model stays visible by name.
    EXPECT_EQ(unknownName(fieldOf(R"({"arrayValue":{}})")), "arrayValue");
    EXPECT_EQ(unknownName(fieldOf(R"({"arrayValue":{"futureValues":[1]}})")), "arrayValue");
    // A null inside arrayValues makes the whole field Unknown under "arrayValue", not a decode
    // error.
    EXPECT_EQ(unknownName(fieldOf(R"({"arrayValue":{"arrayValues":[null]}})")), "arrayValue");
}

// An empty object, or one whose members are all null, gives Unknown with an empty name. With two
// unmodelled members, the first one's name is kept.
TEST(ReplyDecoding, UnionMembersTheClientDoesNotModel) {
    EXPECT_EQ(unknownName(fieldOf(R"({})")), "");
    EXPECT_EQ(unknownName(fieldOf(R"({"stringValue":null,"longValue":null})")), "");
    EXPECT_EQ(unknownName(fieldOf(R"({"structValue":{"attributes":[]}})")), "structValue");
    EXPECT_EQ(unknownName(fieldOf(R"({"futureValue":1,"otherValue":2})")), "futureValue");
    // A modelled member wins over one the client does not know, and nulls are skipped.
    EXPECT_EQ(std::get<std::int64_t>(
                  fieldOf(R"({"futureValue":1,"stringValue":null,"longValue":5})").value),
              5);
}

// 9223372036854775808 is one past the int64 maximum, and 1.5 is not integral. Both name the value,
// while the 30-digit integer and 1e400 fail with a generic "does not fit". Other cases are a lone
// high surrogate, text after the object, a top-level array, and a byte that is not valid UTF-8.
TEST(ReplyDecoding, UnreadableRepliesSayWhere) {
    const struct {
        const char* json;
        const char* says;
    } cases[] = {
        {R"({"records":[[{"longValue":9223372036854775808}]]})",
         "record 1, column 1 longValue 9223372036854775808 does not fit a 64-bit integer"},
        {R"({"records":[[{"longValue":1.5}]]})",
         "record 1, column 1 longValue 1.5 does not fit a 64-bit integer"},
        {R"({"records":[[{"longValue":123456789012345678901234567890}]]})",
         "number that does not fit"},
        {R"({"records":[[{"doubleValue":1e400}]]})", "number that does not fit"},
        {R"({"records":[[{"longValue":"12"}]]})", "record 1, column 1 longValue is not a number"},
        {R"({"records":[[{"isNull":true}],[{"isNull":true},{"booleanValue":1}]]})",
         "record 2, column 2 booleanValue is not true or false"},
        {R"({"records":[[{"stringValue":5}]]})", "record 1, column 1 stringValue is not a text"},
        {R"({"records":[[{"arrayValue":{"longValues":[1,"x"]}}]]})",
         "record 1, column 1 arrayValue longValues item 2 is not a number"},
        {R"({"records":[[{"stringValue":"\ud800"}]]})", "broken escape"},
        {R"({"records":[[1]]})", "record 1, column 1 is not an object"},
        {R"({"records":[{}]})", "record 1 is not a list of fields"},
        {R"({"records":{}})", "records is not a list"},
        {R"({"columnMetadata":[{"name":3}]})", "column metadata 1 name is not a text"},
        {R"({"numberOfRecordsUpdated":-1.5})", "numberOfRecordsUpdated -1.5 does not fit"},
        {R"({"records":[)", "not valid JSON"},
        {R"({"records":[]} trailing)", "not valid JSON"},
        {R"([1,2])", "the reply is not a JSON object"},
        {"{\"records\":[[{\"stringValue\":\"\xff\"}]]}", "not valid UTF-8"},
    };
    // HasSubstr allows the messages to carry extra context around the checked text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_THAT(decodeError(c.json), HasSubstr(c.says));
    }
}
