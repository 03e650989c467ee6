#include "core/RDSDataService.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>
#include <variant>

#include "core/SchemaQueries.h"
#include "core/StatementText.h"
#include "core/internal/QueryPageBuilder.h"
#include "core/internal/ServiceClient.h"
#include "core/internal/ServiceErrorText.h"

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

client::ExecuteStatementRequest makeRequest(const ConnectionConfig& config, QString sql,
                                            bool includeResultMetadata) {
    client::ExecuteStatementRequest request;
    request.resourceArn = config.clusterArn.toStdString();
    request.secretArn = config.secretArn.toStdString();
    request.database = config.database.toStdString();
    request.sql = sql.toStdString();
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
    const QString statement = normalizeStatement(sql);
    if (statement.isEmpty())
        throw RDSDataError(QStringLiteral("Enter a SQL statement to run."));
    const bool paged = isPaginatable(statement);
    const QString text = paged ? pagedStatement(statement, page, pageSize) : statement;

    auto call = fetch(std::move(client), makeRequest(config, text, true),
                      paged && pageSize >= 0 ? pageSize : -1);
    FetchOutcome outcome = co_await call;
    if (auto* error = std::get_if<client::ClientError>(&outcome)) {
        QString message = serviceErrorText(*error);
        if (paged)
            message = positionsInUserText(message, sql, statement);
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
        throw RDSDataError(serviceErrorText(*error));
    QList<QueryRow>& fetchedRows = std::get<Fetched>(outcome).result.rows;
    QList<QList<CellValue>> rows;
    rows.reserve(fetchedRows.size());
    for (QueryRow& row : fetchedRows)
        rows.append(std::move(row.cells));
    co_return rows;
}

QCoro::Task<QList<DBTable>> loadTablesWith(std::shared_ptr<client::DataApiClient> client,
                                           ConnectionConfig config) {
    auto call = executeRawWith(std::move(client), std::move(config), tablesStatement());
    const QList<QList<CellValue>> rows = co_await call;
    co_return makeDBTables(rows);
}

QCoro::Task<QList<DBFunction>> loadFunctionsWith(std::shared_ptr<client::DataApiClient> client,
                                                 ConnectionConfig config) {
    auto call = executeRawWith(std::move(client), std::move(config), functionsStatement());
    const QList<QList<CellValue>> rows = co_await call;
    co_return makeDBFunctions(rows);
}

QCoro::Task<QList<DBColumn>> loadColumnsWith(std::shared_ptr<client::DataApiClient> client,
                                             ConnectionConfig config, QString schema,
                                             QString table) {
    // One after the other: the key statement only runs once the columns are read.
    auto columnsCall = executeRawWith(client, config, columnsStatement(schema, table));
    const QList<QList<CellValue>> columnRows = co_await columnsCall;
    auto keysCall = executeRawWith(client, config, primaryKeyStatement(schema, table));
    const QList<QList<CellValue>> keyRows = co_await keysCall;
    const QSet<QString> keys = primaryKeyNames(keyRows);
    QList<DBColumn> columns;
    columns.reserve(columnRows.size());
    for (const auto& row : columnRows) {
        if (auto column = makeDBColumn(row, keys))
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
    try {
        client_ = std::make_unique<const ServiceClient>(ServiceClient{
            client::DataApiClient::create(clientConfig(config_, secretAccessKey, sessionToken))});
    } catch (const std::exception& e) {
        throw RDSDataError(QStringLiteral("Couldn't initialise AWS client: ") +
                           QString::fromUtf8(e.what()));
    }
}

RDSDataService::RDSDataService(ConnectionConfig config, ServiceClient client)
    : config_(std::move(config)),
      client_(std::make_unique<const ServiceClient>(std::move(client))) {
    Q_ASSERT(client_->client);
}

RDSDataService::~RDSDataService() = default;

// --- Operations -------------------------------------------------------------------------------

QCoro::Task<QueryPage> RDSDataService::runPage(QString sql, qint64 page, qint64 pageSize) const {
    return runPageWith(client_->client, config_, std::move(sql), page, pageSize);
}

QCoro::Task<QList<QList<CellValue>>> RDSDataService::executeRaw(QString sql) const {
    return executeRawWith(client_->client, config_, std::move(sql));
}

QCoro::Task<QList<DBTable>> RDSDataService::loadTables() const {
    return loadTablesWith(client_->client, config_);
}

QCoro::Task<QList<DBFunction>> RDSDataService::loadFunctions() const {
    return loadFunctionsWith(client_->client, config_);
}

QCoro::Task<QList<DBColumn>> RDSDataService::loadColumns(QString schema, QString table) const {
    return loadColumnsWith(client_->client, config_, std::move(schema), std::move(table));
}

}  // namespace tarnwick
