#include "ui/TableDetailView.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/WorkspaceViewModel.h"
#include "core/DetachedTask.h"
#include "ui/ResultsPane.h"
#include "ui/SchemaSidebarView.h"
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

constexpr int kHeaderPadding = 8;
constexpr int kHeaderSpacing = 10;
constexpr int kKeySymbolSize = 13;
constexpr int kStructureRowHeight = 24;

QString emDash() {
    return QString(QChar(0x2014));
}

// The key column: the yellow key, centred, fully drawn for a primary-key column and left out
// (its place kept) for the others.
class KeyMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        QStyledItemDelegate::paint(painter, background, QModelIndex());
        if (!index.data(Qt::UserRole).toBool())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QRectF symbol(option.rect.center().x() - kKeySymbolSize / 2.0 + 0.5,
                            option.rect.center().y() - kKeySymbolSize / 2.0 + 0.5, kKeySymbolSize,
                            kKeySymbolSize);
        platform::paintSymbol(painter, symbol, QStringLiteral("key.fill"),
                              platform::color(platform::SystemColor::Yellow, option.palette));
        painter->restore();
    }
};

}  // namespace

// ---- The structure table's rows: one per column of the table, identified by its ordinal.

class TableDetailView::StructureModel : public QAbstractTableModel {
public:
    enum Column { Key, Name, Type, Nullable, Default, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(QList<DBColumn> columns) {
        beginResetModel();
        columns_ = std::move(columns);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
            case Name:
                return QStringLiteral("Column");
            case Type:
                return QStringLiteral("Type");
            case Nullable:
                return QStringLiteral("Nullable");
            case Default:
                return QStringLiteral("Default");
            default:
                return QString();
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= columns_.size())
            return {};
        const DBColumn& c = columns_.at(index.row());
        switch (index.column()) {
            case Key:
                if (role == Qt::UserRole)
                    return c.isPrimaryKey;
                if (role == Qt::ToolTipRole)
                    return c.isPrimaryKey ? QStringLiteral("Primary key") : QString();
                return {};
            // The database's texts go on one line: a row is one line high.
            case Name:
                if (role == Qt::DisplayRole)
                    return platform::singleLine(c.name);
                if (role == Qt::FontRole) {
                    QFont f;
                    f.setWeight(QFont::Medium);
                    return f;
                }
                return {};
            case Type:
                if (role == Qt::DisplayRole)
                    return platform::singleLine(c.dataType);
                if (role == Qt::ForegroundRole)
                    return platform::color(platform::SystemColor::SecondaryLabel);
                return {};
            case Nullable:
                if (role == Qt::DisplayRole)
                    return c.isNullable ? QStringLiteral("YES") : QStringLiteral("NO");
                return {};
            case Default:
                if (role == Qt::DisplayRole)
                    return c.defaultValue ? platform::singleLine(*c.defaultValue) : emDash();
                if (role == Qt::ForegroundRole)
                    return platform::color(platform::SystemColor::SecondaryLabel);
                return {};
            default:
                return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    QList<DBColumn> columns_;
};

// ---- Tabs and texts

QString TableDetailView::rawText(Tab tab) {
    return tab == Tab::structure ? QStringLiteral("Structure") : QStringLiteral("Content");
}

std::optional<TableDetailView::Tab> TableDetailView::tabFromRawText(const QString& text) {
    for (Tab tab : allTabs()) {
        if (rawText(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString TableDetailView::quotedName(const DBTable& table) {
    const QChar quote(u'"');
    return quote + table.schema + quote + QLatin1Char('.') + quote + table.name + quote;
}

QString TableDetailView::openInSqlText(const DBTable& table, qint64 pageSize) {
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

    // The header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    header->setSpacing(kHeaderSpacing);
    const QFont headline = platform::styleFont(platform::TextStyle::Headline);
    headerSymbol_ =
        new platform::SymbolView(QString(), QFontMetrics(headline).height(),
                                 platform::color(platform::SystemColor::Label, palette()), this);
    header->addWidget(headerSymbol_, 0, Qt::AlignVCenter);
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
    picker_->setCurrentIndex(static_cast<int>(allTabs().indexOf(tab_)));
    connect(picker_, &platform::SegmentedPicker::currentIndexChanged, this,
            [this](int index) { setTab(allTabs().value(index, Tab::content)); });
    header->addWidget(picker_, 0, Qt::AlignVCenter);

    openInSqlButton_ = new QPushButton(platform::symbolIcon(QStringLiteral("terminal")),
                                       QStringLiteral("Open in SQL"), this);
    openInSqlButton_->setObjectName(QStringLiteral("openInSqlButton"));
    openInSqlButton_->setToolTip(QStringLiteral("Load a SELECT into the SQL console"));
    openInSqlButton_->setAutoDefault(false);
    connect(openInSqlButton_, &QPushButton::clicked, this, &TableDetailView::openTableInConsole);
    header->addWidget(openInSqlButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(new platform::Divider(Qt::Horizontal, this));

    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    // The content tab.
    contentPane_ = new ResultsPane(body_);
    contentPane_->setObjectName(QStringLiteral("tableContentPane"));
    connect(contentPane_, &ResultsPane::previousRequested, this, [this] {
        startDetached(vm_->loadTableContent(std::max<qint64>(vm_->tableCurrentPage() - 1, 0)));
    });
    connect(contentPane_, &ResultsPane::nextRequested, this,
            [this] { startDetached(vm_->loadTableContent(vm_->tableCurrentPage() + 1)); });
    body_->addWidget(contentPane_);

    // The structure tab.
    structure_ = new QStackedWidget(body_);
    structureSpinnerArea_ = new QWidget(structure_);
    auto* spinning = new QVBoxLayout(structureSpinnerArea_);
    structureSpinner_ =
        new platform::Spinner(platform::ControlSize::Regular, structureSpinnerArea_);
    spinning->addWidget(structureSpinner_, 0, Qt::AlignCenter);
    structure_->addWidget(structureSpinnerArea_);

    structureErrorArea_ = new QWidget(structure_);
    auto* errorColumn = new QVBoxLayout(structureErrorArea_);
    errorColumn->setContentsMargins(16, 16, 16, 16);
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
    structureErrorLabel_->setWordWrap(true);
    structureErrorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                                  Qt::TextSelectableByKeyboard);
    // Tab reaches the error text too, so it can be selected and copied from the keyboard.
    structureErrorLabel_->setFocusPolicy(Qt::StrongFocus);
    platform::setForegroundColor(structureErrorLabel_, red);
    errorRow->addWidget(structureErrorLabel_, 1);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(errorRow, 0);
    centred->addStretch(1);
    errorColumn->addLayout(centred);
    errorColumn->addStretch(1);
    structure_->addWidget(structureErrorArea_);

    structureModel_ = new StructureModel(this);
    structureTable_ = new QTableView(structure_);
    structureTable_->setObjectName(QStringLiteral("structureTable"));
    structureTable_->setModel(structureModel_);
    structureTable_->setItemDelegateForColumn(StructureModel::Key, new KeyMarkDelegate(this));
    structureTable_->setSelectionMode(QAbstractItemView::NoSelection);
    structureTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection, but the keyboard can still move through the rows to scroll them.
    structureTable_->setFocusPolicy(Qt::StrongFocus);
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
    columns->setMinimumSectionSize(kKeyColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionResizeMode(StructureModel::Key, QHeaderView::Fixed);
    columns->resizeSection(StructureModel::Key, kKeyColumnWidth);
    columns->resizeSection(StructureModel::Name, 200);
    columns->resizeSection(StructureModel::Type, 180);
    columns->resizeSection(StructureModel::Nullable, 80);
    columns->setStretchLastSection(true);
    structure_->addWidget(structureTable_);
    body_->addWidget(structure_);

    WorkspaceViewModel* model = vm_.get();
    for (auto signal :
         {&WorkspaceViewModel::tableContentChanged, &WorkspaceViewModel::tableContentErrorChanged,
          &WorkspaceViewModel::isLoadingTableContentChanged,
          &WorkspaceViewModel::tableCurrentPageChanged})
        connect(model, signal, this, &TableDetailView::renderContent);
    for (auto signal :
         {&WorkspaceViewModel::tableColumnsChanged, &WorkspaceViewModel::isLoadingStructureChanged,
          &WorkspaceViewModel::structureErrorChanged})
        connect(model, signal, this, &TableDetailView::renderStructure);
    connect(model, &WorkspaceViewModel::selectedTableChanged, this, [this] {
        // The shell keeps this view while the selection moves to another table.
        if (const std::optional<DBTable>& selected = vm_->selectedTable();
            selected && !(*selected == table_))
            setTable(*selected);
    });

    renderHeader();
    renderContent();
    renderStructure();
    showTab();
}

TableDetailView::~TableDetailView() = default;

void TableDetailView::setTable(const DBTable& table) {
    table_ = table;
    renderHeader();
}

void TableDetailView::setTab(Tab tab) {
    if (tab == tab_)
        return;
    tab_ = tab;
    picker_->setCurrentIndex(static_cast<int>(allTabs().indexOf(tab_)));
    showTab();
}

void TableDetailView::openTableInConsole() {
    // The shell replaces this view once the selection is gone: nothing here may follow it.
    const std::shared_ptr<WorkspaceViewModel> vm = vm_;
    vm->setSql(openInSqlText(table_, vm->pageSize()));
    vm->setSelectedTable(std::nullopt);
}

TableDetailView::StructureArea TableDetailView::structureArea() const {
    QWidget* current = structure_->currentWidget();
    if (current == structureSpinnerArea_)
        return StructureArea::Spinner;
    if (current == structureErrorArea_)
        return StructureArea::Error;
    return StructureArea::Table;
}

void TableDetailView::renderHeader() {
    headerSymbol_->setSymbol(SchemaSidebarView::tableSymbol(table_.kind));
    titleLabel_->setText(quotedName(table_));
    titleLabel_->setToolTip(platform::plainToolTip(quotedName(table_)));
}

void TableDetailView::renderContent() {
    ResultsPaneState state;
    state.page = vm_->tableContent();
    state.error = vm_->tableContentError();
    state.isLoading = vm_->isLoadingTableContent();
    state.rowRange = WorkspaceViewModel::rowRangeText(vm_->tableContent(), vm_->tableCurrentPage());
    state.currentPage = vm_->tableCurrentPage();
    state.canPrevious = vm_->canGoToPreviousTablePage();
    state.canNext = vm_->canGoToNextTablePage();
    state.emptyText = QStringLiteral("Loading table") + QChar(0x2026);
    contentPane_->setState(state);
}

void TableDetailView::renderStructure() {
    if (vm_->isLoadingStructure()) {
        structure_->setCurrentWidget(structureSpinnerArea_);
    } else if (vm_->structureError()) {
        structureErrorLabel_->setText(*vm_->structureError());
        structure_->setCurrentWidget(structureErrorArea_);
    } else {
        structure_->setCurrentWidget(structureTable_);
    }
    structureModel_->setColumns(vm_->tableColumns());
}

void TableDetailView::showTab() {
    body_->setCurrentWidget(tab_ == Tab::structure ? static_cast<QWidget*>(structure_)
                                                   : static_cast<QWidget*>(contentPane_));
}

}  // namespace tarnwick
