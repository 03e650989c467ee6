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
#include "core/Uuid.h"

namespace tarnwick {

// ---- Construction ------------------------------------------------------------------------------

WorkspaceViewModel::WorkspaceViewModel(Passkey, std::unique_ptr<RDSDataService> service,
                                       AppStore* store)
    : m_service(std::move(service)), m_store(store) {
    Q_ASSERT(m_service);
}

WorkspaceViewModel::~WorkspaceViewModel() = default;

std::shared_ptr<WorkspaceViewModel> WorkspaceViewModel::adopt(WorkspaceViewModel* workspace) {
    // A task may hold the last reference; should it ever be dropped on another thread, the
    // QObject still goes on its own thread.
    return std::shared_ptr<WorkspaceViewModel>(workspace, [](WorkspaceViewModel* w) {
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
    std::shared_ptr<WorkspaceViewModel> workspace =
        adopt(new WorkspaceViewModel(Passkey{}, std::move(service), store));
    std::optional<QString> draft;
    if (store)
        draft = store->draft(workspace->config().id);
    // Through the setter, so that the text is stored back as the draft.
    workspace->setSql(draft.value_or(defaultSql()));
    return workspace;
}

template <typename T>
void WorkspaceViewModel::assign(T& field, T value, void (WorkspaceViewModel::*changed)()) {
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

// ---- Console -----------------------------------------------------------------------------------

void WorkspaceViewModel::setSql(const QString& sql) {
    assign(m_sql, sql, &WorkspaceViewModel::sqlChanged);
    if (m_store)
        m_store->saveDraft(m_sql, config().id);
}

void WorkspaceViewModel::setPageSize(qint64 pageSize) {
    assign(m_pageSize, pageSize, &WorkspaceViewModel::pageSizeChanged);
}

QCoro::Task<> WorkspaceViewModel::runConsole(qint64 page) {
    // Keeps the workspace alive until the reply has been applied.
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();

    assign(m_consoleError, std::optional<QString>(), &WorkspaceViewModel::consoleErrorChanged);
    assign(m_isRunningConsole, true, &WorkspaceViewModel::isRunningConsoleChanged);

    std::optional<QueryPage> received;
    QString failure;
    try {
        auto call = m_service->runPage(m_sql, page, m_pageSize);
        received = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }

    if (received) {
        const qint64 rowCount =
            received->isPaginated ? received->result.rows.size() : received->numberOfRecordsUpdated;
        assign(m_consolePage, std::move(received), &WorkspaceViewModel::consolePageChanged);
        assign(m_consoleCurrentPage, page, &WorkspaceViewModel::consoleCurrentPageChanged);
        if (page == 0)
            appendHistory(true, rowCount, std::nullopt);
    } else {
        assign(m_consoleError, std::optional<QString>(failure),
               &WorkspaceViewModel::consoleErrorChanged);
        assign(m_consolePage, std::optional<QueryPage>(), &WorkspaceViewModel::consolePageChanged);
        assign(m_consoleCurrentPage, qint64(0), &WorkspaceViewModel::consoleCurrentPageChanged);
        if (page == 0)
            appendHistory(false, std::nullopt, failure);
    }
    assign(m_isRunningConsole, false, &WorkspaceViewModel::isRunningConsoleChanged);
}

void WorkspaceViewModel::appendHistory(bool succeeded, std::optional<qint64> rowCount,
                                       std::optional<QString> errorMessage) {
    // A window closed while the statement ran took its store along: the entry is dropped.
    if (!m_store)
        return;
    QueryHistoryItem entry;
    entry.id = newUuid();
    entry.sql = RDSDataService::normalizeStatement(m_sql);
    entry.connectionID = config().id;
    entry.ranAt = instantNow();
    entry.succeeded = succeeded;
    entry.rowCount = rowCount;
    entry.errorMessage = std::move(errorMessage);
    m_store->appendHistory(entry);
}

bool WorkspaceViewModel::canRun() const {
    return !RDSDataService::normalizeStatement(m_sql).isEmpty() && !m_isRunningConsole;
}

bool WorkspaceViewModel::canGoToPreviousConsolePage() const {
    return m_consoleCurrentPage > 0 && !m_isRunningConsole;
}

bool WorkspaceViewModel::canGoToNextConsolePage() const {
    return m_consolePage && m_consolePage->hasMore && !m_isRunningConsole;
}

void WorkspaceViewModel::saveCurrentQuery(const QString& name) {
    if (!m_store)
        return;
    SavedQuery query;
    query.id = newUuid();
    query.name = name.isEmpty() ? QStringLiteral("Untitled") : name;
    query.sql = m_sql;
    query.connectionID = config().id;
    query.updatedAt = instantNow();
    m_store->saveQuery(query);
}

std::optional<QString> WorkspaceViewModel::rowRangeText(const std::optional<QueryPage>& page,
                                                        qint64 currentPage) {
    if (!page)
        return std::nullopt;
    const qint64 rows = page->result.rows.size();
    if (page->isPaginated) {
        if (rows == 0)
            return QStringLiteral("No rows");
        const qint64 start = currentPage * page->pageSize;
        QString text = QStringLiteral("Rows ") + QString::number(start + 1) + QChar(0x2013) +
                       QString::number(start + rows);
        if (page->hasMore)
            text += QStringLiteral(" (more available)");
        return text;
    }
    if (rows > 0)
        return QString::number(rows) + QStringLiteral(" row(s)");
    return QString::number(page->numberOfRecordsUpdated) + QStringLiteral(" row(s) affected");
}

// ---- Schema ------------------------------------------------------------------------------------

QCoro::Task<> WorkspaceViewModel::loadSchema() {
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();

    assign(m_isLoadingSchema, true, &WorkspaceViewModel::isLoadingSchemaChanged);
    assign(m_schemaError, std::optional<QString>(), &WorkspaceViewModel::schemaErrorChanged);

    std::optional<QList<DBTable>> tables;
    QString failure;
    try {
        auto call = m_service->loadTables();
        tables = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    if (!tables) {
        // The lists keep what an earlier load gave; the functions are not asked for.
        assign(m_schemaError, std::optional<QString>(failure),
               &WorkspaceViewModel::schemaErrorChanged);
        assign(m_isLoadingSchema, false, &WorkspaceViewModel::isLoadingSchemaChanged);
        co_return;
    }
    assign(m_tables, std::move(*tables), &WorkspaceViewModel::tablesChanged);

    QList<DBFunction> functions;
    try {
        auto call = m_service->loadFunctions();
        functions = co_await call;
    } catch (...) {
        // A failed function list shows as an empty one; it is reported nowhere.
        functions.clear();
    }
    assign(m_functions, std::move(functions), &WorkspaceViewModel::functionsChanged);
    assign(m_isLoadingSchema, false, &WorkspaceViewModel::isLoadingSchemaChanged);
}

// ---- Table -------------------------------------------------------------------------------------

void WorkspaceViewModel::setSelectedTable(const std::optional<DBTable>& table) {
    assign(m_selectedTable, table, &WorkspaceViewModel::selectedTableChanged);
}

void WorkspaceViewModel::selectTable(const DBTable& table) {
    setSelectedTable(table);
    assign(m_tableContent, std::optional<QueryPage>(), &WorkspaceViewModel::tableContentChanged);
    assign(m_tableCurrentPage, qint64(0), &WorkspaceViewModel::tableCurrentPageChanged);
    assign(m_tableColumns, QList<DBColumn>(), &WorkspaceViewModel::tableColumnsChanged);
    assign(m_tableContentError, std::optional<QString>(),
           &WorkspaceViewModel::tableContentErrorChanged);
    assign(m_structureError, std::optional<QString>(), &WorkspaceViewModel::structureErrorChanged);
    // Both requests go out at once; each task applies its own reply when it arrives.
    startDetached(loadTableContent(0));
    startDetached(loadStructure());
}

QCoro::Task<> WorkspaceViewModel::loadTableContent(qint64 page) {
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();
    if (!m_selectedTable)
        co_return;
    const QString statement = tableStatement(*m_selectedTable);

    assign(m_isLoadingTableContent, true, &WorkspaceViewModel::isLoadingTableContentChanged);
    assign(m_tableContentError, std::optional<QString>(),
           &WorkspaceViewModel::tableContentErrorChanged);

    std::optional<QueryPage> received;
    QString failure;
    try {
        auto call = m_service->runPage(statement, page, m_pageSize);
        received = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }

    if (received) {
        assign(m_tableContent, std::move(received), &WorkspaceViewModel::tableContentChanged);
        assign(m_tableCurrentPage, page, &WorkspaceViewModel::tableCurrentPageChanged);
    } else {
        // The page on show and its number stay under the error.
        assign(m_tableContentError, std::optional<QString>(failure),
               &WorkspaceViewModel::tableContentErrorChanged);
    }
    assign(m_isLoadingTableContent, false, &WorkspaceViewModel::isLoadingTableContentChanged);
}

QCoro::Task<> WorkspaceViewModel::loadStructure() {
    [[maybe_unused]] const std::shared_ptr<WorkspaceViewModel> self = shared_from_this();
    if (!m_selectedTable)
        co_return;
    const DBTable table = *m_selectedTable;

    assign(m_isLoadingStructure, true, &WorkspaceViewModel::isLoadingStructureChanged);
    assign(m_structureError, std::optional<QString>(), &WorkspaceViewModel::structureErrorChanged);

    std::optional<QList<DBColumn>> columns;
    QString failure;
    try {
        auto call = m_service->loadColumns(table.schema, table.name);
        columns = co_await call;
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }

    if (columns) {
        assign(m_tableColumns, std::move(*columns), &WorkspaceViewModel::tableColumnsChanged);
    } else {
        assign(m_structureError, std::optional<QString>(failure),
               &WorkspaceViewModel::structureErrorChanged);
    }
    assign(m_isLoadingStructure, false, &WorkspaceViewModel::isLoadingStructureChanged);
}

bool WorkspaceViewModel::canGoToPreviousTablePage() const {
    return m_tableCurrentPage > 0 && !m_isLoadingTableContent;
}

bool WorkspaceViewModel::canGoToNextTablePage() const {
    return m_tableContent && m_tableContent->hasMore && !m_isLoadingTableContent;
}

QString WorkspaceViewModel::quotedIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString WorkspaceViewModel::tableStatement(const DBTable& table) {
    return QStringLiteral("SELECT * FROM ") + quotedIdentifier(table.schema) + QLatin1Char('.') +
           quotedIdentifier(table.name);
}

}  // namespace tarnwick
