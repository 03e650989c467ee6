#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/DBFunction.h"
#include "core/DBTable.h"

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tarnwick {

namespace platform {
class SegmentedPicker;
class Spinner;
}  // namespace platform
class SidebarListView;
class WorkspaceViewModel;

// The schema browser of the workspace sidebar: a "Tables" / "Functions" picker, the chosen list
// (or a spinner while the schema loads, or the load error with "Retry"), and a filter bar.
// Clicking a table selects it in the workspace, which opens its detail. The list choice and the
// filter text belong to the browser; everything else is the workspace's and is observed.
class SchemaSidebarView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { tables, functions };
    static QString rawText(Tab tab);
    static std::optional<Tab> tabFromRawText(const QString& text);
    static QList<Tab> allTabs() { return {Tab::tables, Tab::functions}; }

    // What the middle area shows, in order of precedence.
    enum class MiddleArea { Spinner, Error, Functions, Tables };

    explicit SchemaSidebarView(std::shared_ptr<WorkspaceViewModel> vm, Tab tab = Tab::tables,
                               const QString& filter = QString(), QWidget* parent = nullptr);
    ~SchemaSidebarView() override;

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    QString filter() const { return filter_; }
    void setFilter(const QString& filter);

    // The lists as shown: every entry whose name contains the filter text, compared without
    // regard to case and treating canonically equivalent texts as equal; the whole list for an
    // empty filter. The filter is not trimmed. Order is kept.
    QList<DBTable> filteredTables() const;
    QList<DBFunction> filteredFunctions() const;
    static QList<DBTable> filteredTables(const QList<DBTable>& tables, const QString& filter);
    static QList<DBFunction> filteredFunctions(const QList<DBFunction>& functions,
                                               const QString& filter);

    // The symbol of a table or view: "tablecells.badge.ellipsis" when the upper-cased kind
    // contains "VIEW", otherwise "tablecells".
    static QString tableSymbol(const QString& kind);

    MiddleArea middleArea() const;

    // Parts, for the shell and for tests.
    platform::SegmentedPicker* picker() const { return picker_; }
    SidebarListView* tableList() const { return tableList_; }
    SidebarListView* functionList() const { return functionList_; }
    QLineEdit* filterField() const { return filterField_; }
    QPushButton* retryButton() const { return retryButton_; }
    QLabel* errorLabel() const { return errorLabel_; }
    platform::Spinner* spinner() const { return spinner_; }

private:
    // The parts, built once by the constructor.
    QLayout* buildPicker();
    void buildMiddleArea();
    void buildErrorArea();
    QLayout* buildFilterBar();

    void render();
    void retry();

    std::shared_ptr<WorkspaceViewModel> vm_;
    Tab tab_;
    QString filter_;
    QList<DBTable> shownTables_;

    platform::SegmentedPicker* picker_ = nullptr;
    QStackedWidget* middle_ = nullptr;
    QWidget* spinnerArea_ = nullptr;
    platform::Spinner* spinner_ = nullptr;
    QWidget* errorArea_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    SidebarListView* tableList_ = nullptr;
    SidebarListView* functionList_ = nullptr;
    QLineEdit* filterField_ = nullptr;
};

}  // namespace tarnwick
