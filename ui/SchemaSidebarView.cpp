/*
 * Builds the schema sidebar once in the constructor and then redraws it from a single render
 * method. render runs at construction, on every loading, error, list and selection signal of the
 * workspace model, and whenever the tab or filter changes. Each run rebuilds both filtered lists,
 * then picks the middle page by precedence: the spinner while loading, otherwise the error with
 * Retry, otherwise the list for the current tab. The picker and the filter field feed setTab and
 * setFilter, which return early on an unchanged value so the round trip between a control and the
 * stored state stops. Table rows map back to tables through shownTables_, the list from the latest
 * render.
 */
#include "ui/SchemaSidebarView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "core/DetachedTask.h"
#include "core/WorkspaceViewModel.h"
#include "ui/SidebarListView.h"
#include "ui/platform/Divider.h"
#include "ui/platform/LocalizedSearch.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/SegmentedPicker.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kPickerPadding = 8;
constexpr int kFilterHorizontalPadding = 10;
constexpr int kFilterVerticalPadding = 6;
constexpr int kFilterSpacing = 6;
constexpr int kErrorSpacing = 6;
constexpr int kErrorSidePadding = 16;

// The items whose name holds the filter, as the system's search matches text; all of them for
// an empty filter.
template <typename Item>
QList<Item> filteredByName(const QList<Item>& items, const QString& filter) {
    // An empty filter returns the input list unchanged; otherwise the matching items keep their
    // original order.
    if (filter.isEmpty())
        return items;
    QList<Item> shown;
    for (const Item& item : items) {
        if (platform::localizedCaseInsensitiveContains(item.name, filter))
            shown.append(item);
    }
    return shown;
}

}  // namespace

QString SchemaSidebarView::rawText(Tab tab) {
    // Any tab other than functions maps to "Tables"; these texts are also the picker's titles.
    return tab == Tab::functions ? QStringLiteral("Functions") : QStringLiteral("Tables");
}

std::optional<SchemaSidebarView::Tab> SchemaSidebarView::tabFromRawText(const QString& text) {
    for (Tab tab : allTabs()) {
        // The match is exact and case-sensitive against those titles, so "tables" gives no tab.
        if (rawText(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString SchemaSidebarView::tableSymbol(const QString& kind) {
    // Upper-casing first makes "View" and "MATERIALIZED VIEW" both count as views; any other kind
    // gets the plain table symbol.
    return kind.toUpper().contains(QStringLiteral("VIEW"))
               ? QStringLiteral("tablecells.badge.ellipsis")
               : QStringLiteral("tablecells");
}

QList<DBTable> SchemaSidebarView::filteredTables(const QList<DBTable>& tables,
                                                 const QString& filter) {
    return filteredByName(tables, filter);
}

QList<DBFunction> SchemaSidebarView::filteredFunctions(const QList<DBFunction>& functions,
                                                       const QString& filter) {
    return filteredByName(functions, filter);
}

SchemaSidebarView::SchemaSidebarView(std::shared_ptr<WorkspaceViewModel> vm, Tab tab,
                                     const QString& filter, QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), tab_(tab), filter_(filter) {
    Q_ASSERT(vm_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(buildPicker());

    // The stack must exist before buildMiddleArea, which creates its pages as children of the
    // stack and adds them to it.
    middle_ = new QStackedWidget(this);
    column->addWidget(middle_, 1);
    buildMiddleArea();

    column->addWidget(new platform::Divider(Qt::Horizontal, this));
    column->addLayout(buildFilterBar());

    WorkspaceViewModel* model = vm_.get();
    // Each of these changes can alter the lists or the middle page, so every one of them triggers
    // a full render.
    for (auto signal :
         {&WorkspaceViewModel::isLoadingSchemaChanged, &WorkspaceViewModel::schemaErrorChanged,
          &WorkspaceViewModel::tablesChanged, &WorkspaceViewModel::functionsChanged,
          &WorkspaceViewModel::selectedTableChanged})
        connect(model, signal, this, &SchemaSidebarView::render);

    // Called last, once every part exists, to show the initial tab, filter and model state.
    render();
}

// ---- Building the parts

// The "Tables" / "Functions" picker.
QLayout* SchemaSidebarView::buildPicker() {
    QStringList titles;
    for (Tab t : allTabs())
        titles.append(rawText(t));
    picker_ = new platform::SegmentedPicker(titles, this);
    picker_->setObjectName(QStringLiteral("schemaPicker"));
    // The picker's index is the tab's position in allTabs, the same order in which its titles were
    // added.
    picker_->setCurrentIndex(static_cast<int>(allTabs().indexOf(tab_)));
    connect(picker_, &platform::SegmentedPicker::currentIndexChanged, this,
            [this](int index) { setTab(allTabs().value(index, Tab::tables)); });
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(kPickerPadding, kPickerPadding, kPickerPadding, kPickerPadding);
    pickerRow->addWidget(picker_);
    return pickerRow;
}

// The spinner, the load error with "Retry", and the two lists, one shown at a time.
void SchemaSidebarView::buildMiddleArea() {
    spinnerArea_ = new QWidget(middle_);
    spinner_ = platform::addCentredSpinner(spinnerArea_, platform::ControlSize::Regular);
    middle_->addWidget(spinnerArea_);

    buildErrorArea();
    middle_->addWidget(errorArea_);

    tableList_ = new SidebarListView(middle_);
    tableList_->setObjectName(QStringLiteral("schemaTableList"));
    connect(tableList_, &SidebarListView::rowClicked, this, [this](int row) {
        // The row indexes shownTables_, the filtered list from the latest render, not the model's
        // full list; rows out of range are ignored.
        if (row >= 0 && row < shownTables_.size())
            vm_->selectTable(shownTables_.at(row));
    });
    middle_->addWidget(tableList_);

    // Function rows are built as not clickable, and no click handler is connected.
    functionList_ = new SidebarListView(middle_);
    functionList_->setObjectName(QStringLiteral("schemaFunctionList"));
    middle_->addWidget(functionList_);
}

// A warning sign over the error text and "Retry", centred.
void SchemaSidebarView::buildErrorArea() {
    errorArea_ = new QWidget(middle_);
    auto* errorColumn = new QVBoxLayout(errorArea_);
    errorColumn->setContentsMargins(kErrorSidePadding, 8, kErrorSidePadding, 8);
    errorColumn->setSpacing(kErrorSpacing);
    errorColumn->addStretch(1);
    const QColor secondary = platform::color(platform::SystemColor::SecondaryLabel, palette());
    const int symbolSize = QFontMetrics(platform::styleFont(platform::TextStyle::Title2)).height();
    auto* errorSymbol = new platform::SymbolView(QStringLiteral("exclamationmark.triangle"),
                                                 symbolSize, secondary, errorArea_);
    errorColumn->addWidget(errorSymbol, 0, Qt::AlignHCenter);
    errorLabel_ = platform::plainLabel(QString(), errorArea_);
    errorLabel_->setObjectName(QStringLiteral("schemaErrorLabel"));
    errorLabel_->setFont(platform::styleFont(platform::TextStyle::Caption));
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    platform::setForegroundColor(errorLabel_, secondary);
    errorColumn->addWidget(errorLabel_);
    retryButton_ = new QPushButton(QStringLiteral("Retry"), errorArea_);
    retryButton_->setObjectName(QStringLiteral("schemaRetryButton"));
    connect(retryButton_, &QPushButton::clicked, this, &SchemaSidebarView::retry);
    errorColumn->addWidget(retryButton_, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
}

// A magnifying glass beside a frameless "Filter" field.
QLayout* SchemaSidebarView::buildFilterBar() {
    auto* filterBar = new QHBoxLayout;
    filterBar->setContentsMargins(kFilterHorizontalPadding, kFilterVerticalPadding,
                                  kFilterHorizontalPadding, kFilterVerticalPadding);
    filterBar->setSpacing(kFilterSpacing);
    const QFont caption = platform::styleFont(platform::TextStyle::Caption);
    const QColor secondary = platform::color(platform::SystemColor::SecondaryLabel, palette());
    auto* magnifier = new platform::SymbolView(QStringLiteral("magnifyingglass"),
                                               QFontMetrics(caption).height(), secondary, this);
    filterBar->addWidget(magnifier, 0, Qt::AlignVCenter);
    filterField_ = new QLineEdit(this);
    filterField_->setObjectName(QStringLiteral("schemaFilterField"));
    filterField_->setPlaceholderText(QStringLiteral("Filter"));
    filterField_->setFrame(false);
    filterField_->setText(filter_);
    QPalette pal = filterField_->palette();
    // A transparent base lets the frameless field show the bar's background.
    pal.setColor(QPalette::Base, Qt::transparent);
    filterField_->setPalette(pal);
    // Typing goes through setFilter, which finds the field already holding the text and only
    // re-renders.
    connect(filterField_, &QLineEdit::textChanged, this, &SchemaSidebarView::setFilter);
    filterBar->addWidget(filterField_, 1, Qt::AlignVCenter);
    return filterBar;
}

SchemaSidebarView::~SchemaSidebarView() = default;

void SchemaSidebarView::setTab(Tab tab) {
    // Returning on an unchanged tab keeps the picker update below from re-entering with the same
    // tab.
    if (tab == tab_)
        return;
    tab_ = tab;
    picker_->setCurrentIndex(static_cast<int>(allTabs().indexOf(tab_)));
    render();
}

void SchemaSidebarView::setFilter(const QString& filter) {
    // Returns only when both the stored filter and the field already match; a call whose filter is
    // already stored but whose field differs still rewrites the field.
    if (filter == filter_ && filterField_->text() == filter)
        return;
    filter_ = filter;
    // Writing the field emits textChanged, which calls setFilter again; both values then match, so
    // that call returns at once.
    if (filterField_->text() != filter)
        filterField_->setText(filter);
    render();
}

QList<DBTable> SchemaSidebarView::filteredTables() const {
    return filteredTables(vm_->tables(), filter_);
}

QList<DBFunction> SchemaSidebarView::filteredFunctions() const {
    return filteredFunctions(vm_->functions(), filter_);
}

SchemaSidebarView::MiddleArea SchemaSidebarView::middleArea() const {
    // Reads back the stack's current page; any page not matched above counts as Tables.
    QWidget* current = middle_->currentWidget();
    if (current == spinnerArea_)
        return MiddleArea::Spinner;
    if (current == errorArea_)
        return MiddleArea::Error;
    if (current == functionList_)
        return MiddleArea::Functions;
    return MiddleArea::Tables;
}

void SchemaSidebarView::render() {
    // Both lists are kept current, so switching the picker shows the other list at once.
    shownTables_ = filteredTables();
    // A table is accented when it equals the model's selected table.
    const std::optional<DBTable>& selected = vm_->selectedTable();
    QList<SidebarRow> tableRows;
    tableRows.reserve(shownTables_.size());
    for (const DBTable& table : std::as_const(shownTables_)) {
        SidebarRow row;
        row.id = table.id();
        row.symbol = tableSymbol(table.kind);
        row.title = table.name;
        row.accent = selected && *selected == table;
        tableRows.append(std::move(row));
    }
    tableList_->setRows(std::move(tableRows));

    QList<SidebarRow> functionRows;
    for (const DBFunction& function : filteredFunctions()) {
        SidebarRow row;
        row.id = function.id();
        row.symbol = QStringLiteral("function");
        row.title = function.name;
        row.clickable = false;
        functionRows.append(std::move(row));
    }
    functionList_->setRows(std::move(functionRows));

    // Loading wins over an error, and both win over the tab, following the MiddleArea order.
    if (vm_->isLoadingSchema()) {
        middle_->setCurrentWidget(spinnerArea_);
    } else if (vm_->schemaError()) {
        // The label is updated only while an error is shown; otherwise it keeps its last text.
        errorLabel_->setText(*vm_->schemaError());
        middle_->setCurrentWidget(errorArea_);
    } else if (tab_ == Tab::functions) {
        middle_->setCurrentWidget(functionList_);
    } else {
        middle_->setCurrentWidget(tableList_);
    }
}

void SchemaSidebarView::retry() {
    // Only starts the load. The spinner, and then the list or the error, appear through render as
    // the model's loading and error signals fire.
    startDetached(vm_->loadSchema());
}

}  // namespace tarnwick
