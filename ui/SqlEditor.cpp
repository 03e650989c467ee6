#include "ui/SqlEditor.h"

#include <QEvent>
#include <QKeyEvent>

namespace tarnwick {

bool SqlEditor::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers().testFlag(Qt::ControlModifier);
        const bool alt = key->modifiers().testFlag(Qt::AltModifier);
        if (control && !alt && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool forward =
                key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
            // The widget's own focus move: the editor's override keeps Tab for the text.
            QWidget::focusNextPrevChild(forward);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

}  // namespace tarnwick
