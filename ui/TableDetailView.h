#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/DBTable.h"

class QLabel;
class QLayout;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace tarnwick {

namespace platform {
class LineLimitedLabel;
class SegmentedPicker;
class Spinner;
class SymbolView;
}  // namespace platform
class ResultsPane;
class TableStructureModel;
class WorkspaceViewModel;

// The detail of the selected table or view: a header with its symbol, its quoted name, the
// "Content" / "Structure" picker and "Open in SQL"; under it either the table's rows page by
// page (the results pane) or its columns (key mark, name, type, nullability, default).
//
// The view starts no load of its own: selecting the table has already started the first page
// and the structure. While the workspace moves its selection from one table to another the view
// follows it and keeps its tab.
class TableDetailView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { content, structure };
    static QString rawText(Tab tab);
    static std::optional<Tab> tabFromRawText(const QString& text);
    static QList<Tab> allTabs() { return {Tab::content, Tab::structure}; }

    enum class StructureArea { Spinner, Error, Table };

    TableDetailView(std::shared_ptr<WorkspaceViewModel> vm, const DBTable& table,
                    Tab tab = Tab::content, QWidget* parent = nullptr);
    ~TableDetailView() override;

    const DBTable& table() const { return table_; }
    void setTable(const DBTable& table);
    Tab tab() const { return tab_; }
    void setTab(Tab tab);

    // The header's name: "schema"."name", every character shown as it is.
    static QString quotedName(const DBTable& table);
    // The console text of "Open in SQL": the table browser's SELECT of the table (names quoted
    // with embedded double quotes doubled) followed by " LIMIT " and the page size.
    static QString openInSqlText(const DBTable& table, qint64 pageSize);

    // "Open in SQL": puts openInSqlText with the current page size into the console (stored as
    // the draft) and clears the selection, so the workspace shows the console. Runs nothing.
    void openTableInConsole();

    StructureArea structureArea() const;

    // Parts, for tests.
    platform::SymbolView* headerSymbol() const { return headerSymbol_; }
    platform::LineLimitedLabel* titleLabel() const { return titleLabel_; }
    platform::SegmentedPicker* picker() const { return picker_; }
    QPushButton* openInSqlButton() const { return openInSqlButton_; }
    ResultsPane* contentPane() const { return contentPane_; }
    QTableView* structureTable() const { return structureTable_; }
    QLabel* structureErrorLabel() const { return structureErrorLabel_; }
    platform::Spinner* structureSpinner() const { return structureSpinner_; }

    static constexpr int kKeyColumnWidth = 24;
    static constexpr int kPickerWidth = 200;

private:
    // The parts, built once by the constructor.
    QLayout* buildHeader();
    void buildContentTab();
    void buildStructureTab();
    void buildStructureErrorArea();
    void buildStructureTable();
    void observeModel();

    void renderHeader();
    void renderContent();
    void renderStructure();
    void showTab();

    std::shared_ptr<WorkspaceViewModel> vm_;
    DBTable table_;
    Tab tab_;

    platform::SymbolView* headerSymbol_ = nullptr;
    platform::LineLimitedLabel* titleLabel_ = nullptr;
    platform::SegmentedPicker* picker_ = nullptr;
    QPushButton* openInSqlButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ResultsPane* contentPane_ = nullptr;
    QStackedWidget* structure_ = nullptr;
    QWidget* structureSpinnerArea_ = nullptr;
    platform::Spinner* structureSpinner_ = nullptr;
    QWidget* structureErrorArea_ = nullptr;
    QLabel* structureErrorLabel_ = nullptr;
    QTableView* structureTable_ = nullptr;
    TableStructureModel* structureModel_ = nullptr;
};

}  // namespace tarnwick
