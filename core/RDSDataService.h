#pragma once

// The query service: the one place that talks to a database. One service is bound to one
// connection profile and owns one RDS Data API client for it.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "core/CellValue.h"
#include "core/ConnectionConfig.h"
#include "core/DBColumn.h"
#include "core/DBFunction.h"
#include "core/DBTable.h"
#include "core/QueryPage.h"
#include "core/RDSDataError.h"

namespace tarnwick {

// The Data API client a service calls (core-internal, see core/internal/ServiceClient.h).
struct ServiceClient;

// Runs statements against the cluster of one profile through ExecuteStatement.
//
// Threading: the service belongs to the GUI thread; create it, call it and drop it there.
// Every operation is a coroutine that starts on the calling (GUI) thread and runs the client
// call on a shared worker pool, where the reply is read straight into rows and columns (see
// QueryPageBuilder); it resumes on the GUI thread with the finished rows, before it builds the
// error texts. Several operations may be in flight at once on one service; they are
// independent.
//
// Lifetime: an operation in flight holds its own reference to the client and never touches the
// service after it was started, so dropping the service (disconnect, end of a connection test)
// while calls are running is safe: the calls finish and their tasks complete normally. The
// client then ends with the last reply, on the GUI thread. A task may be dropped unawaited
// ("start and forget"); it still runs to its end and frees itself.
//
// Usage (inside a coroutine on the GUI thread):
//     try {
//         const QueryPage page = co_await service->runPage(sql, 0, 200);
//         ...
//     } catch (const RDSDataError& e) {
//         showError(e.message());
//     }
//
// Failures: every operation fails by throwing RDSDataError, whose message() is the finished
// text to show (see serviceErrorText for how a client failure becomes that text).
class RDSDataService {
public:
    // Builds the client for config.region with the static credentials config.accessKeyId /
    // secretAccessKey, plus the session token when one is given and not empty. All other
    // client settings keep their defaults. Throws RDSDataError
    // "Couldn't initialise AWS client: <reason>" when the client cannot be built.
    RDSDataService(ConnectionConfig config, const QString& secretAccessKey,
                   const std::optional<QString>& sessionToken);
    // Uses a client built elsewhere (tests: a client aimed at a local endpoint, or a fake that
    // injects a fault). `client.client` must not be null.
    RDSDataService(ConnectionConfig config, ServiceClient client);

    RDSDataService(const RDSDataService&) = delete;
    RDSDataService& operator=(const RDSDataService&) = delete;
    ~RDSDataService();

    // The profile copy taken at construction.
    const ConnectionConfig& config() const { return config_; }

    // One page of a statement. The statement is normalised first (an empty result fails with
    // "Enter a SQL statement to run." and sends nothing). A row-returning statement (see
    // isPaginatable in core/StatementText.h) is sent inside the paging wrapper with LIMIT pageSize
    // + 1 and OFFSET page * pageSize; the extra record only sets hasMore. Any other statement is
    // sent as normalised and returns every record. Column metadata is requested. Callers keep page
    // >= 0 and pageSize in 10...1000.
    QCoro::Task<QueryPage> runPage(QString sql, qint64 page, qint64 pageSize) const;

    // Sends `sql` exactly as given (no normalising, no empty check, no wrapping, no column
    // metadata) and returns every record's cells in order.
    QCoro::Task<QList<QList<CellValue>>> executeRaw(QString sql) const;

    // Tables and views of every schema but pg_catalog and information_schema, ordered by
    // schema and name.
    QCoro::Task<QList<DBTable>> loadTables() const;
    // Routines of every schema but pg_catalog and information_schema, ordered by schema and
    // name; overloads come as separate entries.
    QCoro::Task<QList<DBFunction>> loadFunctions() const;
    // Columns of one table in ordinal order, with their primary-key marks. Runs the columns
    // statement, then the key statement; either failing fails the whole load.
    QCoro::Task<QList<DBColumn>> loadColumns(QString schema, QString table) const;

    // True while any service of the process has a client call running on a worker thread.
    static bool hasCallsInFlight();

private:
    ConnectionConfig config_;
    std::unique_ptr<const ServiceClient> client_;
};

}  // namespace tarnwick
