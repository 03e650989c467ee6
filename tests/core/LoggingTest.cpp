// The logging categories, and what the client and the store write to them: every category on,
// a signed call through the query service against the local endpoint (with a session token)
// and a save to the real keyring of scripts/test-session, with the output captured.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <string>

#include "LocalDataApi.h"
#include "LocalProfile.h"
#include "RDSDataServiceTestSupport.h"
#include "StoreTestSupport.h"
#include "core/Logging.h"
#include "core/RDSDataService.h"

namespace tarnwick {
namespace {

using testing::awaitTask;
using testing::LocalDataApi;
using testing::qs;

// Every line any category writes while a capture lives ("<category>: <message>"). Lines come
// from worker threads too, hence the lock.
class CapturedLog {
public:
    // Clears the shared list under the lock before the handler goes in, so a capture only holds
    // lines written after it was made. The handler it replaces is kept so the destructor can put
    // it back.
    CapturedLog() {
        QMutexLocker lock(&mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&CapturedLog::handle);
    }
    // Restores whichever handler was installed before. The captured lines are not cleared here, so
    // they stay in the shared list until the next capture starts. Two captures alive at once would
    // share one list.
    ~CapturedLog() { qInstallMessageHandler(previous_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Returns a copy taken under the lock. Callers can then join or filter it while worker threads
    // may still be writing.
    QStringList taken() const {
        QMutexLocker lock(&mutex());
        return lines();
    }

private:
    // Ignores the message type, so warnings and debug lines are stored alike. A null category
    // gives a line that starts with ": ". Nothing is passed on to the previous handler, so
    // captured output is not printed.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        QMutexLocker lock(&mutex());
        lines() << QString::fromUtf8(context.category ? context.category : "") +
                       QStringLiteral(": ") + message;
    }
    // Function-local static, built on first use. It is shared by every capture and by the static
    // handler, which has no object to reach.
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    // Shared by all captures, like the mutex. It is only touched while that mutex is held.
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

    QtMessageHandler previous_ = nullptr;
};

TEST(LoggingCategories, ShowWarningsAndAboveUnlessSwitchedOn) {
    // An empty rule set means no filter rules apply. The checks below then see each category's own
    // default levels.
    QLoggingCategory::setFilterRules(QString());
    // Each level is checked on all three categories, and SCOPED_TRACE names the category that
    // fails.
    for (const QLoggingCategory* category : {&lcClient(), &lcCore(), &lcUi()}) {
        SCOPED_TRACE(category->categoryName());
        EXPECT_TRUE(category->isWarningEnabled());
        EXPECT_FALSE(category->isInfoEnabled());
        EXPECT_FALSE(category->isDebugEnabled());
    }
    // The names are what filter rules such as "tarnwick.*=true" match against.
    EXPECT_STREQ(lcClient().categoryName(), "tarnwick.client");
    EXPECT_STREQ(lcCore().categoryName(), "tarnwick.core");
    EXPECT_STREQ(lcUi().categoryName(), "tarnwick.ui");
}

// A private data folder and the real keyring (DataHomeTest), every tarnwick category on, and a
// local endpoint that wants a session token on every request.
class LoggingLocal : public testing::DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        // As the application does at start.
        installClientLogging();
        // Turns on every level, debug included, for all tarnwick categories. This lets the info
        // lines the tests look for reach the capture.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=true"));
        LocalDataApi::Options options;
        // The endpoint refuses any request whose token does not equal this one. The tests
        // therefore pass the same value back through token().
        options.sessionToken = "FwoGZXIvYXdzEBYaDLoggingTestSessionToken0123456789";
        api_ = LocalDataApi::start(options);
        // A fatal failure in SetUp stops the test body from running, so api_ is never null in the
        // tests below.
        ASSERT_TRUE(api_) << LocalDataApi::lastStartError();
        // The service reads this variable to send its requests to the local endpoint.
        qputenv("AWS_ENDPOINT_URL_RDS_DATA", QByteArray::fromStdString(api_->endpointUrl));
        profile_ = testing::profileFor(*api_, QStringLiteral("logged"));
    }

    void TearDown() override {
        // Resets the rules so later tests in the same process see the default levels again.
        QLoggingCategory::setFilterRules(QString());
        qunsetenv("AWS_ENDPOINT_URL_RDS_DATA");
        DataHomeTest::TearDown();
    }

    QString secret() const { return qs(api_->secretAccessKey); }
    // Dereferences the optional token, which SetUp always sets through options.sessionToken.
    QString token() const { return qs(*api_->sessionToken); }

    std::unique_ptr<LocalDataApi> api_;
    ConnectionConfig profile_;
};

TEST_F(LoggingLocal, NoSecretReachesTheLog) {
    const QString privateValue = QStringLiteral("row-value-that-stays-private");
    // Made before the store and the service so that both the keyring save and the signed call are
    // captured.
    CapturedLog log;
    {
        // Everything in this block is destroyed before the log is read, so any lines written
        // during destruction are included.
        AppStore store(keyring());
        AWSSecretCredentials credentials;
        credentials.secretAccessKey = secret();
        credentials.sessionToken = token();
        ASSERT_NO_THROW(store.saveCredentials(credentials, profile_));
        RDSDataService service(profile_, secret(), token());
        const auto page = awaitTask(
            service.runPage(QStringLiteral("SELECT '%1' AS v").arg(privateValue), 0, 200));
        ASSERT_TRUE(page.ok()) << page.error->toStdString();
        ASSERT_EQ(page.value->result.rows.size(), 1);
        // Waits for the store's background writes, so their log lines are in before taken() is
        // called.
        ASSERT_TRUE(AppStore::waitForWrites());
    }
    const QString all = log.taken().join(u'\n');
    // Guards against the searches below passing only because nothing was captured.
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all.contains(QStringLiteral("tarnwick.client: ExecuteStatement attempt 1")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("tarnwick.core: saved the keyring items of profile")))
        << all.toStdString();

    // Pairs a readable label for the failure message with the text that must not appear anywhere
    // in the log.
    const struct {
        const char* what;
        QString text;
    } forbidden[] = {
        {"the secret access key", secret()},
        {"the session token", token()},
        {"a signature", QStringLiteral("Signature=")},
        {"the request body", privateValue},
    };
    for (const auto& f : forbidden)
        EXPECT_FALSE(all.contains(f.text)) << f.what << " in:\n" << all.toStdString();
    // Case-insensitive, so the header name is caught in any spelling.
    EXPECT_FALSE(all.contains(QStringLiteral("Authorization"), Qt::CaseInsensitive))
        << all.toStdString();
    // A signature or a signing key in any form: 64 hex digits in a row.
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{64}"))))
        << all.toStdString();
}

TEST_F(LoggingLocal, EachAttemptNamesHostStatusDecisionAndInvocationId) {
    // One injected throttling fault: the first attempt gets it and the retry succeeds. That gives
    // exactly two attempt lines.
    api_->injectError("ThrottlingException", "Rate exceeded");
    CapturedLog log;
    {
        RDSDataService service(profile_, secret(), token());
        const auto page = awaitTask(service.runPage(QStringLiteral("SELECT 1"), 0, 200));
        ASSERT_TRUE(page.ok()) << page.error->toStdString();
    }
    const QStringList attempts =
        log.taken().filter(QStringLiteral("tarnwick.client: ExecuteStatement attempt"));
    ASSERT_EQ(attempts.size(), 2) << log.taken().join(u'\n').toStdString();

    const QString host = qs(api_->endpointUrl).section(u'/', 2);  // "127.0.0.1:<port>"
    // Groups: 1 attempt number, 2 host, 3 HTTP status, 4 the optional error-code part, 5 the code
    // itself, 6 the decision, 7 an invocation id in lowercase version-4 UUID form.
    const QRegularExpression line(
        QStringLiteral("^tarnwick\\.client: ExecuteStatement attempt (\\d) \\(max 3\\) to (\\S+): "
                       "HTTP (\\d+)(, error code (\\w+))?; (retrying in \\d+ ms|done); "
                       "invocation id ([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                       "[0-9a-f]{12})$"));
    const struct {
        QString attempt, status, code, decision;
    } expected[] = {
        {QStringLiteral("1"), QStringLiteral("400"), QStringLiteral("ThrottlingException"),
         QStringLiteral("retrying in")},
        {QStringLiteral("2"), QStringLiteral("200"), QString(), QStringLiteral("done")},
    };
    QString invocationId;
    for (qsizetype i = 0; i < attempts.size(); ++i) {
        SCOPED_TRACE(attempts[i].toStdString());
        const QRegularExpressionMatch m = line.match(attempts[i]);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1), expected[i].attempt);
        EXPECT_EQ(m.captured(2), host);
        EXPECT_EQ(m.captured(3), expected[i].status);
        // An unmatched group captures an empty string, which compares equal to QString() on the
        // successful second attempt.
        EXPECT_EQ(m.captured(5), expected[i].code);
        // Only the start is compared because the retry delay in milliseconds is not fixed.
        EXPECT_TRUE(m.captured(6).startsWith(expected[i].decision));
        // One call, one invocation id over all its attempts.
        if (i == 0)
            invocationId = m.captured(7);
        EXPECT_EQ(m.captured(7), invocationId);
    }
}

TEST_F(LoggingLocal, TheStoreWarnsOfAFileMovedAsideAndOfAFailedWrite) {
    // An unreadable file, so that loading the store moves it aside.
    writeFile(QStringLiteral("connections.json"), QByteArrayLiteral("not json"));
    // A readable file, so the store loads it normally before it is replaced by a folder below.
    writeFile(QStringLiteral("savedQueries.json"), QByteArrayLiteral("[]"));
    CapturedLog log;
    {
        AppStore store(keyring());
        // A folder in the file's place makes every write of it fail.
        const QString blocked = path(QStringLiteral("savedQueries.json"));
        // Removed only after the store has read it, so loading still succeeds and only the later
        // write hits the folder.
        ASSERT_TRUE(QFile::remove(blocked));
        // mkpath makes the folder with an entry inside it, so the path is a non-empty folder
        // rather than a file.
        ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/blocker")));
        store.upsertConnection(profile_);
        // Saving a query writes savedQueries.json, which fails because a folder stands at that
        // path.
        store.saveQuery(testing::makeSavedQuery(QStringLiteral("q"), 1.5));
        ASSERT_TRUE(AppStore::waitForWrites());
    }
    const QStringList lines = log.taken();
    const QString all = lines.join(u'\n');
    const QStringList movedAside = lines.filter(QRegularExpression(
        QStringLiteral("^tarnwick\\.core: moved the unreadable store file .*/connections\\.json "
                       "aside to .*/connections\\.json\\.unreadable-")));
    // Exactly one move-aside line: the unreadable file is moved only once.
    EXPECT_EQ(movedAside.size(), 1) << all.toStdString();
    const QStringList failedWrite = lines.filter(QRegularExpression(
        QStringLiteral("^tarnwick\\.core: could not write the store file .*/savedQueries\\.json: "
                       "\\S")));
    // At least one, because the test does not pin how many write attempts the store logs.
    EXPECT_GE(failedWrite.size(), 1) << all.toStdString();
}

}  // namespace
}  // namespace tarnwick
