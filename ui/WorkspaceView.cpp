/*
 * Builds the screen of one open connection and keeps its detail area and badge menu in step with
 * the view model and the store. The constructor first stacks the toolbar, a divider and a splitter
 * holding the sidebar and the detail area. It then draws the badge and the detail once and
 * subscribes to changes. A change of the selected table runs renderDetail again. A change of the
 * store's connections, or the menu about to open, rebuilds the menu. renderDetail swaps between
 * one TableDetailView and a QueryConsoleView and leaves exactly one of them set. Menu actions
 * write only to the view model or the store.
 */
#include "ui/WorkspaceView.h"

#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/AppStore.h"
#include "core/DetachedTask.h"
#include "core/WorkspaceViewModel.h"
#include "ui/ConnectionBadge.h"
#include "ui/QueriesListView.h"
#include "ui/QueryConsoleView.h"
#include "ui/SchemaSidebarView.h"
#include "ui/TableDetailView.h"
#include "ui/platform/Divider.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/ProfileColors.h"
#include "ui/platform/SplitView.h"
#include "ui/platform/Symbols.h"

namespace tarnwick {

WorkspaceView::WorkspaceView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                             QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), store_(store) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildToolbar());
    root->addWidget(new platform::Divider(Qt::Horizontal, this));

    // Sidebar beside detail.
    splitter_ = new platform::SplitView(Qt::Horizontal, this);
    // Both builders parent their widgets to splitter_, so it must exist before either runs.
    QWidget* sidebar = buildSidebar();
    buildDetailArea();
    // The sidebar must sit at index 0 and the detail at index 1 for the stretch factors below.
    splitter_->addWidget(sidebar);
    splitter_->addWidget(detailArea_);
    // The sidebar opens at its ideal width; the detail takes the rest and every later change of
    // the window's width.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Stretch 1 gives the splitter all the height left under the toolbar and the divider.
    root->addWidget(splitter_, 1);

    // The badge is drawn from the profile the view model holds at construction.
    renderBadge();
    renderDetail();
    connect(vm_.get(), &WorkspaceViewModel::selectedTableChanged, this,
            &WorkspaceView::renderDetail);
    // store_ may be null; the menu then holds only the fixed actions.
    if (store_)
        connect(store_, &AppStore::connectionsChanged, this, &WorkspaceView::rebuildMenu);
    // The first fill. Later fills follow connectionsChanged and each aboutToShow, so the check
    // mark tracks the open profile.
    rebuildMenu();
}

// The toolbar: the connection badge with its pull-down menu.
QToolBar* WorkspaceView::buildToolbar() {
    auto* toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    badge_ = new ConnectionBadge(toolbar);
    // As a child of the badge, the menu is deleted with it.
    menu_ = new QMenu(badge_);
    badge_->setMenu(menu_);
    toolbar->addWidget(badge_);
    // Rebuilding just before each showing keeps the menu current even when no connectionsChanged
    // arrived.
    connect(menu_, &QMenu::aboutToShow, this, &WorkspaceView::rebuildMenu);
    return toolbar;
}

// The saved queries over the schema browser.
QWidget* WorkspaceView::buildSidebar() {
    auto* sidebar = new platform::SplitPane(Qt::Horizontal, kSidebarIdealWidth, splitter_);
    sidebar->setObjectName(QStringLiteral("workspaceSidebar"));
    sidebar->setMinimumWidth(kSidebarMinimumWidth);
    auto* sideLayout = new QVBoxLayout(sidebar);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    // store_.data() passes a raw pointer, which is null when no store was given or it is gone.
    queries_ = new QueriesListView(vm_, store_.data(), sidebar);
    schema_ = new SchemaSidebarView(vm_, SchemaSidebarView::Tab::tables, QString(), sidebar);
    // Equal stretch splits the sidebar's height between the list and the browser; the divider
    // between them keeps its one row.
    sideLayout->addWidget(queries_, 1);
    sideLayout->addWidget(new platform::Divider(Qt::Horizontal, sidebar));
    sideLayout->addWidget(schema_, 1);
    return sidebar;
}

// The area that holds the table detail or the console (see renderDetail).
void WorkspaceView::buildDetailArea() {
    detailArea_ = new QWidget(splitter_);
    detailArea_->setObjectName(QStringLiteral("workspaceDetail"));
    detailArea_->setMinimumWidth(kDetailMinimumWidth);
    // The layout starts empty; renderDetail adds the table detail or the console to it.
    auto* detailLayout = new QVBoxLayout(detailArea_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
}

WorkspaceView::~WorkspaceView() = default;

TableDetailView* WorkspaceView::tableDetail() const {
    return tableDetail_;
}

QueryConsoleView* WorkspaceView::console() const {
    return console_;
}

QColor WorkspaceView::badgeDotColor() const {
    return badge_->dotColor();
}

void WorkspaceView::renderBadge() {
    const ConnectionConfig& profile = vm_->config();
    badge_->setProfile(profile.name, profile.database,
                       platform::profileDisplayColor(profile.colorName, palette()));
}

// A new selection reuses an existing table detail through setTable, which keeps its tab. A first
// selection replaces the console with a new table detail on its content tab. With no selection, an
// existing console stays; otherwise the table detail gives way to a fresh console.
void WorkspaceView::renderDetail() {
    auto* layout = detailArea_->layout();
    const auto& selected = vm_->selectedTable();
    if (selected) {
        if (tableDetail_) {
            tableDetail_->setTable(*selected);
            return;
        }
        if (console_) {
            // Hidden at once and deleted only when control returns to the event loop, so the
            // console is not destroyed while one of its own handlers may still be running.
            console_->hide();
            console_->deleteLater();
        }
        // The QPointer would null itself only at the real deletion, so it is cleared here to keep
        // exactly one part set right away.
        console_ = nullptr;
        tableDetail_ =
            new TableDetailView(vm_, *selected, TableDetailView::Tab::content, detailArea_);
        layout->addWidget(tableDetail_);
        return;
    }
    if (console_)
        return;
    // The table detail may be in the middle of the click that brought the console back.
    if (tableDetail_) {
        tableDetail_->hide();
        tableDetail_->deleteLater();
    }
    tableDetail_ = nullptr;
    // store_.data() may be null when the store is gone.
    console_ = new QueryConsoleView(vm_, store_.data(), detailArea_);
    layout->addWidget(console_);
}

// clear() removes the previous actions, so repeated calls do not pile up items. The order is one
// item per stored profile, then New Query and Reload Schema, then Disconnect.
void WorkspaceView::rebuildMenu() {
    menu_->clear();
    // Read once, so every item compares against the same id.
    const QUuid openID = vm_->config().id;
    if (store_) {
        for (const ConnectionConfig& profile : store_->connections()) {
            // A menu item has one line; a very long name is cut so the menu stays on screen.
            const QString shown = menu_->fontMetrics().elidedText(
                platform::singleLine(profile.name), Qt::ElideRight, kMenuTextMaximumWidth);
            QAction* item = menu_->addAction(platform::actionText(shown));
            if (profile.id == openID)
                item->setIcon(platform::symbolIcon(QStringLiteral("checkmark")));
            const QUuid id = profile.id;
            // The handler holds a guarded copy and checks it, so a click after the store is gone
            // does nothing.
            QPointer<AppStore> store = store_;
            connect(item, &QAction::triggered, this, [store, id] {
                if (store)
                    store->setActiveConnectionID(id);
            });
        }
    }
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("New Query")), &QAction::triggered, this,
            [this] { vm_->setSelectedTable(std::nullopt); });
    connect(menu_->addAction(QStringLiteral("Reload Schema")), &QAction::triggered, this, [this] {
        // The load keeps its workspace alive; it lands there even if this screen is gone.
        startDetached(vm_->loadSchema());
    });
    menu_->addSeparator();
    QPointer<AppStore> store = store_;
    connect(menu_->addAction(QStringLiteral("Disconnect")), &QAction::triggered, this, [store] {
        if (store)
            store->setActiveConnectionID(std::nullopt);
    });
}

}  // namespace tarnwick
