#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "core/QueryHistoryItem.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarnwick {

// The content of the console's history popover: a "Query History" header with "Clear", a
// divider, then "No history yet" or one row per earlier run (a HistoryRow each), newest first
// as given, in a scrolling list of fixed size.
class HistoryPanel : public QWidget {
public:
    static constexpr int kWidth = 440;
    static constexpr int kListWidth = 420;
    static constexpr int kListHeight = 320;

    explicit HistoryPanel(QWidget* parent);

    QPushButton* clearButton() const { return clear_; }

    // Shows `entries` in order; `choose` runs with the entry's statement when its row is pressed.
    void setEntries(const QList<QueryHistoryItem>& entries,
                    const std::function<void(const QString&)>& choose);

protected:
    // The popover gives its content the focus: it goes on to the newest entry, so the arrows
    // and Return work at once, or to "Clear" when there is nothing else.
    void focusInEvent(QFocusEvent* event) override;

private:
    QPushButton* clear_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowLayout_ = nullptr;
};

}  // namespace tarnwick
