#pragma once

#include <QList>
#include <QPointer>
#include <QTableView>
#include <optional>

#include "core/QueryResult.h"
#include "ui/platform/Popover.h"

class QMenu;

namespace tarnwick {

class CellInspector;
class ResultsTableModel;

// The results grid proper: a table over one QueryResult with one column per result column.
//
// Columns are rebuilt, and their preferred widths measured, only when the column signature
// (names and count) changes; a page with the same columns only reloads the rows and keeps every
// column width, also one the user dragged. Whenever the visible width changes, every column is
// set back to its preferred width, capped at max(half the visible width, 160) (600 before the
// grid has been laid out) and never below 40.
//
// Copying: the standard Copy key on the focused grid copies the selected rows (ascending, cells
// joined by tabs, rows by line feeds); it does nothing without a selection. An application-wide
// Edit › Copy command reaches the same copy through canCopy() / copySelection() on the focused
// grid, and can follow copyAvailableChanged(). The grid claims the Copy key while it has the
// focus, so a window-wide Copy shortcut does not take it away.
//
// Right-clicking a cell selects its row (alone, unless it is already selected) and opens a menu
// with "View Full Value…", "Copy", "Copy Column “name”" and "Copy Row"; double-clicking a cell
// opens the value inspector under it.
class CopyableTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kMinimumColumnWidth = 40;
    static constexpr int kNewColumnWidth = 180;
    static constexpr qreal kMaxColumnFraction = 0.5;
    static constexpr qreal kMinimumCap = 160;
    static constexpr qreal kCapBeforeLayout = 600;
    static constexpr qreal kWidthScanLimit = 4000;
    static constexpr int kWidthPadding = 16;
    static constexpr int kCellInset = 4;

    explicit CopyableTableView(QWidget* parent = nullptr);
    ~CopyableTableView() override;

    // Shows a result: a new column signature rebuilds and measures the columns, the same
    // signature only reloads the rows.
    void setResult(const QueryResult& result);
    const QueryResult& result() const;
    ResultsTableModel* resultsModel() const { return model_; }

    // The signature of the columns as last built; empty before the first result.
    QString lastSignature() const { return lastSignature_.value_or(QString()); }
    // The measured preferred width of each column, in column order.
    const QList<int>& desiredWidths() const { return desiredWidths_; }
    // The width the columns are fitted to: the grid's area as if its scroll bars took no room,
    // or 0 while the grid has not been laid out yet.
    qreal visibleWidth() const;
    // Sets every column to its preferred width fitted to the visible width.
    void applyColumnWidths();

    // Clipboard.
    bool canCopy() const;
    // Puts the selected rows on the clipboard (an empty text when none is selected).
    void copySelection();
    void copyCell(int row, int column);
    void copyColumn(int column);
    void copyRow(int row);

    // The context menu for a right-click at `viewportPos`, or nullptr outside every cell. Selects
    // the row first when it is not among the selected rows. The menu is a child of the grid.
    QMenu* buildContextMenu(const QPoint& viewportPos);

    // Opens the value inspector for a cell in a popover under it; does nothing for a negative
    // row or a column outside the result.
    void showInspector(int row, int column);
    // The inspector shown last, while its popover is open.
    CellInspector* inspector() const;
    platform::Popover* inspectorPopover() const { return popover_; }

Q_SIGNALS:
    void copyAvailableChanged(bool available);

protected:
    bool event(QEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Receives the viewport's resize events.
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

public:
    // A cell's tool tip: the text as plain text, in lines wrapped to at most kToolTipWidth.
    static constexpr int kToolTipWidth = 560;
    static QString toolTipHtml(const QString& text, const QFont& font);

private:
    QSize visibleArea() const;
    void computeDesiredWidths();
    void updateCopyAvailable();

    ResultsTableModel* model_ = nullptr;
    std::optional<QString> lastSignature_;
    QList<int> desiredWidths_;
    bool laidOut_ = false;
    QSize appliedArea_;
    bool copyAvailable_ = false;
    QPointer<platform::Popover> popover_;
};

}  // namespace tarnwick
