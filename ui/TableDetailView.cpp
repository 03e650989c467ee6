/*
 * Builds a header above a stack that shows either a results pane with the table's rows page by
 * page or a nested stack for its structure (a spinner, an error, or the column table), and keeps
 * them in step with the shared workspace view model. The constructor builds each part once,
 * connects the model's signals, renders all three parts from the model's current state and then
 * shows the chosen tab. Rendering only reads the model. The paging buttons ask the model for
 * another page, the picker switches tabs, and a change of selection to a different table
 * re-renders only the header; the content and structure follow their own signals.
 */
#include "ui/TableDetailView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/DetachedTask.h"
#include "core/WorkspaceViewModel.h"
#include "ui/KeyMarkDelegate.h"
#include "ui/ResultsPane.h"
#include "ui/SchemaSidebarView.h"
#include "ui/TableStructureModel.h"
#include "ui/platform/Divider.h"
#include "ui/platform/LineLimitedLabel.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/SegmentedPicker.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

// The margin on all four sides of the header row and the gap between its parts, in pixels.
constexpr int kHeaderPadding = 8;
constexpr int kHeaderSpacing = 10;
// The fixed height of each structure row; the model flattens its texts to one line to fit it.
constexpr int kStructureRowHeight = 24;

}  // namespace

// ---- Tabs and texts

QString TableDetailView::rawText(Tab tab) {
    // Any tab other than structure maps to "Content". These texts also label the picker's
    // segments, and tabFromRawText inverts them.
    return tab == Tab::structure ? QStringLiteral("Structure") : QStringLiteral("Content");
}

// Matching is exact, so any other text, such as "content" in lower case, gives nullopt.
std::optional<TableDetailView::Tab> TableDetailView::tabFromRawText(const QString& text) {
    for (Tab tab : allTabs()) {
        if (rawText(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString TableDetailView::quotedName(const DBTable& table) {
    const QChar quote(u'"');
    // There is no escaping. For example, schema public and name users give "public"."users", and a
    // quote inside either name shows unchanged.
    return quote + table.schema + quote + QLatin1Char('.') + quote + table.name + quote;
}

QString TableDetailView::openInSqlText(const DBTable& table, qint64 pageSize) {
    // For example, with a page size of 100 this is the table statement followed by " LIMIT 100".
    return WorkspaceViewModel::tableStatement(table) + QStringLiteral(" LIMIT ") +
           QString::number(pageSize);
}

// ---- The view

TableDetailView::TableDetailView(std::shared_ptr<WorkspaceViewModel> vm, const DBTable& table,
                                 Tab tab, QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), table_(table), tab_(tab) {
    Q_ASSERT(vm_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header comes first, then a divider, then the body, whose stretch factor of 1 gives it
    // all the extra height.
    column->addLayout(buildHeader());
    column->addWidget(new platform::Divider(Qt::Horizontal, this));

    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);
    buildContentTab();
    buildStructureTab();

    // The signals only report later changes, so the render calls below pull the model's current
    // state once.
    observeModel();
    renderHeader();
    renderContent();
    renderStructure();
    // This is called directly because setTab returns early when the tab equals tab_, so it could
    // not show the initial tab.
    showTab();
}

// ---- Building the parts

// The table's symbol and quoted name, the tab picker and "Open in SQL".
QLayout* TableDetailView::buildHeader() {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    header->setSpacing(kHeaderSpacing);
    const QFont headline = platform::styleFont(platform::TextStyle::Headline);
    // The symbol is one headline line high so that it matches the title; it has no symbol until
    // renderHeader sets one.
    headerSymbol_ =
        new platform::SymbolView(QString(), QFontMetrics(headline).height(),
                                 platform::color(platform::SystemColor::Label, palette()), this);
    header->addWidget(headerSymbol_, 0, Qt::AlignVCenter);
    // The label is limited to one line, so a long name can be cut; renderHeader puts the full name
    // in its tooltip.
    titleLabel_ = new platform::LineLimitedLabel(1, this);
    titleLabel_->setObjectName(QStringLiteral("tableTitle"));
    titleLabel_->setFont(headline);
    header->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    header->addStretch(1);

    QStringList titles;
    for (Tab t : allTabs())
        titles.append(rawText(t));
    picker_ = new platform::SegmentedPicker(titles, this);
    picker_->setObjectName(QStringLiteral("tablePicker"));
    picker_->setFixedWidth(kPickerWidth);
    // The picker's index follows allTabs' order, the same list the titles came from.
    picker_->setCurrentIndex(static_cast<int>(allTabs().indexOf(tab_)));
    connect(picker_, &platform::SegmentedPicker::currentIndexChanged, this,
            [this](int index) { setTab(allTabs().value(index, Tab::content)); });
    header->addWidget(picker_, 0, Qt::AlignVCenter);

    openInSqlButton_ = new QPushButton(platform::symbolIcon(QStringLiteral("terminal")),
                                       QStringLiteral("Open in SQL"), this);
    openInSqlButton_->setObjectName(QStringLiteral("openInSqlButton"));
    openInSqlButton_->setToolTip(QStringLiteral("Load a SELECT into the SQL console"));
    // This keeps the button from becoming a dialog's default button when it takes focus.
    openInSqlButton_->setAutoDefault(false);
    connect(openInSqlButton_, &QPushButton::clicked, this, &TableDetailView::openTableInConsole);
    header->addWidget(openInSqlButton_, 0, Qt::AlignVCenter);
    return header;
}

// The table's rows, page by page.
void TableDetailView::buildContentTab() {
    contentPane_ = new ResultsPane(body_);
    contentPane_->setObjectName(QStringLiteral("tableContentPane"));
    connect(contentPane_, &ResultsPane::previousRequested, this, [this] {
        // The page is clamped at 0, so on page 0 "previous" loads page 0 again. The result reaches
        // this view only through the model signals that observeModel connects.
        startDetached(vm_->loadTableContent(std::max<qint64>(vm_->tableCurrentPage() - 1, 0)));
    });
    connect(contentPane_, &ResultsPane::nextRequested, this,
            [this] { startDetached(vm_->loadTableContent(vm_->tableCurrentPage() + 1)); });
    body_->addWidget(contentPane_);
}

// The table's columns, or a spinner while they load, or the load's error.
void TableDetailView::buildStructureTab() {
    structure_ = new QStackedWidget(body_);
    structureSpinnerArea_ = new QWidget(structure_);
    // The spinner area is added first, so it is current until renderStructure chooses an area.
    structureSpinner_ =
        platform::addCentredSpinner(structureSpinnerArea_, platform::ControlSize::Regular);
    structure_->addWidget(structureSpinnerArea_);
    buildStructureErrorArea();
    buildStructureTable();
    body_->addWidget(structure_);
}

// The error text in red beside a warning sign, centred, selectable.
void TableDetailView::buildStructureErrorArea() {
    structureErrorArea_ = new QWidget(structure_);
    auto* errorColumn = new QVBoxLayout(structureErrorArea_);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    // Together with the stretch added after the row, this centres the error vertically.
    errorColumn->addStretch(1);
    auto* errorRow = new QHBoxLayout;
    errorRow->setSpacing(6);
    const QColor red = platform::color(platform::SystemColor::Red, palette());
    auto* errorSymbol =
        new platform::SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
                                 QFontMetrics(font()).height(), red, structureErrorArea_);
    errorRow->addWidget(errorSymbol, 0, Qt::AlignTop);
    structureErrorLabel_ = platform::plainLabel(QString(), structureErrorArea_);
    structureErrorLabel_->setObjectName(QStringLiteral("structureErrorLabel"));
    // Word wrap lets a long message wrap inside the centred row instead of widening it.
    structureErrorLabel_->setWordWrap(true);
    structureErrorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                                  Qt::TextSelectableByKeyboard);
    // Tab reaches the error text too, so it can be selected and copied from the keyboard.
    structureErrorLabel_->setFocusPolicy(Qt::StrongFocus);
    platform::setForegroundColor(structureErrorLabel_, red);
    errorRow->addWidget(structureErrorLabel_, 1);
    // Equal stretches on both sides centre the symbol and text horizontally.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(errorRow, 0);
    centred->addStretch(1);
    errorColumn->addLayout(centred);
    errorColumn->addStretch(1);
    structure_->addWidget(structureErrorArea_);
}

// One read-only row per column, one line high, in fixed-width columns but for the last.
void TableDetailView::buildStructureTable() {
    // The model is owned by this view, not by the table.
    structureModel_ = new TableStructureModel(this);
    structureTable_ = new QTableView(structure_);
    structureTable_->setObjectName(QStringLiteral("structureTable"));
    structureTable_->setModel(structureModel_);
    // The Key column takes its primary-key flag from the model's Qt::UserRole and has no text of
    // its own.
    structureTable_->setItemDelegateForColumn(TableStructureModel::Key, new KeyMarkDelegate(this));
    structureTable_->setSelectionMode(QAbstractItemView::NoSelection);
    structureTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection, but the keyboard can still move through the rows to scroll them.
    structureTable_->setFocusPolicy(Qt::StrongFocus);
    // With this off, Tab moves the focus out of the table rather than from cell to cell.
    structureTable_->setTabKeyNavigation(false);
    structureTable_->setSortingEnabled(false);
    structureTable_->setShowGrid(false);
    structureTable_->setAlternatingRowColors(true);
    structureTable_->setFrameShape(QFrame::NoFrame);
    structureTable_->setWordWrap(false);
    structureTable_->setTextElideMode(Qt::ElideRight);
    structureTable_->verticalHeader()->hide();
    structureTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    structureTable_->verticalHeader()->setDefaultSectionSize(kStructureRowHeight);
    QHeaderView* columns = structureTable_->horizontalHeader();
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(false);
    columns->setSortIndicatorShown(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // No column can be dragged narrower than the key column.
    columns->setMinimumSectionSize(kKeyColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Only the key column has a fixed width. Name, Type and Nullable start at 200, 180 and 80 and
    // can be resized, and the last column, Default, takes the rest.
    columns->setSectionResizeMode(TableStructureModel::Key, QHeaderView::Fixed);
    columns->resizeSection(TableStructureModel::Key, kKeyColumnWidth);
    columns->resizeSection(TableStructureModel::Name, 200);
    columns->resizeSection(TableStructureModel::Type, 180);
    columns->resizeSection(TableStructureModel::Nullable, 80);
    columns->setStretchLastSection(true);
    structure_->addWidget(structureTable_);
}

void TableDetailView::observeModel() {
    WorkspaceViewModel* model = vm_.get();
    // Each of these signals re-renders the whole pane, because renderContent reads every field
    // afresh.
    for (auto signal :
         {&WorkspaceViewModel::tableContentChanged, &WorkspaceViewModel::tableContentErrorChanged,
          &WorkspaceViewModel::isLoadingTableContentChanged,
          &WorkspaceViewModel::tableCurrentPageChanged})
        connect(model, signal, this, &TableDetailView::renderContent);
    for (auto signal :
         {&WorkspaceViewModel::tableColumnsChanged, &WorkspaceViewModel::isLoadingStructureChanged,
          &WorkspaceViewModel::structureErrorChanged})
        connect(model, signal, this, &TableDetailView::renderStructure);
    // A cleared selection (nullopt) or the same table again leaves the view as it is.
    connect(model, &WorkspaceViewModel::selectedTableChanged, this, [this] {
        // The shell keeps this view while the selection moves to another table.
        if (const std::optional<DBTable>& selected = vm_->selectedTable();
            selected && !(*selected == table_))
            setTable(*selected);
    });
}

TableDetailView::~TableDetailView() = default;

// Only the header depends on table_; content and structure re-render when the model's own signals
// fire.
void TableDetailView::setTable(const DBTable& table) {
    table_ = table;
    renderHeader();
}

void TableDetailView::setTab(Tab tab) {
    // Setting the picker below may emit currentIndexChanged, which calls this again with the same
    // tab; the early return ends that loop.
    if (tab == tab_)
        return;
    tab_ = tab;
    picker_->setCurrentIndex(static_cast<int>(allTabs().indexOf(tab_)));
    showTab();
}

void TableDetailView::openTableInConsole() {
    // The shell replaces this view once the selection is gone: nothing here may follow it.
    const std::shared_ptr<WorkspaceViewModel> vm = vm_;
    // table_ is read before the selection is cleared, because after the next call this view may no
    // longer exist. The local vm keeps the model alive through both calls.
    vm->setSql(openInSqlText(table_, vm->pageSize()));
    vm->setSelectedTable(std::nullopt);
}

// Any widget other than the spinner area or the error area counts as the table.
TableDetailView::StructureArea TableDetailView::structureArea() const {
    QWidget* current = structure_->currentWidget();
    if (current == structureSpinnerArea_)
        return StructureArea::Spinner;
    if (current == structureErrorArea_)
        return StructureArea::Error;
    return StructureArea::Table;
}

void TableDetailView::renderHeader() {
    // The symbol is chosen by the table's kind.
    headerSymbol_->setSymbol(SchemaSidebarView::tableSymbol(table_.kind));
    titleLabel_->setText(quotedName(table_));
    titleLabel_->setToolTip(platform::plainToolTip(quotedName(table_)));
}

void TableDetailView::renderContent() {
    // The state is rebuilt from scratch on each call, so a field left unset would reset the pane's
    // value.
    ResultsPaneState state;
    state.page = vm_->tableContent();
    state.error = vm_->tableContentError();
    state.isLoading = vm_->isLoadingTableContent();
    state.rowRange = WorkspaceViewModel::rowRangeText(vm_->tableContent(), vm_->tableCurrentPage());
    state.currentPage = vm_->tableCurrentPage();
    state.canPrevious = vm_->canGoToPreviousTablePage();
    state.canNext = vm_->canGoToNextTablePage();
    // The text is "Loading table" followed by an ellipsis character.
    state.emptyText = QStringLiteral("Loading table") + QChar(0x2026);
    contentPane_->setState(state);
}

void TableDetailView::renderStructure() {
    // Loading takes precedence over an error, and an error over the table. For example, a reload
    // that starts while an old error is set shows the spinner.
    if (vm_->isLoadingStructure()) {
        structure_->setCurrentWidget(structureSpinnerArea_);
    } else if (vm_->structureError()) {
        // The label's text changes only when there is an error, so any stale text stays hidden
        // behind the other areas.
        structureErrorLabel_->setText(*vm_->structureError());
        structure_->setCurrentWidget(structureErrorArea_);
    } else {
        structure_->setCurrentWidget(structureTable_);
    }
    // The columns are set in every case, so the table is current whenever it becomes visible.
    structureModel_->setColumns(vm_->tableColumns());
}

void TableDetailView::showTab() {
    // The casts give the conditional operator a common type.
    body_->setCurrentWidget(tab_ == Tab::structure ? static_cast<QWidget*>(structure_)
                                                   : static_cast<QWidget*>(contentPane_));
}

}  // namespace tarnwick
