#pragma once

#include <QPlainTextEdit>

namespace tarnwick {

// The SQL editor. Tab and Shift+Tab edit the text (a tab is inserted, as in any code editor);
// Ctrl+Tab and Ctrl+Shift+Tab move the focus on to the next or previous control instead, as in
// Qt's other text editors, so the keyboard can leave the editor.
class SqlEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool event(QEvent* event) override;
};

}  // namespace tarnwick
