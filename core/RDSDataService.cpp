#include "core/RDSDataService.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <charconv>
#include <utility>
#include <variant>

#include "core/Logging.h"
#include "core/QueryPageBuilder.h"

namespace tarnwick {

namespace {

// The worker threads that run client calls (sign, send, retry, decode and build the page).
// Shared by every service; several calls may be in flight at once.
//
// The pool lives as long as the process and its threads never expire. A worker thread that
// ends while the process exits would race OpenSSL's exit-time clean-up, which frees the
// thread-local state of every thread that used it (a double free when the thread's own
// clean-up runs after). Threads still standing at exit are simply gone with the process; a
// call still waiting for its reply does not hold the exit either.
QThreadPool* clientPool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}

QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toUtf8(const QString& s) {
    return s.toStdString();
}

// Unicode White_Space (all of it lies in the Basic Multilingual Plane).
bool isWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// What the paging wrapper puts before the statement (ASCII: as many characters as units).
const QString kPagingPrefix = QStringLiteral("SELECT * FROM (");

qsizetype codePointCount(const QString& s) {
    qsizetype count = 0;
    for (QChar c : s) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

QString trimWhiteSpace(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isWhiteSpace(s[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(s[end - 1].unicode()))
        --end;
    return s.mid(begin, end - begin);
}

// Characters that may continue an unquoted PostgreSQL identifier.
bool isIdentChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

bool isIdentStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

QString quoteLiteralBody(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

// The array's text is built as UTF-8 and turned into one QString at the end. Every escaped
// character is ASCII, and the bytes of a multi-byte UTF-8 character are never ASCII, so the
// escaping can work on bytes.

// Appends a text item of an array: quoted, with backslash escapes.
void appendQuotedArrayText(std::string& out, const std::string& utf8) {
    out += '"';
    const auto plain = [](char c) {
        return (c < 0 || c >= 0x20) && c != 0x7F && c != '"' && c != '\\';
    };
    for (size_t at = 0; at < utf8.size();) {
        // Runs that need no escape go over at once.
        size_t end = at;
        while (end < utf8.size() && plain(utf8[end]))
            ++end;
        out.append(utf8, at, end - at);
        if (end == utf8.size())
            break;
        const char c = utf8[end];
        at = end + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {  // another control character
                static constexpr char kHex[] = "0123456789ABCDEF";
                out += "\\u{";
                if (c >= 0x10)
                    out += kHex[c >> 4];
                out += kHex[c & 0xF];
                out += '}';
            }
        }
    }
    out += '"';
}

void appendArrayItem(std::string& out, bool v) {
    out += v ? "true" : "false";
}

void appendArrayItem(std::string& out, std::int64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    out.append(text, end);
}

void appendArrayItem(std::string& out, double v) {
    char text[kFormattedDoubleMax];
    out.append(text, formatDoubleInto(v, text));
}

void appendArrayItem(std::string& out, const std::string& v) {
    appendQuotedArrayText(out, v);
}

template <typename T>
void appendList(std::string& out, const std::vector<std::optional<T>>& items) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        if (items[i])
            appendArrayItem(out, *items[i]);
        else
            out += "null";
    }
    out += ']';
}

// "longvalues([1, 2, 3])".
void appendArrayText(std::string& out, const client::ArrayValue& array) {
    using Kind = client::ArrayValue::Kind;
    switch (array.kind) {
        case Kind::Booleans:
            out += "booleanvalues(";
            appendList(out, array.booleanValues);
            break;
        case Kind::Longs:
            out += "longvalues(";
            appendList(out, array.longValues);
            break;
        case Kind::Doubles:
            out += "doublevalues(";
            appendList(out, array.doubleValues);
            break;
        case Kind::Strings:
            out += "stringvalues(";
            appendList(out, array.stringValues);
            break;
        case Kind::Arrays:
            out += "arrayvalues([";
            for (size_t i = 0; i < array.arrayValues.size(); ++i) {
                if (i > 0)
                    out += ", ";
                appendArrayText(out, array.arrayValues[i]);
            }
            out += ']';
            break;
    }
    out += ')';
}

client::ExecuteStatementRequest makeRequest(const ConnectionConfig& config, QString sql,
                                            bool includeResultMetadata) {
    client::ExecuteStatementRequest request;
    request.resourceArn = toUtf8(config.clusterArn);
    request.secretArn = toUtf8(config.secretArn);
    request.database = toUtf8(config.database);
    request.sql = toUtf8(sql);
    request.includeResultMetadata = includeResultMetadata;
    request.continueAfterTimeout = false;
    return request;
}

// A reply read into rows and columns on the worker thread.
struct Fetched {
    QueryResult result;
    qint64 numberOfRecordsUpdated = 0;
    bool cut = false;  // rows beyond the limit were dropped
};
using FetchOutcome = std::variant<Fetched, client::ClientError>;

// One ExecuteStatement call: the client works on the pool and reads the reply straight into
// rows and columns there, so the GUI thread only takes the finished result. At most `rowLimit`
// rows are kept (negative: all). The coroutine resumes on the thread that awaited it. The
// worker and this frame hold their own references to the client, so the caller may be gone by
// the time the reply arrives. The worker drops its copy before the reply is reported, so when
// the service is already gone the client ends here, on the awaiting (GUI) thread, not on the
// worker.
QCoro::Task<FetchOutcome> fetch(std::shared_ptr<client::DataApiClient> client,
                                client::ExecuteStatementRequest request, qint64 rowLimit) {
    // Every awaited task or future in this file is built in a statement of its own: GCC 12
    // mishandles non-trivial temporaries (such as this lambda) inside a co_await expression.
    // The outcome travels behind a pointer: the future keeps a copy of what the worker returns,
    // and a copy of the result itself would share its lists, so that changing them here would
    // copy the whole page.
    QFuture<std::shared_ptr<FetchOutcome>> reply =
        QtConcurrent::run(clientPool(), [client, request = std::move(request), rowLimit] {
            QueryPageBuilder builder;
            if (std::optional<client::ClientError> error =
                    client->executeStatementInto(request, builder))
                return std::make_shared<FetchOutcome>(std::move(*error));
            Fetched fetched;
            fetched.result = std::move(builder.result);
            fetched.numberOfRecordsUpdated = builder.recordsUpdated;
            if (rowLimit >= 0 && fetched.result.rows.size() > rowLimit) {
                fetched.result.rows.resize(rowLimit);
                fetched.cut = true;
            }
            return std::make_shared<FetchOutcome>(std::move(fetched));
        });
    const std::shared_ptr<FetchOutcome> outcome = co_await reply;
    co_return std::move(*outcome);
}

// The coroutines below take everything they need by value and never touch a service, so a
// service dropped mid-call leaves them intact.

QCoro::Task<QueryPage> runPageWith(std::shared_ptr<client::DataApiClient> client,
                                   ConnectionConfig config, QString sql, qint64 page,
                                   qint64 pageSize) {
    const QString statement = RDSDataService::normalizeStatement(sql);
    if (statement.isEmpty())
        throw RDSDataError(QStringLiteral("Enter a SQL statement to run."));
    const bool paged = RDSDataService::isPaginatable(statement);
    const QString text =
        paged ? RDSDataService::pagedStatement(statement, page, pageSize) : statement;

    auto call = fetch(std::move(client), makeRequest(config, text, true),
                      paged && pageSize >= 0 ? pageSize : -1);
    FetchOutcome outcome = co_await call;
    if (auto* error = std::get_if<client::ClientError>(&outcome)) {
        QString message = RDSDataService::errorMessage(*error);
        if (paged)
            message = RDSDataService::positionsInUserText(message, sql, statement);
        throw RDSDataError(message);
    }
    Fetched& fetched = std::get<Fetched>(outcome);

    QueryPage result;
    result.result = std::move(fetched.result);
    result.page = page;
    result.pageSize = pageSize;
    result.hasMore = fetched.cut;
    result.isPaginated = paged;
    result.numberOfRecordsUpdated = fetched.numberOfRecordsUpdated;
    co_return result;
}

QCoro::Task<QList<QList<CellValue>>> executeRawWith(std::shared_ptr<client::DataApiClient> client,
                                                    ConnectionConfig config, QString sql) {
    auto call = fetch(std::move(client), makeRequest(config, sql, false), -1);
    FetchOutcome outcome = co_await call;
    if (const auto* error = std::get_if<client::ClientError>(&outcome))
        throw RDSDataError(RDSDataService::errorMessage(*error));
    QList<QueryRow>& fetchedRows = std::get<Fetched>(outcome).result.rows;
    QList<QList<CellValue>> rows;
    rows.reserve(fetchedRows.size());
    for (QueryRow& row : fetchedRows)
        rows.append(std::move(row.cells));
    co_return rows;
}

QCoro::Task<QList<DBTable>> loadTablesWith(std::shared_ptr<client::DataApiClient> client,
                                           ConnectionConfig config) {
    auto call =
        executeRawWith(std::move(client), std::move(config), RDSDataService::tablesStatement());
    const QList<QList<CellValue>> rows = co_await call;
    co_return RDSDataService::makeDBTables(rows);
}

QCoro::Task<QList<DBFunction>> loadFunctionsWith(std::shared_ptr<client::DataApiClient> client,
                                                 ConnectionConfig config) {
    auto call =
        executeRawWith(std::move(client), std::move(config), RDSDataService::functionsStatement());
    const QList<QList<CellValue>> rows = co_await call;
    co_return RDSDataService::makeDBFunctions(rows);
}

QCoro::Task<QList<DBColumn>> loadColumnsWith(std::shared_ptr<client::DataApiClient> client,
                                             ConnectionConfig config, QString schema,
                                             QString table) {
    // One after the other: the key statement only runs once the columns are read.
    auto columnsCall =
        executeRawWith(client, config, RDSDataService::columnsStatement(schema, table));
    const QList<QList<CellValue>> columnRows = co_await columnsCall;
    auto keysCall =
        executeRawWith(client, config, RDSDataService::primaryKeyStatement(schema, table));
    const QList<QList<CellValue>> keyRows = co_await keysCall;
    const QSet<QString> keys = RDSDataService::keyNames(keyRows);
    QList<DBColumn> columns;
    columns.reserve(columnRows.size());
    for (const auto& row : columnRows) {
        if (auto column = RDSDataService::makeDBColumn(row, keys))
            columns.append(std::move(*column));
    }
    co_return columns;
}

}  // namespace

// --- Construction -----------------------------------------------------------------------------

bool RDSDataService::hasCallsInFlight() {
    return clientPool()->activeThreadCount() > 0;
}

RDSDataService::RDSDataService(ConnectionConfig config, const QString& secretAccessKey,
                               const std::optional<QString>& sessionToken)
    : config_(std::move(config)) {
    installClientLogging();
    try {
        client_ =
            client::DataApiClient::create(clientConfig(config_, secretAccessKey, sessionToken));
    } catch (const std::exception& e) {
        throw RDSDataError(QStringLiteral("Couldn't initialise AWS client: ") +
                           QString::fromUtf8(e.what()));
    }
}

RDSDataService::RDSDataService(ConnectionConfig config,
                               std::shared_ptr<client::DataApiClient> client)
    : config_(std::move(config)), client_(std::move(client)) {
    Q_ASSERT(client_);
}

RDSDataService::~RDSDataService() = default;

client::ClientConfig RDSDataService::clientConfig(const ConnectionConfig& config,
                                                  const QString& secretAccessKey,
                                                  const std::optional<QString>& sessionToken) {
    client::ClientConfig result;
    result.region = toUtf8(config.region);
    result.credentials.accessKeyId = toUtf8(config.accessKeyId);
    result.credentials.secretAccessKey = toUtf8(secretAccessKey);
    if (sessionToken && !sessionToken->isEmpty())
        result.credentials.sessionToken = toUtf8(*sessionToken);
    return result;
}

// --- Operations -------------------------------------------------------------------------------

QCoro::Task<QueryPage> RDSDataService::runPage(QString sql, qint64 page, qint64 pageSize) const {
    return runPageWith(client_, config_, std::move(sql), page, pageSize);
}

QCoro::Task<QList<QList<CellValue>>> RDSDataService::executeRaw(QString sql) const {
    return executeRawWith(client_, config_, std::move(sql));
}

QCoro::Task<QList<DBTable>> RDSDataService::loadTables() const {
    return loadTablesWith(client_, config_);
}

QCoro::Task<QList<DBFunction>> RDSDataService::loadFunctions() const {
    return loadFunctionsWith(client_, config_);
}

QCoro::Task<QList<DBColumn>> RDSDataService::loadColumns(QString schema, QString table) const {
    return loadColumnsWith(client_, config_, std::move(schema), std::move(table));
}

// --- Statement text ---------------------------------------------------------------------------

QString RDSDataService::normalizeStatement(const QString& sql) {
    QString s = trimWhiteSpace(sql);
    while (s.endsWith(QLatin1Char(';'))) {
        s.chop(1);
        s = trimWhiteSpace(s);
    }
    return s;
}

bool RDSDataService::isPaginatable(const QString& statement) {
    const QString lower = statement.toLower();
    for (const auto* prefix : {"select", "with", "values", "table"}) {
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool RDSDataService::endsInLineComment(const QString& s) {
    enum class State { Code, Quoted, EscapedQuoted, Identifier, Dollar, Block, Line };
    State state = State::Code;
    int depth = 0;
    QString tag;
    const qsizetype n = s.size();
    const auto at = [&](qsizetype i) { return i < n ? s[i] : QChar(); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        switch (state) {
            case State::Code:
                if (c == u'-' && at(i + 1) == u'-') {
                    state = State::Line;
                    i += 2;
                } else if (c == u'/' && at(i + 1) == u'*') {
                    state = State::Block;
                    depth = 1;
                    i += 2;
                } else if (c == u'\'') {
                    // E'...' takes backslash escapes; "date'...'" is an identifier then a string.
                    const bool ePrefix = i >= 1 && (s[i - 1] == u'e' || s[i - 1] == u'E') &&
                                         (i < 2 || !isIdentChar(s[i - 2]));
                    state = ePrefix ? State::EscapedQuoted : State::Quoted;
                    ++i;
                } else if (c == u'"') {
                    state = State::Identifier;
                    ++i;
                } else if (c == u'$' && (i == 0 || !isIdentChar(s[i - 1]))) {
                    qsizetype j = i + 1;
                    if (j < n && isIdentStart(s[j])) {
                        while (j < n && isIdentChar(s[j]) && s[j] != u'$')
                            ++j;
                    }
                    if (j < n && s[j] == u'$') {
                        tag = s.mid(i, j - i + 1);
                        state = State::Dollar;
                        i = j + 1;
                    } else {
                        ++i;
                    }
                } else {
                    ++i;
                }
                break;
            case State::Quoted:
            case State::Identifier: {
                const QChar quote = state == State::Quoted ? QChar(u'\'') : QChar(u'"');
                if (c == quote) {
                    if (at(i + 1) == quote) {
                        i += 2;
                    } else {
                        state = State::Code;
                        ++i;
                    }
                } else {
                    ++i;
                }
                break;
            }
            case State::EscapedQuoted:
                if (c == u'\\') {
                    i += 2;
                } else if (c == u'\'') {
                    if (at(i + 1) == u'\'') {
                        i += 2;
                    } else {
                        state = State::Code;
                        ++i;
                    }
                } else {
                    ++i;
                }
                break;
            case State::Dollar:
                if (QStringView(s).mid(i).startsWith(tag)) {
                    state = State::Code;
                    i += tag.size();
                } else {
                    ++i;
                }
                break;
            case State::Block:
                if (c == u'/' && at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (c == u'*' && at(i + 1) == u'/') {
                    if (--depth == 0)
                        state = State::Code;
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case State::Line:
                if (c == u'\n' || c == u'\r')
                    state = State::Code;
                ++i;
                break;
        }
    }
    return state == State::Line;
}

QString RDSDataService::pagedStatement(const QString& statement, qint64 page, qint64 pageSize) {
    // Wrapping arithmetic: the callers' bounds keep both far inside 64 bits.
    const auto limit = static_cast<qint64>(static_cast<quint64>(pageSize) + 1u);
    const auto offset =
        static_cast<qint64>(static_cast<quint64>(page) * static_cast<quint64>(pageSize));
    QString text = kPagingPrefix + statement;
    if (endsInLineComment(statement))
        text += QLatin1Char('\n');
    text += QStringLiteral(") AS _trnwk_page LIMIT ") + QString::number(limit) +
            QStringLiteral(" OFFSET ") + QString::number(offset);
    return text;
}

// --- Reply conversion -------------------------------------------------------------------------

QList<QueryColumn> RDSDataService::makeQueryColumns(
    const std::vector<client::ColumnMetadata>& meta) {
    QList<QueryColumn> columns;
    columns.reserve(static_cast<qsizetype>(meta.size()));
    for (size_t i = 0; i < meta.size(); ++i) {
        const auto& m = meta[i];
        QueryColumn column;
        column.id = newResultId();
        if (m.label)
            column.name = fromUtf8(*m.label);
        else if (m.name)
            column.name = fromUtf8(*m.name);
        else
            column.name = QStringLiteral("column_") + QString::number(i + 1);
        if (m.typeName)
            column.typeName = fromUtf8(*m.typeName);
        columns.append(std::move(column));
    }
    return columns;
}

QueryRow RDSDataService::makeRow(const std::vector<client::Field>& record) {
    return QueryRow{newResultId(), cellValues(record)};
}

QList<CellValue> RDSDataService::cellValues(const std::vector<client::Field>& record) {
    QList<CellValue> cells;
    cells.reserve(static_cast<qsizetype>(record.size()));
    for (const auto& field : record)
        cells.append(cellValue(field));
    return cells;
}

CellValue RDSDataService::cellValue(const client::Field& field) {
    struct Visitor {
        CellValue operator()(const client::Field::Null&) const { return CellValue::null(); }
        CellValue operator()(bool v) const { return CellValue::boolean(v); }
        CellValue operator()(std::int64_t v) const { return CellValue::integer(v); }
        CellValue operator()(double v) const { return CellValue::real(v); }
        CellValue operator()(const std::string& v) const { return CellValue::string(fromUtf8(v)); }
        CellValue operator()(const client::Field::Blob& v) const {
            return CellValue::blob(
                QByteArray(v.bytes.data(), static_cast<qsizetype>(v.bytes.size())));
        }
        CellValue operator()(const client::ArrayBox& v) const {
            return CellValue::other(arrayText(*v));
        }
        CellValue operator()(const client::Field::Unknown& v) const {
            return CellValue::other(fromUtf8(v.member));
        }
    };
    return std::visit(Visitor{}, field.value);
}

QString RDSDataService::arrayText(const client::ArrayValue& array) {
    std::string scratch;
    return arrayText(array, scratch);
}

QString RDSDataService::arrayText(const client::ArrayValue& array, std::string& scratch) {
    arrayTextUtf8(array, scratch);
    return fromUtf8(scratch);
}

std::string_view RDSDataService::arrayTextUtf8(const client::ArrayValue& array,
                                               std::string& scratch) {
    scratch.clear();
    appendArrayText(scratch, array);
    return scratch;
}

QString RDSDataService::errorMessage(const client::ClientError& error) {
    struct Row {
        const char* code;
        QString prefix;
        QString fallback;  // empty: nothing follows the fixed part
    };
    static const Row rows[] = {
        {"BadRequestException", QStringLiteral("SQL / request error: "),
         QStringLiteral("the statement was rejected by the database.")},
        {"AccessDeniedException", QStringLiteral("Access denied: "),
         QStringLiteral("the IAM identity lacks rds-data permissions.")},
        {"ForbiddenException", QStringLiteral("Forbidden: "),
         QStringLiteral("credentials are invalid or the Data API is not accessible.")},
        {"HttpEndpointNotEnabledException",
         QStringLiteral("The RDS Data API (HTTP endpoint) is not enabled on this cluster. "),
         {}},
        {"DatabaseUnavailableException",
         QStringLiteral("Database unavailable \u2014 the cluster may be paused or resuming. "),
         {}},
        {"DatabaseErrorException", QStringLiteral("Database error: "), {}},
        {"SecretsErrorException", QStringLiteral("Secrets Manager error: "),
         QStringLiteral("check the secret ARN and its permissions.")},
        {"StatementTimeoutException", QStringLiteral("Statement timed out: "), {}},
        {"NotFoundException", QStringLiteral("Not found: "),
         QStringLiteral("check the cluster ARN, secret ARN, or transaction id.")},
    };
    for (const Row& row : rows) {
        if (error.code == row.code)
            return row.prefix + (error.message ? fromUtf8(*error.message) : row.fallback);
    }
    const QString typeName = fromUtf8(error.typeName);
    if (typeName.contains(QLatin1String("throttl"), Qt::CaseInsensitive)) {
        return QStringLiteral("Request throttled by AWS \u2014 reduce the rate and retry. (") +
               typeName + QLatin1Char(')');
    }
    return fromUtf8(error.description);
}

QString RDSDataService::positionsInUserText(const QString& message, const QString& sql,
                                            const QString& statement) {
    static const QRegularExpression position(QStringLiteral("Position: ([0-9]{1,18})"));
    // Normalising only trims white space (one unit per character) from the start.
    qsizetype leading = 0;
    while (leading < sql.size() && isWhiteSpace(sql[leading].unicode()))
        ++leading;
    Q_ASSERT(QStringView(sql).mid(leading).startsWith(statement));
    const qint64 prefix = kPagingPrefix.size();
    const qint64 userLength = codePointCount(sql);

    QString out;
    qsizetype copied = 0;
    for (auto it = position.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qint64 sent = match.captured(1).toLongLong();
        const qint64 typed = sent - prefix + leading;
        if (sent <= prefix || typed > userLength)
            continue;
        out += QStringView(message).mid(copied, match.capturedStart(1) - copied);
        out += QString::number(typed);
        copied = match.capturedEnd(1);
    }
    if (copied == 0)
        return message;
    out += QStringView(message).mid(copied);
    return out;
}

// --- Schema statements and rows ---------------------------------------------------------------

QString RDSDataService::tablesStatement() {
    return QStringLiteral(
        "SELECT table_schema, table_name, table_type\n"
        "FROM information_schema.tables\n"
        "WHERE table_schema NOT IN ('pg_catalog', 'information_schema')\n"
        "ORDER BY table_schema, table_name");
}

QString RDSDataService::functionsStatement() {
    return QStringLiteral(
        "SELECT routine_schema, routine_name, data_type\n"
        "FROM information_schema.routines\n"
        "WHERE routine_schema NOT IN ('pg_catalog', 'information_schema')\n"
        "ORDER BY routine_schema, routine_name");
}

QString RDSDataService::columnsStatement(const QString& schema, const QString& table) {
    return QStringLiteral(
               "SELECT column_name, data_type, is_nullable, column_default, ordinal_position\n"
               "FROM information_schema.columns\n"
               "WHERE table_schema = '") +
           quoteLiteralBody(schema) + QStringLiteral("' AND table_name = '") +
           quoteLiteralBody(table) + QStringLiteral("'\nORDER BY ordinal_position");
}

QString RDSDataService::primaryKeyStatement(const QString& schema, const QString& table) {
    return QStringLiteral(
               "SELECT kcu.column_name\n"
               "FROM information_schema.table_constraints tc\n"
               "JOIN information_schema.key_column_usage kcu\n"
               "  ON tc.constraint_name = kcu.constraint_name\n"
               " AND tc.table_schema = kcu.table_schema\n"
               "WHERE tc.constraint_type = 'PRIMARY KEY'\n"
               "  AND tc.table_schema = '") +
           quoteLiteralBody(schema) + QStringLiteral("' AND tc.table_name = '") +
           quoteLiteralBody(table) + QLatin1Char('\'');
}

QList<DBTable> RDSDataService::makeDBTables(const QList<QList<CellValue>>& rows) {
    QList<DBTable> tables;
    tables.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.size() < 3)
            continue;
        tables.append(DBTable{row[0].textValue().value_or(QString()),
                              row[1].textValue().value_or(QString()),
                              row[2].textValue().value_or(QString())});
    }
    return tables;
}

QList<DBFunction> RDSDataService::makeDBFunctions(const QList<QList<CellValue>>& rows) {
    QList<DBFunction> functions;
    functions.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.size() < 2)
            continue;
        functions.append(DBFunction{row[0].textValue().value_or(QString()),
                                    row[1].textValue().value_or(QString()),
                                    row.size() >= 3 ? row[2].textValue() : std::nullopt});
    }
    return functions;
}

QSet<QString> RDSDataService::keyNames(const QList<QList<CellValue>>& rows) {
    QSet<QString> names;
    for (const auto& row : rows) {
        if (row.isEmpty())
            continue;
        if (auto text = row[0].textValue())
            names.insert(*text);
    }
    return names;
}

qint64 RDSDataService::readOrdinal(const CellValue& cell) {
    const QString text = cell.displayText();
    qsizetype start = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        start = 1;
    if (start == text.size())
        return 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
    }
    // Only ASCII remains; from_chars takes a leading "-" but not a "+".
    const QByteArray digits = text.mid(text[0] == u'+' ? 1 : 0).toLatin1();
    qint64 value = 0;
    const auto [end, ec] =
        std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (ec != std::errc() || end != digits.constData() + digits.size())
        return 0;
    return value;
}

std::optional<DBColumn> RDSDataService::makeDBColumn(const QList<CellValue>& row,
                                                     const QSet<QString>& keyNames) {
    if (row.size() < 5)
        return std::nullopt;
    DBColumn column;
    column.name = row[0].textValue().value_or(QString());
    column.dataType = row[1].textValue().value_or(QString());
    column.isNullable =
        row[2].textValue().value_or(QStringLiteral("YES")).toUpper() == QLatin1String("YES");
    column.defaultValue = row[3].textValue();
    column.ordinal = readOrdinal(row[4]);
    column.isPrimaryKey = keyNames.contains(column.name);
    return column;
}

}  // namespace tarnwick
