/*
 * Shows one QueryResult through its own ResultsTableModel, and decides on each new result whether
 * to reset the model and re-measure the columns or only to reload the rows. Column widths are
 * worked out in two steps: computeDesiredWidths measures each column's text once per column
 * signature, and applyColumnWidths fits those widths to the visible width. resizeEvent runs that
 * second step again whenever the grid's area changes. Selection changes flow through
 * updateCopyAvailable into copyAvailableChanged, and the Copy key, the context menu and
 * double-clicks all read cells and text back from the model. paintEvent fills the stripes past the
 * last column and below the last row.
 */
#include "ui/CopyableTableView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

#include "ui/CellInspector.h"
#include "ui/ResultCellDelegate.h"
#include "ui/ResultHeaderView.h"
#include "ui/ResultsTableModel.h"
#include "ui/TextWidthMeter.h"
#include "ui/platform/Clipboard.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/Popover.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

CopyableTableView::CopyableTableView(QWidget* parent) : QTableView(parent) {
    // The model is parented to the view, so it lives exactly as long as the grid.
    model_ = new ResultsTableModel(this);
    setModel(model_);
    setItemDelegate(new ResultCellDelegate(this));

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);
    // Tab moves on to the next control, as everywhere else; the arrows move between cells.
    setTabKeyNavigation(false);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    // Lowered to 1 so that no minimum taken from the font or style can hold the fixed rows above
    // kRowHeight.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    // The header is replaced first, so every setting below goes to the ResultHeaderView and not to
    // the default header.
    setHorizontalHeader(new ResultHeaderView(this));
    QHeaderView* columns = horizontalHeader();
    columns->setFont(platform::systemFont(platform::ControlSize::Small));
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setMinimumSectionSize(kMinimumColumnWidth);
    columns->setDefaultSectionSize(kNewColumnWidth);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setTextElideMode(Qt::ElideRight);
    columns->setMinimumHeight(kHeaderHeight);

    // selectionModel() is created by setModel, so this connection has to come after it; a later
    // setModel would replace the selection model and lose the connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CopyableTableView::updateCopyAvailable);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { showInspector(index.row(), index.column()); });
}

CopyableTableView::~CopyableTableView() = default;

const QueryResult& CopyableTableView::result() const {
    return model_->result();
}

void CopyableTableView::setResult(const QueryResult& result) {
    const QString signature = ResultsTableModel::columnSignature(result);
    // lastSignature_ starts as nullopt, so the first result always takes the reset branch,
    // whatever its signature.
    if (lastSignature_ == signature) {
        model_->reloadRows(result);
    } else {
        lastSignature_ = signature;
        model_->resetResult(result);
        // Measure before applying: applyColumnWidths does nothing while desiredWidths_ does not
        // match the column count.
        computeDesiredWidths();
        applyColumnWidths();
    }
    // Checked again after either branch, because the rows the selection pointed at have just been
    // replaced.
    updateCopyAvailable();
}

// Example: a header 60.3 wide and a widest cell 120.2 wide give ceil(120.2) + 16 = 137. A column
// with a cell reaching 4000 gives 4016.
void CopyableTableView::computeDesiredWidths() {
    const QueryResult& r = model_->result();
    TextWidthMeter headerMeter(horizontalHeader()->font());
    TextWidthMeter cellMeter(font());
    QList<int> widths;
    widths.reserve(model_->columnCount());
    for (int i = 0; i < model_->columnCount(); ++i) {
        qreal w = headerMeter.width(r.columns.at(i).name);
        for (const QueryRow& row : r.rows) {
            // A row can hold fewer cells than there are columns; its missing cells add nothing to
            // the width.
            if (i >= row.cells.size())
                continue;
            const QString text = row.cells.at(i).displayText();
            // The grid lays out at most a bounded prefix of a value; a longer value is wider
            // than the scan limit for all practical text, so it ends the scan unmeasured.
            if (text.size() > ResultsTableModel::kDisplayPrefixLength)
                w = std::max(w, kWidthScanLimit);
            else
                w = std::max(w, cellMeter.width(text));
            // The width can only grow, so once it reaches the cap no later row can change the
            // result.
            if (w >= kWidthScanLimit)
                break;
        }
        // ceil keeps fractional text widths from being clipped by a pixel; the padding leaves room
        // around the text.
        widths.append(static_cast<int>(std::ceil(std::min(w, kWidthScanLimit))) + kWidthPadding);
    }
    desiredWidths_ = widths;
}

QSize CopyableTableView::visibleArea() const {
    // Scroll bars are left out: where the platform draws them over the content they take no
    // room, and here they must not make the columns jump as they come and go.
    return contentsRect().size();
}

qreal CopyableTableView::visibleWidth() const {
    return laidOut_ ? visibleArea().width() : 0;
}

void CopyableTableView::applyColumnWidths() {
    const int n = model_->columnCount();
    // A column count that differs from the measured list means the widths are stale, so nothing is
    // applied.
    if (n < 1 || n != desiredWidths_.size())
        return;
    const qreal v = visibleWidth();
    // Example: a visible width of 1000 gives a cap of max(500, 160) = 500, so 137 stays 137 and
    // 4016 becomes 500. A width of 200 gives max(100, 160) = 160. Before layout the cap is 600.
    const qreal cap = v > 0 ? std::max(kMaxColumnFraction * v, kMinimumCap) : kCapBeforeLayout;
    for (int i = 0; i < n; ++i) {
        const int width = static_cast<int>(std::floor(std::min(cap, qreal(desiredWidths_.at(i)))));
        setColumnWidth(i, std::max(width, kMinimumColumnWidth));
    }
}

void CopyableTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Only a change of the grid's own area sets the columns back: a scroll bar that appears or
    // vanishes changes the viewport but not the area, so dragged widths stay.
    const QSize area = visibleArea();
    // The first resize always applies, because laidOut_ is still false; after that only a changed
    // area does.
    if (laidOut_ && area == appliedArea_)
        return;
    laidOut_ = true;
    appliedArea_ = area;
    applyColumnWidths();
}

void CopyableTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The row stripes (and a selected row's highlight) run on past the last column to the
    // viewport's edge, and the stripes go on below the last row, so the grid fills its area.
    const int columns = model_->columnCount();
    // Where the last column and the last row end, in viewport coordinates; both are 0 for an empty
    // model.
    const int contentRight =
        columns > 0 ? columnViewportPosition(columns - 1) + columnWidth(columns - 1) : 0;
    const int rows = model_->rowCount();
    const int contentBottom = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    const QRect area = viewport()->rect();
    // right() + 1 is the viewport's width, so nothing is drawn when the content already reaches
    // both edges.
    if (contentRight >= area.right() + 1 && contentBottom >= area.bottom() + 1)
        return;

    QPainter painter(viewport());
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor base = palette().color(group, QPalette::Base);
    const QColor alternate = palette().color(group, QPalette::AlternateBase);
    const QColor highlight = palette().color(group, QPalette::Highlight);
    // rowAt gives -1 for an empty table or a point below the rows; the first row is then taken as
    // 0.
    const int firstRow = std::max(0, rowAt(0));
    if (contentRight <= area.right() && rows > 0) {
        // When the bottom edge lies below the last row, the bands stop at the last row.
        const int lastRow = rowAt(area.bottom()) < 0 ? rows - 1 : rowAt(area.bottom());
        for (int r = firstRow; r <= lastRow; ++r) {
            const QRect band(contentRight, rowViewportPosition(r), area.right() + 1 - contentRight,
                             rowHeight(r));
            const bool selected = selectionModel()->isRowSelected(r, QModelIndex());
            // Odd rows take AlternateBase, which matches the stripes the view draws itself with
            // alternating row colours on.
            painter.fillRect(band, selected ? highlight : (r % 2 ? alternate : base));
        }
    }
    // Below the last row: the same stripes, one row height each, across the whole width.
    int y = contentBottom;
    // r starts at the row count, so the stripes below the rows keep the same odd/even pattern as
    // the rows above them.
    for (int r = rows; y <= area.bottom(); ++r, y += kRowHeight)
        painter.fillRect(QRect(0, y, area.width(), kRowHeight), r % 2 ? alternate : base);
}

QString CopyableTableView::toolTipHtml(const QString& text, const QFont& font) {
    // Each paragraph is wrapped here, at word boundaries or, for a long unbroken run, anywhere,
    // so no line is wider than kToolTipWidth; the lines are then given as plain text (escaped,
    // spaces kept) so that a value that looks like markup shows as it is.
    QString html = QStringLiteral("<p style=\"white-space:pre\">");
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Kept across paragraphs, so every line after the very first, including the first line of a
    // later paragraph, is preceded by a line break.
    bool firstLine = true;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what lays out this line; textStart and textLength are read only
            // after it.
            line.setLineWidth(kToolTipWidth);
            if (!firstLine)
                html += QStringLiteral("<br/>");
            firstLine = false;
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            // Trims only where the line ends before its paragraph does, so trailing spaces that
            // belong to the value itself stay.
            while (piece.endsWith(u' ') && line.textStart() + line.textLength() < paragraph.size())
                piece.chop(1);  // the space at a wrap point
            html += piece.toHtmlEscaped();
        }
        layout.endLayout();
    }
    html += QStringLiteral("</p>");
    return html;
}

bool CopyableTableView::canCopy() const {
    // selectedRows lists only rows whose every column is selected, so a partial selection does not
    // count as copyable.
    return selectionModel()->hasSelection() && !selectionModel()->selectedRows().isEmpty();
}

void CopyableTableView::updateCopyAvailable() {
    const bool available = canCopy();
    // The signal fires only on a real change, not on every selection change.
    if (available == copyAvailable_)
        return;
    copyAvailable_ = available;
    Q_EMIT copyAvailableChanged(available);
}

void CopyableTableView::copySelection() {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    platform::putPlainText(model_->rowsText(rows));
}

void CopyableTableView::copyCell(int row, int column) {
    // The model looks up a cell by the column's number as a string; a missing value copies an
    // empty text.
    const std::optional<CellValue> value = model_->cellValue(row, QString::number(column));
    platform::putPlainText(value ? value->displayText() : QString());
}

void CopyableTableView::copyColumn(int column) {
    // columnAt gives -1 outside the columns; such a column copies nothing.
    if (column < 0)
        return;
    platform::putPlainText(model_->columnText(column));
}

void CopyableTableView::copyRow(int row) {
    platform::putPlainText(model_->rowText(row));
}

bool CopyableTableView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // Accepting the override makes the key arrive at keyPressEvent instead of triggering a
        // window-wide Copy shortcut.
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void CopyableTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (canCopy())
            copySelection();
        // Accepted even without a selection, so the key does not travel on to a parent widget.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags CopyableTableView::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const {
    // A right-click outside the cells leaves the selection as it is (the item view would clear
    // it).
    if (event && !index.isValid()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                // Only the right button is held back; a left click outside the cells still goes to
                // the item view's own handling.
                if (static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton)
                    return QItemSelectionModel::NoUpdate;
                break;
            default:
                break;
        }
    }
    return QTableView::selectionCommand(index, event);
}

QMenu* CopyableTableView::buildContextMenu(const QPoint& viewportPos) {
    const int row = rowAt(viewportPos.y());
    const int column = columnAt(viewportPos.x());
    if (row < 0 || column < 0)
        return nullptr;

    // A row that is already selected keeps the whole multi-row selection. Otherwise the current
    // index moves without touching the selection, and then only the clicked row is selected.
    if (!selectionModel()->isRowSelected(row, QModelIndex())) {
        const QModelIndex index = model_->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selectionModel()->select(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    const QueryResult& r = model_->result();
    // The result can hold fewer column names than the grid has columns; the menu then shows an
    // empty name.
    const QString name = column < r.columns.size() ? r.columns.at(column).name : QString();

    auto* menu = new QMenu(this);
    // popup() does not block, so the menu frees itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("View Full Value\u2026"), this,
                    [this, row, column] { showInspector(row, column); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy"), this, [this, row, column] { copyCell(row, column); });
    menu->addAction(platform::actionText(QStringLiteral("Copy Column \u201C") + name +
                                         QStringLiteral("\u201D")),
                    this, [this, column] { copyColumn(column); });
    menu->addAction(QStringLiteral("Copy Row"), this, [this, row] { copyRow(row); });
    return menu;
}

void CopyableTableView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint pos = event->pos();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // From the keyboard: the menu of the current cell.
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return;
        // The centre of the current cell, in viewport coordinates, which is what buildContextMenu
        // expects.
        pos = visualRect(current).center();
    }
    QMenu* menu = buildContextMenu(pos);
    if (!menu)
        return;
    menu->popup(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                            : viewport()->mapToGlobal(pos));
}

void CopyableTableView::showInspector(int row, int column) {
    const QueryResult& r = model_->result();
    if (row < 0 || column < 0 || column >= r.columns.size())
        return;
    const std::optional<CellValue> value = model_->cellValue(row, QString::number(column));
    auto* inspector =
        new CellInspector(value ? value->displayText() : QString(), r.columns.at(column).name);

    // The earlier popover closes by itself when this one takes the screen.
    auto* popover = new platform::Popover(this);
    popover->setContentWidget(inspector);
    // popover_ is a QPointer, so it becomes null once the popover is destroyed, and inspector()
    // then gives nullptr.
    popover_ = popover;

    QRect cell = visualRect(model_->index(row, column));
    // visualRect is invalid for an index the model does not have; the popover is then anchored to
    // a row-high band at the top of the column.
    if (!cell.isValid())
        cell = QRect(columnViewportPosition(column), 0, columnWidth(column), kRowHeight);
    popover->showAnchored(viewport(), cell, Qt::BottomEdge);
}

CellInspector* CopyableTableView::inspector() const {
    // qobject_cast gives nullptr if the popover's content is not a CellInspector.
    return popover_ ? qobject_cast<CellInspector*>(popover_->contentWidget()) : nullptr;
}

}  // namespace tarnwick
