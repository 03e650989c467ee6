#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace tarnwick::platform {

// A plain-text label that wraps its text at word boundaries to at most `maximumLines` lines;
// text that does not fit ends the last line with an ellipsis. The text is never interpreted
// as markup. Its colour is the palette's window-text colour.
class LineLimitedLabel : public QWidget {
    Q_OBJECT
public:
    explicit LineLimitedLabel(int maximumLines, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    int maximumLines() const { return maximumLines_; }

    // The lines as drawn at `width` (the current width when it is negative).
    QStringList displayedLines(int width = -1) const;
    // True when the text does not fit into the lines at `width` (the current width when
    // it is negative).
    bool isTruncated(int width = -1) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        QStringList lines;
        bool truncated = false;
    };
    Layout layoutFor(int width) const;

    QString text_;
    int maximumLines_;
};

}  // namespace tarnwick::platform
