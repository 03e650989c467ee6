// The page built while the reply is read must hold exactly what the records path gives: the
// same cells in the same order, the same columns, and fresh ids.

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>
#include <string>
#include <variant>
#include <vector>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/DataApiClient.h"
#include "client/ReplyDecoding.h"
#include "core/internal/QueryPageBuilder.h"
#include "core/internal/ReplyConversion.h"

namespace tarnwick {
namespace {

// Every Field member, nulls of both kinds, texts with escapes and characters beyond the Basic
// Multilingual Plane, arrays (one nested, one the client does not model), a member the client
// does not know, records before the column metadata, and a record shorter than the others.
const std::string kReply = R"({
  "records": [
    [{"longValue": 42}, {"stringValue": "Zo\u00eb \"Q\"\n\ud83d\ude00 \u5c71"}, {"doubleValue": 0.1},
     {"booleanValue": true}, {"isNull": true}, {"blobValue": "AAEC/w=="},
     {"arrayValue": {"longValues": [1, null, -3]}}],
    [{"longValue": -9223372036854775808}, {"stringValue": ""}, {"doubleValue": -1e-7},
     {"booleanValue": false}, {"isNull": false}, {"blobValue": ""},
     {"arrayValue": {"arrayValues": [{"stringValues": ["a\"b", null]}, {"doubleValues": [1.5]}]}}],
    [{"structValue": {"x": 1}}, {"stringValue": null, "longValue": 7}, {},
     {"arrayValue": {"somethingNew": [1]}}]
  ],
  "columnMetadata": [
    {"label": "id", "name": "ignored", "typeName": "int8"},
    {"name": "note", "typeName": "text"},
    {"typeName": "float8"}, {"label": ""}, {}, {}, {}
  ],
  "numberOfRecordsUpdated": 3
})";

// Reads the reply straight into a builder through the sink overload. EXPECT is used instead of
// ASSERT because the function returns a value, so the builder is returned even after a failure.
QueryPageBuilder built(const std::string& reply) {
    QueryPageBuilder builder;
    const auto error = client::decodeExecuteStatementReply(reply, reply.size(), builder);
    EXPECT_FALSE(error.has_value()) << error->what;
    return builder;
}

TEST(QueryPageBuilder, HoldsWhatTheRecordsPathGives) {
    // The records path: a variant that holds either the decoded response or a DecodeError.
    const auto decoded = client::decodeExecuteStatementReply(kReply);
    ASSERT_TRUE(std::holds_alternative<client::ExecuteStatementResponse>(decoded));
    const auto& records = std::get<client::ExecuteStatementResponse>(decoded);

    // Straight from the wire, and delivered from records already decoded (what a client
    // without its own reading does): both must match the records mapped cell by cell.
    QueryPageBuilder delivered;
    // Feeds already-decoded records into the builder, as a client without its own reading would
    // do.
    client::deliverReply(records, delivered);
    for (const QueryPageBuilder& builder : {built(kReply), delivered}) {
        // Comes from numberOfRecordsUpdated in the reply.
        EXPECT_EQ(builder.recordsUpdated, 3);
        ASSERT_EQ(builder.result.rows.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            // cellValues maps one decoded record; both builders must give the same list of cells,
            // in the same order.
            EXPECT_EQ(builder.result.rows[i].cells,
                      cellValues(records.records[static_cast<size_t>(i)]))
                << "row " << i;
        }
        // Seven metadata entries give seven columns, even though no record has seven cells after
        // the first two.
        const QList<QueryColumn> expected = makeQueryColumns(records.columnMetadata);
        ASSERT_EQ(builder.result.columns.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(builder.result.columns[i].name, expected[i].name);
            EXPECT_EQ(builder.result.columns[i].typeName, expected[i].typeName);
        }
    }

    // Spot checks against the texts themselves, so that a fault shared by both paths shows.
    const QueryPageBuilder page = built(kReply);
    const QList<CellValue>& first = page.result.rows[0].cells;
    // The escapes decode and the surrogate pair becomes one character, so the cell holds the
    // single code point U+1F600.
    EXPECT_EQ(first[1],
              CellValue::string(QStringLiteral("Zo\u00eb \"Q\"\n") +
                                QString::fromUcs4(U"\U0001F600") + QStringLiteral(" \u5c71")));
    EXPECT_EQ(first[5], CellValue::blob(QByteArray("\x00\x01\x02\xff", 4)));
    // Arrays become text: the member name in lower case and the elements in order, with nulls kept
    // as "null".
    EXPECT_EQ(first[6], CellValue::other(QStringLiteral("longvalues([1, null, -3])")));
    const QList<CellValue>& second = page.result.rows[1].cells;
    // A nested array renders recursively, and the quote inside the string is escaped again in the
    // text.
    EXPECT_EQ(second[6],
              CellValue::other(QStringLiteral(
                  "arrayvalues([stringvalues([\"a\\\"b\", null]), doublevalues([1.5])])")));
    const QList<CellValue>& third = page.result.rows[2].cells;
    // The third record has only four cells; rows are not padded to the column count.
    ASSERT_EQ(third.size(), 4);
    // A member the client does not model becomes an "other" cell named after that member.
    EXPECT_EQ(third[0], CellValue::other(QStringLiteral("structValue")));
    // The null stringValue is passed over and the longValue beside it is taken, giving integer 7.
    EXPECT_EQ(third[1], CellValue::integer(7));
    // An empty object has no member to name, so its text is empty.
    EXPECT_EQ(third[2], CellValue::other(QString()));
    // An array with an unknown element kind falls back to the member name alone.
    EXPECT_EQ(third[3], CellValue::other(QStringLiteral("arrayValue")));
    // The label "id" wins over the name "ignored".
    EXPECT_EQ(page.result.columns[0].name, QStringLiteral("id"));
    // The entry has neither label nor name, so it gets "column_" plus its 1-based position: index
    // 2 gives column_3.
    EXPECT_EQ(page.result.columns[2].name, QStringLiteral("column_3"));
    // An empty label still counts as a label, so the name stays empty and does not become
    // column_4.
    EXPECT_EQ(page.result.columns[3].name, QString());
}

TEST(QueryPageBuilder, EveryRowAndColumnGetsItsOwnId) {
    const QueryPageBuilder a = built(kReply);
    const QueryPageBuilder b = built(kReply);
    QSet<QUuid> ids;
    for (const QueryPageBuilder* page : {&a, &b}) {
        for (const QueryRow& row : page->result.rows)
            ids.insert(row.id);
        for (const QueryColumn& column : page->result.columns)
            ids.insert(column.id);
    }
    // 2 pages × (3 rows + 7 columns) = 20. Any id repeated within a page or across the two pages
    // makes the set smaller.
    EXPECT_EQ(ids.size(), 2 * (3 + 7));
    EXPECT_FALSE(ids.contains(QUuid()));
}

TEST(QueryPageBuilder, AFaultyReplyFailsWithTheRecordsPathsText) {
    // Each reply must fail: a long of 1e30 that does not fit 64 bits, a blob text the decoder
    // rejects, a string among longs, a non-string name, and a body cut before its closing brace.
    for (const std::string& reply : std::vector<std::string>{
             std::string(R"({"records": [[{"longValue": 1}], [{"longValue": 1e30}]]})"),
             std::string(R"({"records": [[{"blobValue": "abc"}]]})"),
             std::string(R"({"records": [[{"arrayValue": {"longValues": [1, "x"]}}]]})"),
             std::string(R"({"columnMetadata": [{"name": 5}]})"),
             std::string(R"({"records": [[{"longValue": 1}])"),
         }) {
        QueryPageBuilder builder;
        const auto error = client::decodeExecuteStatementReply(reply, reply.size(), builder);
        const auto records = client::decodeExecuteStatementReply(reply);
        ASSERT_TRUE(error.has_value()) << reply;
        ASSERT_TRUE(std::holds_alternative<client::DecodeError>(records)) << reply;
        // Both paths must fail, and the failures must carry the same sentence.
        EXPECT_EQ(error->what, std::get<client::DecodeError>(records).what);
    }
}

// The client's own reading into a sink answers as its reading into records does: the same
// cells for a good reply, the same failure (kind, status, sentence) for a reply it cannot read.
TEST(QueryPageBuilder, TheClientReadsStraightIntoThePageAsIntoRecords) {
    const std::string broken = R"({"records": [[{"longValue": 1}], [{"longValue": 1e30}]]})";
    // A good reply and one that fails in its second record.
    for (const std::string& body : {kReply, broken}) {
        // Answers every request with the same body, so both reads of one loop pass get identical
        // replies.
        testing::FakeServer server(
            [&body](const testing::FakeRequest&) { return testing::FakeAction::json(body); });
        const auto dataApi = client::DataApiClient::create(testing::loopbackConfig(server.url()));
        const client::ExecuteStatementRequest request{"arn:c",    "arn:s", "db",
                                                      "select 1", true,    false};
        const client::ExecuteStatementOutcome records = dataApi->executeStatement(request);
        QueryPageBuilder page;
        // The second request reads the reply straight into the page instead of into records.
        const std::optional<client::ClientError> error =
            dataApi->executeStatementInto(request, page);

        if (const auto* response = std::get_if<client::ExecuteStatementResponse>(&records)) {
            ASSERT_FALSE(error.has_value()) << error->description;
            // Row count, cells and update count must all match what the records outcome holds.
            ASSERT_EQ(page.result.rows.size(), static_cast<qsizetype>(response->records.size()));
            for (qsizetype i = 0; i < page.result.rows.size(); ++i) {
                EXPECT_EQ(page.result.rows[i].cells,
                          cellValues(response->records[static_cast<size_t>(i)]));
            }
            EXPECT_EQ(page.recordsUpdated, response->numberOfRecordsUpdated);
        } else {
            const auto& expected = std::get<client::ClientError>(records);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind, client::ClientError::Kind::Decode);
            EXPECT_EQ(error->kind, expected.kind);
            EXPECT_EQ(error->httpStatus, expected.httpStatus);
            EXPECT_EQ(error->description, expected.description);
            // Positions count from 1: the 1e30 sits in the first cell of the second record, which
            // gives "record 2, column 1".
            EXPECT_NE(error->description.find("record 2, column 1"), std::string::npos)
                << error->description;
        }
    }
}

TEST(ResultIds, AreRandomVersionFourAndNeverRepeatAcrossThreads) {
    constexpr int kEach = 20000;
    std::vector<QUuid> fromWorker;
    // The worker fills its own vector while this thread fills another, so ids are made on two
    // threads at once.
    QThread* worker = QThread::create([&] {
        for (int i = 0; i < kEach; ++i)
            fromWorker.push_back(newResultId());
    });
    worker->start();
    std::vector<QUuid> here;
    for (int i = 0; i < kEach; ++i)
        here.push_back(newResultId());
    // Joining before anything is read keeps fromWorker out of a data race.
    worker->wait();
    // QThread::create returns a thread with no parent, so it has to be deleted here.
    delete worker;

    QSet<QUuid> all;
    for (const auto* list : {&here, &fromWorker}) {
        for (const QUuid& id : *list) {
            // Each id must be a random (version 4) UUID of the DCE variant.
            EXPECT_EQ(id.version(), QUuid::Random);
            EXPECT_EQ(id.variant(), QUuid::DCE);
            all.insert(id);
        }
    }
    // 2 × 20000 = 40000 distinct ids. Any repeat within or across threads shrinks the set.
    EXPECT_EQ(all.size(), 2 * kEach);
}

}  // namespace
}  // namespace tarnwick
