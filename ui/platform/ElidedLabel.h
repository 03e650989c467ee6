#pragma once

#include <QLabel>
#include <QString>

namespace tarnwick::platform {

// A one-line label for a text from the user, the database or the service: the text is plain
// (never markup), its line breaks and tabs show as spaces, and a text wider than the label ends
// in an ellipsis. text() stays the whole text as given. Give it a maximum width where a long
// name must not widen its row.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as drawn at the label's current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick::platform
