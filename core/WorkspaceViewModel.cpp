/*
 * Implements the workspace model: each operation writes its observable fields through assign,
 * which emits the matching signal, then awaits an RDSDataService call and applies either the reply
 * or the user text of the error. Each coroutine holds a shared_from_this reference, so it may
 * outlive the window's own reference; the deleter from adopt then deletes the object on its own
 * thread. Drafts, history entries and saved queries go to the store through a QPointer that is
 * checked before every write. selectTable resets the table side and starts the content and
 * structure loads as detached tasks that apply their replies independently.
 */
#include "core/WorkspaceViewModel.h"

#include <QChar>
#include <QThread>
#include <exception>
#include <utility>

#include "core/DetachedTask.h"
#include "core/ErrorText.h"
#include "core/Instant.h"
#include "core/QueryHistoryItem.h"
#include "core/RDSDataError.h"
#include "core/SavedQuery.h"
#include "core/StatementText.h"
#include "core/Uuid.h"

namespace tarnwick {

// ---- Construction ------------------------------------------------------------------------------

WorkspaceViewModel::WorkspaceViewModel(Passkey, std::unique_ptr<RDSDataService> service,
                                       AppStore* store)
    : service_(std::move(service)), store_(store) {
    // Every accessor that reaches the profile, such as config(), dereferences the service, so a
    // null one would break them all.
    Q_ASSERT(service_);
}

WorkspaceViewModel::~WorkspaceViewModel() = default;

std::shared_ptr<WorkspaceViewModel> WorkspaceViewModel::adopt(WorkspaceViewModel* workspace) {
    // A task may hold the last reference; should it ever be dropped on another thread, the
    // QObject still goes on its own thread.
    return std::shared_ptr<WorkspaceViewModel>(workspace, [](WorkspaceViewModel* w) {
        // Deleting a QObject off its own thread is not allowed, so deleteLater hands the deletion
        // to that thread's event loop.
        if (QThread::currentThread() == w->thread())
            delete w;
        else
            w->deleteLater();
    });
}

std::shared_ptr<WorkspaceViewModel> WorkspaceViewModel::create(
    const ConnectionConfig& config, const QString& secretAccessKey,
    const std::optional<QString>& sessionToken, AppStore* store) {
    // Throws before anything exists or is written.
    auto service = std::make_unique<RDSDataService>(config, secretAccessKey, sessionToken);
    return create(std::move(service), store);
}

std::shared_ptr<WorkspaceViewModel> WorkspaceViewModel::create(
    std::unique_ptr<RDSDataService> service, AppStore* store) {
    // The object must be owned by a shared_ptr before any coroutine runs, because each one calls
    // shared_from_this.
    std::shared_ptr<WorkspaceViewModel> workspace =
        adopt(new WorkspaceViewModel(Passkey{}, std::move(service), store));
    std::optional<QString> draft;
    // Without a store the default statement is used, and setSql then writes nothing back.
    if (store)
        draft = store->draft(workspace->config().id);
    // Through the setter, so that the text is stored back as the draft.
    workspace->setSql(draft.value_or(defaultSql()));
    return workspace;
}

// The value is taken by copy so callers may pass temporaries or other fields; the signal follows
// the store, so slots read the new value.
template <typename T>
void WorkspaceViewModel::assign(T& field, T value, void (WorkspaceViewModel::*changed)()) {
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

// ---- Console -----------------------------------------------------------------------------------

void WorkspaceViewModel::setSql(const QString& sql) {
    assign(sql_, sql, &WorkspaceViewModel::sqlChanged);
    // The draft is keyed by the profile id; once the store is gone the text still changes but
    // nothing is written.
    if (store_)
        store_->saveDraft(sql_, config().id);
}

void WorkspaceViewModel::setPageSize(qint64 pageSize) {
    assign(pageSize_, pageSize, &WorkspaceViewModel::pageSizeChanged);
}

QCoro::Task<> WorkspaceViewModel::runConsole(qint64 page) {
    // Keeps the workspace alive until the reply has been applied.
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();

    // Raised before the await, so canRun and the paging checks, which read isRunningConsole_, stay
    // false while the call is pending.
    assign(consoleError_, std::optional<QString>(), &WorkspaceViewModel::consoleErrorChanged);
    assign(isRunningConsole_, true, &WorkspaceViewModel::isRunningConsoleChanged);

    std::optional<QueryPage> received;
    QString failure;
    try {
        // sql_ is read when the call is built; edits made during the await reach only the history
        // entry, which reads sql_ again after the reply.
        auto call = service_->runPage(sql_, page, pageSize_);
        received = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }

    if (received) {
        // Read before received is moved out below: rows returned for a paginated reply, records
        // updated otherwise, so a non-paginated reply with numberOfRecordsUpdated 7 records 7.
        const qint64 rowCount =
            received->isPaginated ? received->result.rows.size() : received->numberOfRecordsUpdated;
        assign(consolePage_, std::move(received), &WorkspaceViewModel::consolePageChanged);
        assign(consoleCurrentPage_, page, &WorkspaceViewModel::consoleCurrentPageChanged);
        // Only a run of page 0 counts as running the statement; moving to later pages adds no
        // history.
        if (page == 0)
            appendHistory(true, rowCount, std::nullopt);
    } else {
        assign(consoleError_, std::optional<QString>(failure),
               &WorkspaceViewModel::consoleErrorChanged);
        assign(consolePage_, std::optional<QueryPage>(), &WorkspaceViewModel::consolePageChanged);
        // A failed run, even of page 3, resets the number to 0 with no page, so both console
        // paging checks turn false.
        assign(consoleCurrentPage_, qint64(0), &WorkspaceViewModel::consoleCurrentPageChanged);
        if (page == 0)
            appendHistory(false, std::nullopt, failure);
    }
    // Cleared last, so the enablement checks turn back on only once page, error and history are in
    // place.
    assign(isRunningConsole_, false, &WorkspaceViewModel::isRunningConsoleChanged);
}

void WorkspaceViewModel::appendHistory(bool succeeded, std::optional<qint64> rowCount,
                                       std::optional<QString> errorMessage) {
    // A window closed while the statement ran took its store along: the entry is dropped.
    if (!store_)
        return;
    QueryHistoryItem entry;
    entry.id = newUuid();
    entry.sql = normalizeStatement(sql_);
    entry.connectionID = config().id;
    entry.ranAt = instantNow();
    entry.succeeded = succeeded;
    entry.rowCount = rowCount;
    entry.errorMessage = std::move(errorMessage);
    store_->appendHistory(entry);
}

bool WorkspaceViewModel::canRun() const {
    return !normalizeStatement(sql_).isEmpty() && !isRunningConsole_;
}

bool WorkspaceViewModel::canGoToPreviousConsolePage() const {
    return consoleCurrentPage_ > 0 && !isRunningConsole_;
}

bool WorkspaceViewModel::canGoToNextConsolePage() const {
    return consolePage_ && consolePage_->hasMore && !isRunningConsole_;
}

void WorkspaceViewModel::saveCurrentQuery(const QString& name) {
    if (!store_)
        return;
    SavedQuery query;
    query.id = newUuid();
    // An empty name becomes Untitled; a name of spaces is kept. Each call makes a new id, so
    // saving twice gives two saved queries.
    query.name = name.isEmpty() ? QStringLiteral("Untitled") : name;
    query.sql = sql_;
    query.connectionID = config().id;
    query.updatedAt = instantNow();
    store_->saveQuery(query);
}

std::optional<QString> WorkspaceViewModel::rowRangeText(const std::optional<QueryPage>& page,
                                                        qint64 currentPage) {
    if (!page)
        return std::nullopt;
    const qint64 rows = page->result.rows.size();
    if (page->isPaginated) {
        if (rows == 0)
            return QStringLiteral("No rows");
        // Uses the page's own page size, so a page size changed since the fetch does not skew the
        // range: page 1 at size 200 with 45 rows gives start 200 and "Rows 201–245".
        const qint64 start = currentPage * page->pageSize;
        QString text = QStringLiteral("Rows ") + QString::number(start + 1) + QChar(0x2013) +
                       QString::number(start + rows);
        if (page->hasMore)
            text += QStringLiteral(" (more available)");
        return text;
    }
    // A non-paginated reply that carries rows shows their count; one with none shows the records
    // updated, e.g. "7 row(s) affected".
    if (rows > 0)
        return QString::number(rows) + QStringLiteral(" row(s)");
    return QString::number(page->numberOfRecordsUpdated) + QStringLiteral(" row(s) affected");
}

// ---- Schema ------------------------------------------------------------------------------------

QCoro::Task<> WorkspaceViewModel::loadSchema() {
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();

    // Only the error is cleared; tables_ and functions_ keep the previous lists while loading.
    assign(isLoadingSchema_, true, &WorkspaceViewModel::isLoadingSchemaChanged);
    assign(schemaError_, std::optional<QString>(), &WorkspaceViewModel::schemaErrorChanged);

    std::optional<QList<DBTable>> tables;
    QString failure;
    try {
        auto call = service_->loadTables();
        tables = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    if (!tables) {
        // The lists keep what an earlier load gave; the functions are not asked for.
        assign(schemaError_, std::optional<QString>(failure),
               &WorkspaceViewModel::schemaErrorChanged);
        assign(isLoadingSchema_, false, &WorkspaceViewModel::isLoadingSchemaChanged);
        co_return;
    }
    // Tables are published before the functions are requested, so the table list shows while the
    // second call is pending; isLoadingSchema stays true through both.
    assign(tables_, std::move(*tables), &WorkspaceViewModel::tablesChanged);

    QList<DBFunction> functions;
    try {
        auto call = service_->loadFunctions();
        functions = co_await call;
    } catch (...) {
        // A failed function list shows as an empty one; it is reported nowhere.
        functions.clear();
    }
    assign(functions_, std::move(functions), &WorkspaceViewModel::functionsChanged);
    assign(isLoadingSchema_, false, &WorkspaceViewModel::isLoadingSchemaChanged);
}

// ---- Table -------------------------------------------------------------------------------------

void WorkspaceViewModel::setSelectedTable(const std::optional<DBTable>& table) {
    assign(selectedTable_, table, &WorkspaceViewModel::selectedTableChanged);
}

void WorkspaceViewModel::selectTable(const DBTable& table) {
    setSelectedTable(table);
    // Cleared synchronously before either request starts, so the old table's content and columns
    // are gone as soon as the selection changes.
    assign(tableContent_, std::optional<QueryPage>(), &WorkspaceViewModel::tableContentChanged);
    assign(tableCurrentPage_, qint64(0), &WorkspaceViewModel::tableCurrentPageChanged);
    assign(tableColumns_, QList<DBColumn>(), &WorkspaceViewModel::tableColumnsChanged);
    assign(tableContentError_, std::optional<QString>(),
           &WorkspaceViewModel::tableContentErrorChanged);
    assign(structureError_, std::optional<QString>(), &WorkspaceViewModel::structureErrorChanged);
    // Both requests go out at once; each task applies its own reply when it arrives.
    startDetached(loadTableContent(0));
    startDetached(loadStructure());
}

QCoro::Task<> WorkspaceViewModel::loadTableContent(qint64 page) {
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();
    if (!selectedTable_)
        co_return;
    // Built from the selection at the start; a later selection does not alter this request, and
    // its reply is still applied when it arrives.
    const QString statement = tableStatement(*selectedTable_);

    assign(isLoadingTableContent_, true, &WorkspaceViewModel::isLoadingTableContentChanged);
    assign(tableContentError_, std::optional<QString>(),
           &WorkspaceViewModel::tableContentErrorChanged);

    std::optional<QueryPage> received;
    QString failure;
    try {
        // Uses the same pageSize_ as the console.
        auto call = service_->runPage(statement, page, pageSize_);
        received = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }

    if (received) {
        assign(tableContent_, std::move(received), &WorkspaceViewModel::tableContentChanged);
        // The page number moves only with a successful reply.
        assign(tableCurrentPage_, page, &WorkspaceViewModel::tableCurrentPageChanged);
    } else {
        // The page on show and its number stay under the error.
        assign(tableContentError_, std::optional<QString>(failure),
               &WorkspaceViewModel::tableContentErrorChanged);
    }
    assign(isLoadingTableContent_, false, &WorkspaceViewModel::isLoadingTableContentChanged);
}

QCoro::Task<> WorkspaceViewModel::loadStructure() {
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();
    if (!selectedTable_)
        co_return;
    // A copy, since selectedTable_ may be reassigned while the call is pending.
    const DBTable table = *selectedTable_;

    assign(isLoadingStructure_, true, &WorkspaceViewModel::isLoadingStructureChanged);
    assign(structureError_, std::optional<QString>(), &WorkspaceViewModel::structureErrorChanged);

    std::optional<QList<DBColumn>> columns;
    QString failure;
    try {
        auto call = service_->loadColumns(table.schema, table.name);
        columns = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }

    // On failure the columns keep their last value; after selectTable that value is the empty list
    // it set.
    if (columns) {
        assign(tableColumns_, std::move(*columns), &WorkspaceViewModel::tableColumnsChanged);
    } else {
        assign(structureError_, std::optional<QString>(failure),
               &WorkspaceViewModel::structureErrorChanged);
    }
    assign(isLoadingStructure_, false, &WorkspaceViewModel::isLoadingStructureChanged);
}

bool WorkspaceViewModel::canGoToPreviousTablePage() const {
    // Only a content load blocks paging; a structure load under way does not.
    return tableCurrentPage_ > 0 && !isLoadingTableContent_;
}

bool WorkspaceViewModel::canGoToNextTablePage() const {
    return tableContent_ && tableContent_->hasMore && !isLoadingTableContent_;
}

// For example the name my"t becomes "my""t", so an embedded quote cannot end the identifier early.
QString WorkspaceViewModel::quotedIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString WorkspaceViewModel::tableStatement(const DBTable& table) {
    // Schema and name are quoted separately and joined by a dot: schema public and table Orders
    // give SELECT * FROM "public"."Orders".
    return QStringLiteral("SELECT * FROM ") + quotedIdentifier(table.schema) + QLatin1Char('.') +
           quotedIdentifier(table.name);
}

}  // namespace tarnwick
