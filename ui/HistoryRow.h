#pragma once

#include <QAbstractButton>
#include <QString>

#include "core/Instant.h"

class QLabel;

namespace tarnwick {

namespace platform {
class LineLimitedLabel;
}  // namespace platform
struct QueryHistoryItem;

// One entry of the console's query history: the whole row is a plain button (only its content
// is drawn, with a soft highlight under the pointer or the keyboard): the run's outcome symbol,
// the statement on at most two lines and when it ran. Return, Enter and Space choose it; the up
// and down arrows move to the row above or below.
class HistoryRow : public QAbstractButton {
public:
    HistoryRow(const QueryHistoryItem& item, QWidget* parent);

    // When a history entry ran, in the user's locale and time zone.
    static QString dateText(Instant ranAt);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Gives the focus to the shown row `step` places below (or above, when negative) this one.
    void focusSibling(int step);

    platform::LineLimitedLabel* sql_ = nullptr;
    QLabel* date_ = nullptr;
};

}  // namespace tarnwick
