// Helpers for tests that drive the results grid with real input on the offscreen platform.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/CopyableTableView.h"
#include "ui/ResultsTableModel.h"

namespace tarnwick::testing {

// A shown, active top-level window holding one grid whose viewport is `width` wide.
struct GridWindow {
    QWidget window;
    CopyableTableView* view = nullptr;

    explicit GridWindow(int width = 1000, int height = 400) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new CopyableTableView(&window);
        layout->addWidget(view);
        window.resize(width, height);
    }

    bool show() {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        view->setFocus();
        return QTest::qWaitForWindowActive(&window);
    }
};

inline QPoint cellCenter(CopyableTableView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column)).center();
}

// The tool tip that a hover over a cell shows, or an empty text when none shows.
inline QString hoverToolTip(CopyableTableView* view, int row, int column) {
    QToolTip::hideText();
    const QPoint pos = cellCenter(view, row, column);
    QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

inline QList<int> selectedRows(CopyableTableView* view) {
    QList<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The grid's context menu that is open now, if any.
inline QMenu* openMenu(QWidget* owner) {
    for (QMenu* m : owner->findChildren<QMenu*>()) {
        if (m->isVisible())
            return m;
    }
    return nullptr;
}

inline QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

inline void setClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

inline QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

}  // namespace tarnwick::testing
