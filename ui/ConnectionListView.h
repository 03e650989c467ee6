#pragma once

#include <QListView>

class QPoint;

namespace tarnwick {

// The connection screen's profile list ("connectionList"): single selection of whole rows, no
// editing, no frame, no horizontal scroll bar, rows drawn by ConnectionRowDelegate on the
// pane's own background.
//
// The keyboard reaches what the mouse does: Return or Enter asks to open the current row as a
// click does, and the menu key or Shift+F10 asks for the current row's context menu (below the
// row), as a right click asks for the menu of the row under the pointer. The screen answers
// both requests; the list only reports them.
class ConnectionListView : public QListView {
    Q_OBJECT

public:
    // `idealRowWidth` is the width a row asks for: the list pane's ideal width.
    explicit ConnectionListView(int idealRowWidth, QWidget* parent = nullptr);

Q_SIGNALS:
    void openCurrentRowRequested();
    // `index` may be invalid (a right click below the last row).
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    bool event(QEvent* event) override;

private:
    void requestMenuAtCurrentRow();
};

}  // namespace tarnwick
