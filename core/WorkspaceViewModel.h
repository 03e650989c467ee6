#pragma once

// The observable state of one open connection: the console (text, draft, runs, paging, history,
// saved queries) and the schema and table side (schema lists, selected table, its content page
// and its structure).

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "core/AppStore.h"
#include "core/ConnectionConfig.h"
#include "core/DBColumn.h"
#include "core/DBFunction.h"
#include "core/DBTable.h"
#include "core/QueryPage.h"
#include "core/RDSDataService.h"

namespace tarnwick {

// One workspace per opened profile. It owns its profile copy and its query service and refers to
// the window's store without owning it.
//
// Observation: every property has a NOTIFY signal, emitted at every assignment, also when the
// value is the same. The screens write three of them (sql, pageSize, selectedTable); the rest
// change only through the operations below.
//
// Threading and lifetime: a GUI-thread object, always held by std::shared_ptr (create() is the
// only way to make one). Every asynchronous operation is a coroutine that keeps its workspace
// alive until it has applied its reply, so a window may drop the workspace at any time. The store
// is reached through a guard: once the store is gone, drafts, history entries and saved queries
// are no longer written. Nothing is cancelled and no reply is compared with the state that started
// it: a reply is applied when it arrives. The last reference may go on any thread; the object is
// then deleted on its own thread.
//
// Failures never leave an operation: each ends up as the user text of the error in the error
// property of its side (an RDSDataError gives its message()).
class WorkspaceViewModel : public QObject, public std::enable_shared_from_this<WorkspaceViewModel> {
    Q_OBJECT
    Q_PROPERTY(tarnwick::ConnectionConfig config READ config CONSTANT)
    Q_PROPERTY(QString sql READ sql WRITE setSql NOTIFY sqlChanged)
    Q_PROPERTY(qint64 pageSize READ pageSize WRITE setPageSize NOTIFY pageSizeChanged)
    Q_PROPERTY(
        std::optional<tarnwick::QueryPage> consolePage READ consolePage NOTIFY consolePageChanged)
    Q_PROPERTY(qint64 consoleCurrentPage READ consoleCurrentPage NOTIFY consoleCurrentPageChanged)
    Q_PROPERTY(bool isRunningConsole READ isRunningConsole NOTIFY isRunningConsoleChanged)
    Q_PROPERTY(std::optional<QString> consoleError READ consoleError NOTIFY consoleErrorChanged)
    Q_PROPERTY(QList<tarnwick::DBTable> tables READ tables NOTIFY tablesChanged)
    Q_PROPERTY(QList<tarnwick::DBFunction> functions READ functions NOTIFY functionsChanged)
    Q_PROPERTY(bool isLoadingSchema READ isLoadingSchema NOTIFY isLoadingSchemaChanged)
    Q_PROPERTY(std::optional<QString> schemaError READ schemaError NOTIFY schemaErrorChanged)
    Q_PROPERTY(std::optional<tarnwick::DBTable> selectedTable READ selectedTable WRITE
                   setSelectedTable NOTIFY selectedTableChanged)
    Q_PROPERTY(std::optional<tarnwick::QueryPage> tableContent READ tableContent NOTIFY
                   tableContentChanged)
    Q_PROPERTY(qint64 tableCurrentPage READ tableCurrentPage NOTIFY tableCurrentPageChanged)
    Q_PROPERTY(
        bool isLoadingTableContent READ isLoadingTableContent NOTIFY isLoadingTableContentChanged)
    Q_PROPERTY(std::optional<QString> tableContentError READ tableContentError NOTIFY
                   tableContentErrorChanged)
    Q_PROPERTY(QList<tarnwick::DBColumn> tableColumns READ tableColumns NOTIFY tableColumnsChanged)
    Q_PROPERTY(bool isLoadingStructure READ isLoadingStructure NOTIFY isLoadingStructureChanged)
    Q_PROPERTY(
        std::optional<QString> structureError READ structureError NOTIFY structureErrorChanged)

    // Only create() can make one (an explicit constructor keeps "{}" out).
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // The console text of a profile that has no draft, and the first page size.
    static constexpr qint64 defaultPageSize = 200;
    static QString defaultSql() { return QStringLiteral("SELECT 1"); }

    // Builds the profile's query service, then sets the console text to the profile's draft in
    // `store` ("SELECT 1" when it has none) through setSql, which stores it back as the draft.
    // Throws the service's RDSDataError ("Couldn't initialise AWS client: ...") unchanged; nothing
    // is written then. `store` may be null (nothing is read or written).
    static std::shared_ptr<WorkspaceViewModel> create(const ConnectionConfig& config,
                                                      const QString& secretAccessKey,
                                                      const std::optional<QString>& sessionToken,
                                                      AppStore* store);
    // The same over a service built elsewhere (a client aimed at another endpoint); the profile
    // is the service's. `service` must not be null.
    static std::shared_ptr<WorkspaceViewModel> create(std::unique_ptr<RDSDataService> service,
                                                      AppStore* store);

    WorkspaceViewModel(Passkey, std::unique_ptr<RDSDataService> service, AppStore* store);
    ~WorkspaceViewModel() override;
    WorkspaceViewModel(const WorkspaceViewModel&) = delete;
    WorkspaceViewModel& operator=(const WorkspaceViewModel&) = delete;

    const ConnectionConfig& config() const { return service_->config(); }
    const RDSDataService& service() const { return *service_; }
    // The window's store, or null once it is gone.
    AppStore* store() const { return store_.data(); }

    // ---- Console

    const QString& sql() const { return sql_; }
    // Assigns the console text and stores it as the profile's draft (the drafts file is rewritten
    // at every call, also with the same text).
    void setSql(const QString& sql);

    // Rows per page for the console and the table content; not bounded here.
    qint64 pageSize() const { return pageSize_; }
    void setPageSize(qint64 pageSize);

    const std::optional<QueryPage>& consolePage() const { return consolePage_; }
    qint64 consoleCurrentPage() const { return consoleCurrentPage_; }
    bool isRunningConsole() const { return isRunningConsole_; }
    const std::optional<QString>& consoleError() const { return consoleError_; }

    // Runs the console text as it stands for page `page` with the current page size. Publishes
    // the page and its number, or the error text with no page and page 0; a run of page 0
    // appends a history entry (successful or failed) that records the console text of the moment
    // the reply arrives. Never throws; checks no enablement rule itself.
    QCoro::Task<> runConsole(qint64 page);

    // The normalised console text is not empty and no console run is under way.
    bool canRun() const;
    bool canGoToPreviousConsolePage() const;
    bool canGoToNextConsolePage() const;

    // Saves the console text, as it stands, as a new saved query of this profile named `name`
    // ("Untitled" when empty; not trimmed).
    void saveCurrentQuery(const QString& name);

    // The line under a results page: "Rows 201–245 (more available)", "No rows", "3 row(s)",
    // "7 row(s) affected"; nothing without a page. Counts from the page's own page size.
    static std::optional<QString> rowRangeText(const std::optional<QueryPage>& page,
                                               qint64 currentPage);

    // ---- Schema and table

    const QList<DBTable>& tables() const { return tables_; }
    const QList<DBFunction>& functions() const { return functions_; }
    bool isLoadingSchema() const { return isLoadingSchema_; }
    const std::optional<QString>& schemaError() const { return schemaError_; }

    const std::optional<DBTable>& selectedTable() const { return selectedTable_; }
    // Only assigns (none returns to the console); content, columns and errors stay.
    void setSelectedTable(const std::optional<DBTable>& table);

    const std::optional<QueryPage>& tableContent() const { return tableContent_; }
    qint64 tableCurrentPage() const { return tableCurrentPage_; }
    bool isLoadingTableContent() const { return isLoadingTableContent_; }
    const std::optional<QString>& tableContentError() const { return tableContentError_; }
    const QList<DBColumn>& tableColumns() const { return tableColumns_; }
    bool isLoadingStructure() const { return isLoadingStructure_; }
    const std::optional<QString>& structureError() const { return structureError_; }

    // Loads the tables, then the functions. A failed table list sets schemaError and keeps both
    // lists; a failed function list leaves the functions empty, silently. Never throws.
    QCoro::Task<> loadSchema();

    // Selects the table, clears its content, page, columns and both errors, then starts the
    // first content page and the structure load side by side and returns.
    void selectTable(const DBTable& table);

    // Fetches page `page` of the selected table with the current page size. A failure keeps the
    // page on show and sets tableContentError. Does nothing without a selection. Never throws.
    QCoro::Task<> loadTableContent(qint64 page);
    // Fetches the selected table's columns. A failure keeps the columns and sets structureError.
    // Does nothing without a selection. Never throws.
    QCoro::Task<> loadStructure();

    bool canGoToPreviousTablePage() const;
    bool canGoToNextTablePage() const;

    // `name` between double quotes, every embedded double quote doubled.
    static QString quotedIdentifier(const QString& name);
    // The statement of the table browser: SELECT * FROM "schema"."name", with both names quoted
    // by quotedIdentifier.
    static QString tableStatement(const DBTable& table);

Q_SIGNALS:
    void sqlChanged();
    void pageSizeChanged();
    void consolePageChanged();
    void consoleCurrentPageChanged();
    void isRunningConsoleChanged();
    void consoleErrorChanged();
    void tablesChanged();
    void functionsChanged();
    void isLoadingSchemaChanged();
    void schemaErrorChanged();
    void selectedTableChanged();
    void tableContentChanged();
    void tableCurrentPageChanged();
    void isLoadingTableContentChanged();
    void tableContentErrorChanged();
    void tableColumnsChanged();
    void isLoadingStructureChanged();
    void structureErrorChanged();

private:
    static std::shared_ptr<WorkspaceViewModel> adopt(WorkspaceViewModel* workspace);
    // Every write of an observable field goes through here: assign, then notify.
    template <typename T>
    void assign(T& field, T value, void (WorkspaceViewModel::*changed)());
    void appendHistory(bool succeeded, std::optional<qint64> rowCount,
                       std::optional<QString> errorMessage);

    std::unique_ptr<RDSDataService> service_;
    QPointer<AppStore> store_;

    QString sql_ = defaultSql();
    qint64 pageSize_ = defaultPageSize;
    std::optional<QueryPage> consolePage_;
    qint64 consoleCurrentPage_ = 0;
    bool isRunningConsole_ = false;
    std::optional<QString> consoleError_;

    QList<DBTable> tables_;
    QList<DBFunction> functions_;
    bool isLoadingSchema_ = false;
    std::optional<QString> schemaError_;
    std::optional<DBTable> selectedTable_;
    std::optional<QueryPage> tableContent_;
    qint64 tableCurrentPage_ = 0;
    bool isLoadingTableContent_ = false;
    std::optional<QString> tableContentError_;
    QList<DBColumn> tableColumns_;
    bool isLoadingStructure_ = false;
    std::optional<QString> structureError_;
};

}  // namespace tarnwick
