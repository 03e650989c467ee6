/*
 * Sets the profile list up as a single-selection, non-editable list drawn by
 * ConnectionRowDelegate. Mouse and keyboard requests become two signals: rowMenuRequested carries
 * a row and a global screen point for a context menu, and openCurrentRowRequested asks to open the
 * current row. The view only emits these; whatever is connected decides what happens.
 */
#include "ui/ConnectionListView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include "ui/ConnectionRowDelegate.h"

namespace tarnwick {

ConnectionListView::ConnectionListView(int idealRowWidth, QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("connectionList"));
    setItemDelegate(new ConnectionRowDelegate(idealRowWidth, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With CustomContextMenu, Qt emits customContextMenuRequested with a viewport position instead
    // of calling contextMenuEvent; the lambda below maps that position to global coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        Q_EMIT rowMenuRequested(indexAt(pos), viewport()->mapToGlobal(pos));
    });
}

void ConnectionListView::requestMenuAtCurrentRow() {
    const QModelIndex current = currentIndex();
    const QRect rect = visualRect(current);
    // With no current row the index is invalid, so the receiver must check it before using it.
    Q_EMIT rowMenuRequested(current, viewport()->mapToGlobal(rect.bottomLeft()));
}

// Ahead of QListView's own handling, which would otherwise take these keys first.
bool ConnectionListView::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries KeypadModifier; masking it out lets that key match NoModifier, as
        // the main Return key does.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            Q_EMIT openCurrentRowRequested();
            return true;
        }
        if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            requestMenuAtCurrentRow();
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        requestMenuAtCurrentRow();
        return true;
    }
    return QListView::event(event);
}

}  // namespace tarnwick
