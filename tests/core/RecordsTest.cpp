/*
 * Checks the stored record types: how each reads from and writes to JSON, how it compares and
 * hashes, plus the connection color table, the compact JSON writer and the UUID parser. Each JSON
 * suite starts from a valid object built by a helper and applies one edit per table case.
 * `reads<T>` then says whether `fromJson` accepts the result. Accepted cases are written back with
 * `toJson` and read again, which must give an equal record. Ids always come back as uppercase
 * text, and unknown members are not written.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "core/AWSSecretCredentials.h"
#include "core/ConnectionColor.h"
#include "core/ConnectionConfig.h"
#include "core/QueryColumn.h"
#include "core/QueryHistoryItem.h"
#include "core/SavedQuery.h"
#include "core/Uuid.h"

using namespace tarnwick;
using json::Json;

namespace {

// `kId` is canonical lowercase UUID text and `kIdUpper` is the same text in uppercase, the form
// `toJson` writes for ids.
const char* kId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const char* kIdUpper = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// A valid profile with exactly eight members; each test edits its own copy, so cases never affect
// one another.
Json profileJson() {
    return Json::parse(std::string(R"({"id":")") + kId + R"(","name":"Prod","region":"eu-west-1",
        "clusterArn":"arn:aws:rds:eu-west-1:1:cluster:c","secretArn":"arn:aws:secretsmanager:s",
        "database":"app","accessKeyId":"AKIA1","colorName":"red"})");
}

// True when `T::fromJson` accepts `j`, false only on `JsonDecodeError`; any other exception
// escapes and fails the test.
template <typename T>
bool reads(const Json& j) {
    try {
        T::fromJson(j);
        return true;
    } catch (const JsonDecodeError&) {
        return false;
    }
}

TEST(ConnectionConfigJson, ReadsAndWritesTheRecord) {
    Json j = profileJson();
    // An unknown member must not stop the read.
    j["extra"] = 42;
    const ConnectionConfig c = ConnectionConfig::fromJson(j);
    EXPECT_EQ(c.name, QStringLiteral("Prod"));
    EXPECT_EQ(c.colorName, QStringLiteral("red"));
    const Json out = c.toJson();
    EXPECT_EQ(out["id"], kIdUpper);
    EXPECT_FALSE(out.contains("extra"));
    // Only the eight members of `profileJson` are written, so "extra" is dropped.
    EXPECT_EQ(out.size(), 8u);
    EXPECT_EQ(ConnectionConfig::fromJson(out), c);
}

TEST(ConnectionConfigJson, MemberRules) {
    struct Case {
        const char* label;
        std::function<void(Json&)> edit;
        bool reads;
        const char* color;  // expected colorName when it reads
    };
    // An absent or null colorName reads as "gray", but empty or differently cased text is kept
    // exactly as given. The id must be bare canonical text: braces are rejected and uppercase is
    // accepted.
    const Case cases[] = {
        {"as is", [](Json&) {}, true, "red"},
        {"no colorName", [](Json& j) { j.erase("colorName"); }, true, "gray"},
        {"null colorName", [](Json& j) { j["colorName"] = nullptr; }, true, "gray"},
        {"empty colorName", [](Json& j) { j["colorName"] = ""; }, true, ""},
        {"capital Red kept", [](Json& j) { j["colorName"] = "Red"; }, true, "Red"},
        {"numeric colorName", [](Json& j) { j["colorName"] = 3; }, false, nullptr},
        {"no accessKeyId", [](Json& j) { j.erase("accessKeyId"); }, false, nullptr},
        {"null name", [](Json& j) { j["name"] = nullptr; }, false, nullptr},
        {"numeric database", [](Json& j) { j["database"] = 1; }, false, nullptr},
        {"bad id", [](Json& j) { j["id"] = "not-a-uuid"; }, false, nullptr},
        {"braced id", [](Json& j) { j["id"] = std::string("{") + kId + "}"; }, false, nullptr},
        {"upper id", [](Json& j) { j["id"] = kIdUpper; }, true, "red"},
    };
    for (const auto& c : cases) {
        Json j = profileJson();
        c.edit(j);
        // ASSERT stops the loop at the first mismatch, so `fromJson` below only runs on input that
        // is expected to read.
        ASSERT_EQ(reads<ConnectionConfig>(j), c.reads) << c.label;
        if (c.reads) {
            const auto cfg = ConnectionConfig::fromJson(j);
            EXPECT_EQ(cfg.colorName.toStdString(), c.color) << c.label;
            // The stored color is written back unchanged, so a defaulted "gray" becomes an
            // explicit member on write.
            EXPECT_EQ(cfg.toJson()["colorName"], c.color) << c.label;
        }
    }
    // Input that is not an object is rejected.
    EXPECT_FALSE(reads<ConnectionConfig>(Json::array()));
}

TEST(ConnectionConfig, CompletenessLooksAtFiveFields) {
    ConnectionConfig c = ConnectionConfig::fromJson(profileJson());
    EXPECT_TRUE(c.isComplete());
    c.name.clear();
    c.colorName.clear();
    EXPECT_TRUE(c.isComplete());
    // A region of one space still counts as complete, so this field is checked for emptiness, not
    // for blank text.
    c.region = QStringLiteral(" ");
    EXPECT_TRUE(c.isComplete());
    c.database.clear();
    EXPECT_FALSE(c.isComplete());
}

TEST(ConnectionConfig, ANewProfileIsAnIncompleteNamedDraftWithItsOwnId) {
    const ConnectionConfig a = ConnectionConfig::newProfile();
    const ConnectionConfig b = ConnectionConfig::newProfile();
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id) << "every new profile gets an id of its own";
    EXPECT_EQ(a.name, "New Connection");
    EXPECT_EQ(a.region, "eu-west-1");
    EXPECT_EQ(a.colorName, "gray");
    // These four fields are empty, which is why the new profile is incomplete.
    for (const QString& empty : {a.clusterArn, a.secretArn, a.database, a.accessKeyId})
        EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(a.isComplete());
}

TEST(ConnectionConfig, EqualityAndHash) {
    const ConnectionConfig a = ConnectionConfig::fromJson(profileJson());
    ConnectionConfig b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.colorName = QStringLiteral("blue");
    EXPECT_NE(a, b);
    b = a;
    // A precomposed é and an e followed by a combining accent must compare and hash alike. The set
    // of a, b and d therefore holds 2 entries.
    b.name = QStringLiteral("Caf\u00e9");
    ConnectionConfig d = a;
    d.name = QStringLiteral("Cafe\u0301");
    EXPECT_EQ(b, d) << "canonically equivalent names are equal";
    EXPECT_EQ(qHash(b), qHash(d));
    QSet<ConnectionConfig> set{a, b, d};
    EXPECT_EQ(set.size(), 2);
}

TEST(ConnectionColor, RawValuesAndLookup) {
    QStringList raw;
    for (auto c : connection_color::all)
        raw << connection_color::rawValue(c);
    // The order of `connection_color::all` is fixed, with gray first.
    EXPECT_EQ(raw.join(u','), QStringLiteral("gray,red,orange,yellow,green,teal,blue,pink,purple"));
    EXPECT_EQ(connection_color::fromRawValue(QStringLiteral("purple")), ConnectionColor::purple);
    // Lookup matches exact raw values only. Text that is cased differently, padded, spelled
    // otherwise or empty finds no color, and `displayColor` shows any such text as gray.
    for (const char* t : {"Purple", " purple", "grey", ""}) {
        EXPECT_FALSE(connection_color::fromRawValue(QString::fromLatin1(t))) << t;
        EXPECT_EQ(connection_color::displayColor(QString::fromLatin1(t)), ConnectionColor::gray);
    }
}

// The session token is optional: `std::nullopt` and an empty `QString` are different values.
TEST(AWSSecretCredentials, AbsentAndEmptyTokensDiffer) {
    const AWSSecretCredentials none{QStringLiteral("k"), std::nullopt};
    const AWSSecretCredentials empty{QStringLiteral("k"), QString()};
    EXPECT_NE(none, empty);
    EXPECT_EQ(none, (AWSSecretCredentials{QStringLiteral("k"), std::nullopt}));
    EXPECT_EQ(empty, (AWSSecretCredentials{QStringLiteral("k"), QString()}));
    EXPECT_NE(none, (AWSSecretCredentials{QStringLiteral("j"), std::nullopt}));
}

// Equality covers the id and the type name, and an absent type name differs from an empty one.
TEST(QueryColumn, EqualityNeedsSameId) {
    const QueryColumn a{newUuid(), QStringLiteral("n"), QStringLiteral("int4")};
    QueryColumn b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.id = newUuid();
    EXPECT_NE(a, b);
    b = a;
    b.typeName.reset();
    EXPECT_NE(a, b);
    b.typeName = QString();
    EXPECT_NE(a, b);
}

// `connectionID` reuses `kId`, so both ids are written uppercase.
Json savedJson() {
    return Json::parse(std::string(R"({"id":")") + kId +
                       R"(","name":"n","sql":"SELECT 1","connectionID":")" + kId +
                       R"(","updatedAt":60})");
}

// A negative fractional `ranAt` checks that the time is kept exactly as a double.
Json historyJson() {
    return Json::parse(std::string(R"({"id":")") + kId +
                       R"(","sql":"SELECT 1","ranAt":-3600.25,"succeeded":true,"rowCount":3})");
}

TEST(SavedQueryJson, MemberRules) {
    struct Case {
        const char* label;
        std::function<void(Json&)> edit;
        bool reads;
        bool hasConnection;
    };
    // An absent or null connectionID reads as no connection and is left out on write; a string
    // that is not a UUID is rejected.
    const Case cases[] = {
        {"as is", [](Json&) {}, true, true},
        {"no connectionID", [](Json& j) { j.erase("connectionID"); }, true, false},
        {"null connectionID", [](Json& j) { j["connectionID"] = nullptr; }, true, false},
        {"bad connectionID", [](Json& j) { j["connectionID"] = "x"; }, false, false},
        {"no name", [](Json& j) { j.erase("name"); }, false, false},
        {"string updatedAt", [](Json& j) { j["updatedAt"] = "60"; }, false, false},
        {"extra member", [](Json& j) { j["x"] = true; }, true, true},
    };
    for (const auto& c : cases) {
        Json j = savedJson();
        c.edit(j);
        ASSERT_EQ(reads<SavedQuery>(j), c.reads) << c.label;
        if (!c.reads)
            continue;
        const SavedQuery q = SavedQuery::fromJson(j);
        EXPECT_EQ(q.connectionID.has_value(), c.hasConnection) << c.label;
        const Json out = q.toJson();
        EXPECT_EQ(out.contains("connectionID"), c.hasConnection) << c.label;
        EXPECT_FALSE(out.contains("x"));
        EXPECT_EQ(out["id"], kIdUpper);
        // `updatedAt` stays a number, so the string form in the table is rejected.
        EXPECT_EQ(out["updatedAt"].get<double>(), 60.0);
        EXPECT_EQ(SavedQuery::fromJson(out), q);
    }
}

TEST(QueryHistoryItemJson, MemberRules) {
    struct Case {
        const char* label;
        std::function<void(Json&)> edit;
        bool reads;
    };
    // `rowCount` must be a whole number that fits a signed 64-bit integer. 2^64−1 is rejected
    // while 2^63−1 reads. Null reads as absent, and a record may have neither a count nor an
    // error.
    const Case cases[] = {
        {"success", [](Json&) {}, true},
        {"failure",
         [](Json& j) {
             j.erase("rowCount");
             j["succeeded"] = false;
             j["errorMessage"] = "boom";
         },
         true},
        {"neither count nor error", [](Json& j) { j.erase("rowCount"); }, true},
        {"null rowCount", [](Json& j) { j["rowCount"] = nullptr; }, true},
        {"no ranAt", [](Json& j) { j.erase("ranAt"); }, false},
        {"null succeeded", [](Json& j) { j["succeeded"] = nullptr; }, false},
        {"numeric succeeded", [](Json& j) { j["succeeded"] = 1; }, false},
        {"fractional rowCount", [](Json& j) { j["rowCount"] = 1.5; }, false},
        {"huge rowCount", [](Json& j) { j["rowCount"] = 18446744073709551615ull; }, false},
        {"max rowCount", [](Json& j) { j["rowCount"] = 9223372036854775807ll; }, true},
        {"string errorMessage", [](Json& j) { j["errorMessage"] = 5; }, false},
    };
    for (const auto& c : cases) {
        Json j = historyJson();
        c.edit(j);
        ASSERT_EQ(reads<QueryHistoryItem>(j), c.reads) << c.label;
        if (!c.reads)
            continue;
        const QueryHistoryItem h = QueryHistoryItem::fromJson(j);
        // The expected output is the input with its id in uppercase and its null members removed,
        // because absent optionals are not written.
        Json expected = j;
        expected["id"] = kIdUpper;
        for (auto it = expected.begin(); it != expected.end();) {
            // `erase` returns the next iterator, so the loop only advances with `std::next` when
            // nothing was removed.
            it = it->is_null() ? expected.erase(it) : std::next(it);
        }
        EXPECT_EQ(h.toJson(), expected) << c.label;
        EXPECT_EQ(QueryHistoryItem::fromJson(h.toJson()), h) << c.label;
    }
    EXPECT_EQ(QueryHistoryItem::fromJson(historyJson()).ranAt, -3600.25);
}

TEST(QueryHistoryItem, AbsentAndEmptyErrorDiffer) {
    QueryHistoryItem a = QueryHistoryItem::fromJson(historyJson());
    QueryHistoryItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // `historyJson` has no errorMessage, so setting it to an empty string must make the records
    // differ.
    b.errorMessage = QString();
    EXPECT_NE(a, b);
    SavedQuery s = SavedQuery::fromJson(savedJson());
    SavedQuery t = s;
    // Moving `updatedAt` by one second is enough to make saved queries unequal.
    t.updatedAt += 1;
    EXPECT_NE(s, t);
}

TEST(JsonWriter, CompactWithEscapedSlashes) {
    const Json j = {{"a", "x/y"}, {"b", Json::array({1, "</script>"})}};
    // '/' is written as "\/", for instance "</script>" becomes "<\/script>", and parsing turns it
    // back into '/'. Truncated input throws `JsonDecodeError`.
    EXPECT_EQ(json::writeCompact(j).toStdString(), R"({"a":"x\/y","b":[1,"<\/script>"]})");
    EXPECT_EQ(json::parse(json::writeCompact(j)), j);
    EXPECT_EQ(json::parse(QByteArray(R"({"a":"x\/y"})"))["a"], "x/y");
    EXPECT_THROW(json::parse(QByteArray("{")), JsonDecodeError);
}

TEST(Uuid, ParsesCanonicalTextOnly) {
    EXPECT_TRUE(parseUuid(QString::fromLatin1(kId)));
    EXPECT_EQ(uuidText(*parseUuid(QString::fromLatin1(kId))), QString::fromLatin1(kIdUpper));
    // Rejected texts: empty, one digit short, a wrong separator, and a character that is not hex.
    for (const char* bad :
         {"", "3f2504e0-4f89-11d3-9a0c-0305e82c330", "3f2504e0x4f89-11d3-9a0c-0305e82c3301",
          "3f2504e0-4f89-11d3-9a0c-0305e82c330g"}) {
        EXPECT_FALSE(parseUuid(QString::fromLatin1(bad))) << bad;
    }
}

}  // namespace
