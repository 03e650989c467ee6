#pragma once

#include <QList>
#include <QListView>

#include "ui/SidebarListModel.h"

namespace tarnwick {

// A list in the sidebar style: no frame, the window's background, no selection, rows drawn by
// the sidebar delegate (symbol 16 wide, 6 from a one-line title, an optional second line).
//
// The keyboard reaches it like the mouse: it takes focus, the arrow keys move a highlighted
// current row over the items (section headers are passed over), Return or Enter on a
// clickable row does what a click does, and the menu key (or Shift+F10) asks for the current
// row's context menu under that row.
class SidebarListView : public QListView {
    Q_OBJECT
public:
    explicit SidebarListView(QWidget* parent = nullptr);

    SidebarListModel* rowModel() const { return model_; }
    void setRows(QList<SidebarRow> rows) { model_->setRows(std::move(rows)); }
    const QList<SidebarRow>& rows() const { return model_->rows(); }

    // Where row `row` is drawn, in viewport coordinates.
    QRect rowRect(int row) const;
    // The row the keyboard is on, or -1.
    int currentRow() const;

Q_SIGNALS:
    // A left click on a clickable row.
    void rowClicked(int row);
    // A context-menu request on an item row, at a global position.
    void rowContextMenuRequested(int row, const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    bool isItemRow(int row) const;
    // The nearest item row from `row` on, stepping by `step` (+1 or -1); -1 when there is none.
    int itemRowFrom(int row, int step) const;
    void requestContextMenu(int row);

    SidebarListModel* model_;
};

}  // namespace tarnwick
