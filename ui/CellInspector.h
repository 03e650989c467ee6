#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace tarnwick {

// The value inspector: one cell's whole display text in a monospaced editor, under a header
// with the column name and a "Copy" button. The editor can be changed, but the edits are never
// kept: "Copy" copies the value as it was when the inspector opened.
class CellInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEditorWidth = 380;

    CellInspector(QString value, QString columnName, QWidget* parent = nullptr);

    const QString& value() const { return value_; }
    const QString& columnName() const { return columnName_; }
    // The editor's current contents.
    QString text() const;

    QPlainTextEdit* editor() const { return editor_; }
    QToolButton* copyButton() const { return copyButton_; }
    QLabel* columnLabel() const { return columnLabel_; }

    // Puts the value (not the edited text) on the clipboard.
    void copyValue() const;

    // The editor's height for a value: min(280, max(38, 12 + 17 × max(lines, wrap))), where
    // lines is 1 + the number of line-feed characters and wrap the number of user-perceived
    // characters divided by 46 (1 below 46). A CR LF pair is one character, not a line feed.
    static int editorHeight(const QString& value);

private:
    QString value_;
    QString columnName_;
    QLabel* columnLabel_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
};

}  // namespace tarnwick
