/*
 * Builds the sidebar's queries section and keeps it in step with the view model and the store.
 * render rebuilds every row from the store's sorted saved queries whenever the selected table or
 * the saved queries change. It caches that list in shown_, so row clicks and context menus find a
 * query by subtracting kFirstSavedRow from the row. The save sheet is a window-modal dialog
 * created on demand. sheet_ and its field and button pointers are set only while it is open, while
 * the typed name lives on in newQueryName_ between openings.
 */
#include "ui/QueriesListView.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "core/AppStore.h"
#include "core/Uuid.h"
#include "core/WorkspaceViewModel.h"
#include "ui/SidebarListView.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/ProminentButton.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kHeaderHorizontalPadding = 12;
constexpr int kHeaderVerticalPadding = 8;
constexpr int kSheetPadding = 20;
constexpr int kSheetSpacing = 12;

bool isBlank(QChar c) {
    // Only tabs and Unicode space separators count as blank; line feeds and other controls do not.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}  // namespace

// An empty name is blank because no character is checked. " \t" is blank; "a " and "\n" are not.
bool QueriesListView::isBlankName(const QString& name) {
    for (QChar c : name) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

QueriesListView::QueriesListView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                                 QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), store_(store) {
    // The view model is required, but the store may be null: then no saved queries are listed and
    // Delete does nothing.
    Q_ASSERT(vm_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderHorizontalPadding, kHeaderVerticalPadding,
                               kHeaderHorizontalPadding, kHeaderVerticalPadding);
    const QFont headline = platform::styleFont(platform::TextStyle::Headline);
    auto* titleSymbol = new platform::SymbolView(
        QStringLiteral("doc.text.magnifyingglass"), QFontMetrics(headline).height(),
        platform::color(platform::SystemColor::Label, palette()), this);
    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(titleSymbol, 0, Qt::AlignVCenter);
    auto* title = new QLabel(QStringLiteral("Queries"), this);
    title->setFont(headline);
    label->addWidget(title, 0, Qt::AlignVCenter);
    header->addLayout(label);
    header->addStretch(1);
    plusButton_ = new QToolButton(this);
    plusButton_->setObjectName(QStringLiteral("saveQueryButton"));
    plusButton_->setAutoRaise(true);
    plusButton_->setIcon(platform::symbolIcon(QStringLiteral("plus")));
    plusButton_->setToolTip(QStringLiteral("Save the current SQL as a query"));
    // Pressing + while the sheet is open does nothing, because setShowingSaveSheet returns early.
    connect(plusButton_, &QToolButton::clicked, this, [this] { setShowingSaveSheet(true); });
    header->addWidget(plusButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The list.
    list_ = new SidebarListView(this);
    list_->setObjectName(QStringLiteral("queriesList"));
    connect(list_, &SidebarListView::rowClicked, this, &QueriesListView::rowClicked);
    connect(list_, &SidebarListView::rowContextMenuRequested, this,
            &QueriesListView::showContextMenu);
    column->addWidget(list_, 1);

    // The accent of "SQL Query" depends on the selected table, so the rows are rebuilt when it
    // changes.
    connect(vm_.get(), &WorkspaceViewModel::selectedTableChanged, this, &QueriesListView::render);
    if (store_)
        connect(store_, &AppStore::savedQueriesChanged, this, &QueriesListView::render);
    render();
}

QueriesListView::~QueriesListView() {
    // The sheet is a child of the window rather than of this view, so without this it would stay
    // open after the view is destroyed; the QPointer is null if the sheet is already gone.
    if (sheet_)
        delete sheet_.data();
}

void QueriesListView::render() {
    // shown_ is kept in the order given, because rowClicked and showContextMenu index into it.
    shown_ = store_ ? store_->sortedSavedQueries(vm_->config().id) : QList<SavedQuery>();

    QList<SidebarRow> rows;
    SidebarRow console;
    console.id = QStringLiteral("sql-query");
    console.symbol = QStringLiteral("terminal");
    console.title = QStringLiteral("SQL Query");
    console.accent = !vm_->selectedTable().has_value();
    rows.append(console);
    // The rows are 0 "SQL Query", 1 "Saved", and then the queries from row 2, so shown_[i] is row
    // i + 2; with no queries only row 0 exists.
    if (!shown_.isEmpty()) {
        SidebarRow section;
        section.kind = SidebarRow::Kind::SectionHeader;
        section.id = QStringLiteral("saved");
        section.title = QStringLiteral("Saved");
        section.clickable = false;
        rows.append(section);
        // std::as_const keeps the range loop from detaching the shared list.
        for (const SavedQuery& query : std::as_const(shown_)) {
            SidebarRow row;
            row.id = uuidText(query.id);
            row.title = query.name;
            row.subtitle = platform::sqlPreviewLine(query.sql);
            rows.append(row);
        }
    }
    list_->setRows(std::move(rows));
}

void QueriesListView::rowClicked(int row) {
    if (row == kSqlQueryRow) {
        vm_->setSelectedTable(std::nullopt);
        return;
    }
    // Row 3 gives index 1, which is shown_[1]; the "Saved" header, row 1, gives -1 and is ignored.
    const int index = row - kFirstSavedRow;
    if (index >= 0 && index < shown_.size())
        loadSavedQuery(shown_.at(index));
}

void QueriesListView::loadSavedQuery(const SavedQuery& query) {
    vm_->setSql(query.sql);
    // The text is set first and the console is shown after.
    vm_->setSelectedTable(std::nullopt);
}

QMenu* QueriesListView::makeContextMenu(const SavedQuery& query) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("savedQueryMenu"));
    // The menu deletes itself once closed, so the caller only pops it up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The query is captured by value, so the actions still work on it after render has replaced
    // shown_.
    menu->addAction(QStringLiteral("Load"), this, [this, query] { loadSavedQuery(query); });
    QAction* remove = menu->addAction(QStringLiteral("Delete"), this, [this, query] {
        if (store_)
            store_->deleteSavedQuery(query);
    });
    remove->setIcon(platform::tintedSymbolIcon(
        QStringLiteral("trash"), platform::color(platform::SystemColor::Red, palette())));
    return menu;
}

void QueriesListView::showContextMenu(int row, const QPoint& globalPos) {
    const int index = row - kFirstSavedRow;
    // "SQL Query" and the "Saved" header have no context menu.
    if (index < 0 || index >= shown_.size())
        return;
    makeContextMenu(shown_.at(index))->popup(globalPos);
}

// ---- The save sheet

bool QueriesListView::showingSaveSheet() const {
    return sheet_ != nullptr;
}

QDialog* QueriesListView::saveSheet() const {
    return sheet_.data();
}

void QueriesListView::setShowingSaveSheet(bool showing) {
    // Opening an open sheet or closing a closed one does nothing.
    if (showing == showingSaveSheet())
        return;
    if (!showing) {
        // Rejecting emits finished, and the finished handler clears the pointers; WA_DeleteOnClose
        // then deletes the sheet.
        sheet_->reject();
        return;
    }

    auto* sheet = new QDialog(window(), Qt::Sheet | Qt::Dialog);
    sheet->setObjectName(QStringLiteral("saveQuerySheet"));
    sheet->setWindowTitle(QStringLiteral("Save Query"));
    // Window-modal: only the window under the sheet is blocked.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    column->setSpacing(kSheetSpacing);
    // The sheet takes its layout's size and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(QStringLiteral("Save Query"), sheet);
    title->setFont(platform::styleFont(platform::TextStyle::Headline));
    column->addWidget(title, 0, Qt::AlignLeft);

    nameField_ = new QLineEdit(sheet);
    nameField_->setObjectName(QStringLiteral("queryNameField"));
    nameField_->setPlaceholderText(QStringLiteral("Query name"));
    nameField_->setFixedWidth(kNameFieldWidth);
    // The field shows the name typed before, because closing keeps newQueryName_.
    nameField_->setText(newQueryName_);
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        newQueryName_ = text;
        updateSaveEnabled();
    });
    column->addWidget(nameField_, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancelButton_->setObjectName(QStringLiteral("saveSheetCancelButton"));
    saveButton_ = new platform::ProminentButton(QStringLiteral("Save"), sheet);
    saveButton_->setObjectName(QStringLiteral("saveSheetSaveButton"));
    // Return in the name field does nothing: neither button is a default button.
    for (QPushButton* button : {cancelButton_, saveButton_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(cancelButton_, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(saveButton_, &QPushButton::clicked, this, &QueriesListView::saveCurrentQueryAction);
    column->addLayout(buttons);

    // However the sheet goes (Cancel, Save, Escape, the window manager) the name stays as it is
    // now; only Save has cleared it before.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // The check stops a late finished signal from an older sheet from clearing the pointers of
        // a newer one.
        if (sheet_ == sheet) {
            sheet_ = nullptr;
            nameField_ = nullptr;
            cancelButton_ = nullptr;
            saveButton_ = nullptr;
        }
    });

    sheet_ = sheet;
    // The Save button's state is set for the restored name before the sheet appears.
    updateSaveEnabled();
    // open() shows the sheet without blocking, unlike exec().
    sheet->open();
    nameField_->setFocus();
}

void QueriesListView::updateSaveEnabled() {
    if (saveButton_)
        saveButton_->setEnabled(!isBlankName(newQueryName_));
}

void QueriesListView::saveCurrentQueryAction() {
    // The same blank check that disables Save guards this entry point, since it can also be called
    // directly.
    if (isBlankName(newQueryName_))
        return;
    vm_->saveCurrentQuery(newQueryName_);
    // The name is cleared before closing, so the next sheet opens empty; this is the only path
    // that clears it.
    newQueryName_.clear();
    setShowingSaveSheet(false);
}

}  // namespace tarnwick
