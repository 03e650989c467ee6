// Writes the starting corpus of every fuzz target, made with the project's own encoders:
//
//   fuzz_seed_writer <folder>
//
// gives <folder>/reply_decoding, <folder>/service_error and <folder>/store_<file>, one seed per
// file. Replies come from the benchmarks' realistic reply generator plus a few small replies
// that reach the rarer members; error replies are built with the client's JSON string encoder;
// store files are written by AppStore itself from records covering every member.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "ErrorReplyText.h"
#include "ReplyGenerator.h"
#include "client/RequestEncoding.h"
#include "core/AppStore.h"

using namespace tarnwick;

namespace {

QString outRoot;

void writeSeed(const QString& target, int n, const QByteArray& bytes) {
    const QString dir = outRoot + u'/' + target;
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/seed-%1").arg(n, 3, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_seed_writer: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

std::string jsonString(std::string_view text) {
    std::string out;
    client::appendJsonString(out, text);
    return out;
}

void replySeeds() {
    int n = 0;
    const auto seed = [&n](const std::string& text) {
        // The page target reads the same bodies.
        writeSeed(QStringLiteral("reply_page"), n, QByteArray::fromStdString(text));
        writeSeed(QStringLiteral("reply_decoding"), n++, QByteArray::fromStdString(text));
    };
    for (std::size_t records : {0, 1, 2, 4})
        seed(
            bench::generateExecuteStatementReply(records, static_cast<std::uint32_t>(7 + records)));
    seed("{}");
    seed(R"({"numberOfRecordsUpdated":3,"generatedFields":[]})");
    seed(R"({"records":null,"columnMetadata":null,"numberOfRecordsUpdated":null})");
    seed(
        R"({"records":[[{"isNull":true},{"booleanValue":false},{"longValue":-9223372036854775808},)"
        R"({"doubleValue":-0.0},{"doubleValue":1e308},{"stringValue":)" +
        jsonString("\xe2\x82\xac \"q\" \\ \n\t\x01") +
        R"(},{"blobValue":""},{"blobValue":"AA=="},{"blobValue":"AAE="},{"someNewValue":1},{}]]})");
    seed(
        R"({"records":[[{"arrayValue":{"booleanValues":[true,null,false]}},)"
        R"({"arrayValue":{"longValues":[1,null,-2]}},{"arrayValue":{"doubleValues":[0.5,null,3]}},)"
        R"({"arrayValue":{"stringValues":["a",null,""]}},)"
        R"({"arrayValue":{"arrayValues":[{"longValues":[1]},{"arrayValues":[{"stringValues":[]}]}]}},)"
        R"({"arrayValue":{}}]],"columnMetadata":[{"label":"a","name":"a","typeName":"int4",)"
        R"("type":4,"nullable":1,"precision":10,"scale":0,"schemaName":"","tableName":"t",)"
        R"("isAutoIncrement":false,"isCaseSensitive":false,"isCurrency":false,"isSigned":true,)"
        R"("arrayBaseColumnType":0}]})");
    seed(R"({"formattedRecords":"[]","records":[],"numberOfRecordsUpdated":0})");
}

void errorSeeds() {
    int n = 0;
    const auto seed = [&n](int status, std::string reason, client::HeaderList headers,
                           std::string body) {
        const fuzz::ErrorReplyText reply{status, std::move(reason), std::move(headers),
                                         std::move(body)};
        writeSeed(QStringLiteral("service_error"), n++, QByteArray::fromStdString(reply.format()));
    };
    const auto body = [](std::string_view codeKey, std::string_view code,
                         std::string_view messageKey, std::string_view message) {
        return "{" + jsonString(codeKey) + ":" + jsonString(code) + "," + jsonString(messageKey) +
               ":" + jsonString(message) + "}";
    };
    seed(400, "Bad Request",
         {{"x-amzn-errortype", "BadRequestException:http://internal.amazon.com/coral/"},
          {"content-type", "application/json"}},
         body("message", "ERROR: relation \"nope\" does not exist", "code", "x"));
    seed(400, "", {},
         body("__type", "com.amazonaws.rdsdata#DatabaseResumingException", "Message", "resuming"));
    seed(403, "Forbidden", {{"x-amzn-error-message", "The security token is invalid"}},
         body("Code", "AccessDeniedException", "errorMessage", "denied"));
    seed(429, "", {}, body("code", "ThrottlingException", "message", "Rate exceeded"));
    seed(502, "", {{"content-type", "text/html"}}, "<html><body>Bad Gateway</body></html>");
    seed(503, "Service Unavailable", {}, "upstream connect error\nor disconnect\r\n\treset");
    seed(504, "", {}, "");
    seed(500, "Internal", {}, std::string(400, 'x') + "\xc3\xa9");
    seed(400, "", {}, R"({"message":null,"code":7})");
}

// Copies a file AppStore has just written into the corpus of its target.
void keep(const QString& name, int& n) {
    // The store writes on its own thread: wait until the change has reached the file.
    AppStore::waitForWrites();
    QFile file(AppStore::storageDirectory() + u'/' + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz_seed_writer: the store wrote no %s.json\n", qPrintable(name));
        std::exit(1);
    }
    writeSeed(QStringLiteral("store_") + name, n++, file.readAll());
}

void storeSeeds() {
    const QUuid a = QUuid::fromString(u"0b8d3f52-3a6e-4c7b-9d1e-2f4a5b6c7d8e");
    const QUuid b = QUuid::fromString(u"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");
    const QString odd =
        QStringLiteral("caf\u00e9 / \"quoted\" \\ tab\there\nline \u2603 \U0001F600");

    AppStore store;

    int n = 0;
    store.clearHistory();
    keep(QStringLiteral("history"), n);
    QueryHistoryItem ok{a, QStringLiteral("SELECT 1"), b, 700000000.25, true, 1, std::nullopt};
    store.appendHistory(ok);
    keep(QStringLiteral("history"), n);
    QueryHistoryItem failed{b,
                            odd,
                            std::nullopt,
                            -1.5e9,
                            false,
                            std::nullopt,
                            QStringLiteral("ERROR: syntax error at or near \"SELEC\"")};
    store.appendHistory(failed);
    QueryHistoryItem big{QUuid::createUuidV5(a, QStringLiteral("x")), QString(), a, 0, true,
                         std::numeric_limits<qint64>::min(),          QString()};
    store.appendHistory(big);
    keep(QStringLiteral("history"), n);

    n = 0;
    SavedQuery first{a, QStringLiteral("Daily totals"), QStringLiteral("SELECT sum(x) FROM t"), b,
                     725000000};
    store.saveQuery(first);
    keep(QStringLiteral("savedQueries"), n);
    store.saveQuery(SavedQuery{b, odd, odd, std::nullopt, -0.125});
    store.saveQuery(
        SavedQuery{QUuid::createUuidV5(b, QStringLiteral("y")), QString(), QString(), a, 1e300});
    keep(QStringLiteral("savedQueries"), n);

    n = 0;
    ConnectionConfig profile;
    profile.id = a;
    profile.name = QStringLiteral("Production");
    profile.region = QStringLiteral("eu-west-1");
    profile.clusterArn = QStringLiteral("arn:aws:rds:eu-west-1:123456789012:cluster:prod");
    profile.secretArn =
        QStringLiteral("arn:aws:secretsmanager:eu-west-1:123456789012:secret:prod-AbCdEf");
    profile.database = QStringLiteral("shop");
    profile.accessKeyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    profile.colorName = QStringLiteral("blue");
    store.upsertConnection(profile);
    keep(QStringLiteral("connections"), n);
    ConnectionConfig other;
    other.id = b;
    other.name = odd;
    other.colorName = QStringLiteral("Purple");
    store.upsertConnection(other);
    keep(QStringLiteral("connections"), n);

    n = 0;
    store.saveDraft(QStringLiteral("SELECT * FROM shop.orders LIMIT 10"), a);
    keep(QStringLiteral("drafts"), n);
    store.saveDraft(odd, b);
    store.saveDraft(QString(), QUuid::createUuidV5(a, QStringLiteral("z")));
    keep(QStringLiteral("drafts"), n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer <folder>\n");
        return 2;
    }
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QCoreApplication app(argc, argv);
    outRoot = QDir(QFile::decodeName(argv[1])).absolutePath();

    replySeeds();
    errorSeeds();
    storeSeeds();
    return 0;
}
