#pragma once

// The query service: the one place that talks to a database. One service is bound to one
// connection profile and owns one RDS Data API client for it.

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/DataApiClient.h"
#include "client/DataApiTypes.h"
#include "core/CellValue.h"
#include "core/ConnectionConfig.h"
#include "core/DBColumn.h"
#include "core/DBFunction.h"
#include "core/DBTable.h"
#include "core/QueryColumn.h"
#include "core/QueryPage.h"
#include "core/QueryRow.h"
#include "core/RDSDataError.h"

namespace tarnwick {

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
// text to show (see errorMessage for how a client failure becomes that text).
class RDSDataService {
public:
    // Builds the client for config.region with the static credentials config.accessKeyId /
    // secretAccessKey, plus the session token when one is given and not empty. All other
    // client settings keep their defaults. Throws RDSDataError
    // "Couldn't initialise AWS client: <reason>" when the client cannot be built.
    RDSDataService(ConnectionConfig config, const QString& secretAccessKey,
                   const std::optional<QString>& sessionToken);
    // Uses a client built elsewhere (tests: a client aimed at a local endpoint, or a fake that
    // injects a fault). `client` must not be null.
    RDSDataService(ConnectionConfig config, std::shared_ptr<client::DataApiClient> client);

    RDSDataService(const RDSDataService&) = delete;
    RDSDataService& operator=(const RDSDataService&) = delete;
    ~RDSDataService();

    // The profile copy taken at construction.
    const ConnectionConfig& config() const { return config_; }

    // One page of a statement. The statement is normalised first (an empty result fails with
    // "Enter a SQL statement to run." and sends nothing). A row-returning statement (see
    // isPaginatable) is sent inside the paging wrapper with LIMIT pageSize + 1 and OFFSET
    // page * pageSize; the extra record only sets hasMore. Any other statement is sent as
    // normalised and returns every record. Column metadata is requested.
    // Callers keep page >= 0 and pageSize in 10...1000.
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

    // --- Statement text -------------------------------------------------------------------

    // Trims white space (every Unicode White_Space character) from both ends, then, while the
    // text ends in ";", drops that ";" and trims again. Nothing else changes.
    static QString normalizeStatement(const QString& sql);
    // True when the lower-cased text begins with "select", "with", "values" or "table" (a plain
    // prefix test, no word boundary). SHOW cannot stand as a subquery, so it is not paged.
    static bool isPaginatable(const QString& statement);
    // The paging wrapper: "SELECT * FROM (" + statement + ") AS _trnwk_page LIMIT " +
    // (pageSize + 1) + " OFFSET " + (page * pageSize). When the statement ends inside a "--"
    // comment, a line feed goes before ") AS" so that the comment does not swallow it.
    static QString pagedStatement(const QString& statement, qint64 page, qint64 pageSize);
    // True when the text ends inside a "--" comment (PostgreSQL lexing: quoted strings,
    // quoted identifiers, dollar quotes and nested block comments are skipped).
    static bool endsInLineComment(const QString& statement);

    // --- Reply conversion -----------------------------------------------------------------

    // The client settings for a profile and its secrets (region and credentials only).
    static client::ClientConfig clientConfig(const ConnectionConfig& config,
                                             const QString& secretAccessKey,
                                             const std::optional<QString>& sessionToken);
    // Column i (from 1) is named by its label if present (even empty), else its name if present,
    // else "column_<i>". Every column gets a fresh id.
    static QList<QueryColumn> makeQueryColumns(const std::vector<client::ColumnMetadata>& meta);
    static QueryRow makeRow(const std::vector<client::Field>& record);
    static QList<CellValue> cellValues(const std::vector<client::Field>& record);
    // isNull (either value) -> null; bool/long/double/string/blob -> the matching case;
    // an array -> other with arrayText; an unknown member -> other with the member's name.
    static CellValue cellValue(const client::Field& field);
    // "longvalues([1, 2, 3])"; texts quoted with backslash escapes, nested arrays as
    // "arrayvalues([longvalues([1]), ...])", an item that was null reads "null".
    static QString arrayText(const client::ArrayValue& array);
    // The same, built in `scratch`: a caller that renders many arrays keeps its memory.
    static QString arrayText(const client::ArrayValue& array, std::string& scratch);
    // The same text as UTF-8, left in `scratch` (valid until its next change).
    static std::string_view arrayTextUtf8(const client::ArrayValue& array, std::string& scratch);
    // The user text for a failed call: a fixed text per known error code, followed by the
    // service's message or a fallback; throttling errors name their type; anything else keeps
    // the client's own description.
    static QString errorMessage(const client::ClientError& error);
    // The database counts the positions in its messages ("Position: 30") in the text it was
    // sent. For a statement sent inside the paging wrapper that text is the wrapper's prefix
    // plus `statement` (`sql` normalised), so each position is moved back to the same place in
    // `sql`, the text as the user typed it: less the prefix, plus the white space trimmed from
    // its start. Positions count characters (Unicode code points), as PostgreSQL does. A
    // position that would not land inside `sql` stays as it is.
    static QString positionsInUserText(const QString& message, const QString& sql,
                                       const QString& statement);

    // --- Schema statements and rows -------------------------------------------------------

    static QString tablesStatement();
    static QString functionsStatement();
    // `schema` and `table` are put inside single quotes with every "'" doubled.
    static QString columnsStatement(const QString& schema, const QString& table);
    static QString primaryKeyStatement(const QString& schema, const QString& table);
    // Rows with fewer than 3 cells are skipped; a NULL becomes the empty text.
    static QList<DBTable> makeDBTables(const QList<QList<CellValue>>& rows);
    // Rows with fewer than 2 cells are skipped; returnType is absent for a NULL or a row of two.
    static QList<DBFunction> makeDBFunctions(const QList<QList<CellValue>>& rows);
    // The first cell of every row, skipping empty rows and NULLs.
    static QSet<QString> keyNames(const QList<QList<CellValue>>& rows);
    // One row of the columns statement, or nothing for a row with fewer than 5 cells.
    static std::optional<DBColumn> makeDBColumn(const QList<CellValue>& row,
                                                const QSet<QString>& keyNames);
    // The cell's display text read as [+-]digits within 64 bits; anything else gives 0.
    static qint64 readOrdinal(const CellValue& cell);

private:
    ConnectionConfig config_;
    std::shared_ptr<client::DataApiClient> client_;
};

}  // namespace tarnwick
