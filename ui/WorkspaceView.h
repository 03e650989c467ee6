#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/ConnectionBadge.h"

class QMenu;
class QSplitter;
class QToolBar;

namespace tarnwick {

class AppStore;
class QueriesListView;
class QueryConsoleView;
class SchemaSidebarView;
class TableDetailView;
class WorkspaceViewModel;

// The screen of one open connection: the saved queries over the schema browser in the sidebar,
// the table detail (while a table is selected) or the SQL console in the detail area, and a
// toolbar with the connection badge, whose menu switches profiles, returns to the console,
// reloads the schema or disconnects.
//
// It holds no state of its own. The detail area keeps one TableDetailView while tables are
// selected one after another (its tab survives), and creates a fresh console each time the
// console returns. Profile switches and disconnects only write AppStore::activeConnectionID;
// the root screen reacts to that.
class WorkspaceView : public QWidget {
    Q_OBJECT
public:
    WorkspaceView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                  QWidget* parent = nullptr);
    ~WorkspaceView() override;

    const std::shared_ptr<WorkspaceViewModel>& viewModel() const { return vm_; }

    static constexpr int kSidebarMinimumWidth = 240;
    static constexpr int kSidebarIdealWidth = 280;
    static constexpr int kDetailMinimumWidth = 560;
    // The widest a profile's menu item may grow.
    static constexpr int kMenuTextMaximumWidth = 400;

    // Parts, for tests.
    ConnectionBadge* connectionBadge() const { return badge_; }
    // The colour of the badge's dot (the profile's colour; gray for an unknown colour name).
    QColor badgeDotColor() const;
    QMenu* connectionMenu() const { return menu_; }
    QueriesListView* queriesList() const { return queries_; }
    SchemaSidebarView* schemaSidebar() const { return schema_; }
    // Exactly one of these is non-null.
    TableDetailView* tableDetail() const;
    QueryConsoleView* console() const;
    QSplitter* splitter() const { return splitter_; }

private:
    // The parts, built once by the constructor.
    QToolBar* buildToolbar();
    QWidget* buildSidebar();
    void buildDetailArea();

    void renderBadge();
    void renderDetail();
    void rebuildMenu();

    std::shared_ptr<WorkspaceViewModel> vm_;
    QPointer<AppStore> store_;
    QSplitter* splitter_ = nullptr;
    QWidget* detailArea_ = nullptr;
    ConnectionBadge* badge_ = nullptr;
    QMenu* menu_ = nullptr;
    QueriesListView* queries_ = nullptr;
    SchemaSidebarView* schema_ = nullptr;
    QPointer<TableDetailView> tableDetail_;
    QPointer<QueryConsoleView> console_;
};

}  // namespace tarnwick
