#pragma once

#include <QPlainTextEdit>
#include <QString>

class QMimeData;
class QTextCursor;

namespace tarnwick {

// The editor of the value inspector. A long value laid out as one paragraph costs time that
// grows with its length before the first line can be drawn (about half a second for a
// megabyte). The text is monospaced and wraps at any character, so its lines can be found by
// adding up cached character advances; the editor then holds each such line as a paragraph of
// its own, marked as continuing into the next, and lays out only the paragraphs in view. The
// marks are left out wherever the text is read back (contents(), and copying a selection), so
// the user gets the value as it was. Lines with characters whose width cannot be added up keep
// the engine's wrapping.
class InspectorEditor : public QPlainTextEdit {
public:
    static constexpr int kContinues = 1;  // block user state of a soft line end

    using QPlainTextEdit::QPlainTextEdit;

    // Shows `value`, pre-breaking long lines to `lineWidth` pixels.
    void setLongText(const QString& value, qreal lineWidth);

    // The contents as the user sees them, joined where a line was only broken for display.
    QString contents() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The selected text of `cursor` with the display-only line breaks left out, and the
    // separators and spaces read back as toPlainText() reads them.
    QString joinedText(const QTextCursor& cursor) const;

    bool hasContinuations_ = false;
};

}  // namespace tarnwick
