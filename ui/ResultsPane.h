#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "core/QueryPage.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tarnwick {

namespace platform {
class EmptyStateView;
class Spinner;
}  // namespace platform
class ResultsTableView;

// What the parent hands the results pane each time its state changes. The page's own number,
// size and flags are not used: the page bar shows currentPage + 1, and the buttons follow
// canPrevious and canNext.
struct ResultsPaneState {
    std::optional<QueryPage> page;
    std::optional<QString> error;
    bool isLoading = false;
    std::optional<QString> rowRange;
    qint64 currentPage = 0;  // counted from 0
    bool canPrevious = false;
    bool canNext = false;
    QString emptyText;
};

// One page of a result with its status, drawn entirely from a ResultsPaneState:
//  - an error banner on top whenever there is an error (red, selectable text);
//  - under it, the first that applies: the page (results grid, divider, page bar), the large
//    spinner while loading, blank space under an error, or the empty state with emptyText.
// "Previous" and "Next" only emit previousRequested() / nextRequested(); the parent fetches the
// page and sets the new state.
class ResultsPane : public QWidget {
    Q_OBJECT
public:
    enum class MainArea { Grid, LargeSpinner, Blank, EmptyState };

    explicit ResultsPane(QWidget* parent = nullptr);

    void setState(const ResultsPaneState& state);
    const ResultsPaneState& state() const { return state_; }

    void setPage(std::optional<QueryPage> page);
    void setError(std::optional<QString> error);
    void setLoading(bool loading);
    void setRowRange(std::optional<QString> rowRange);
    void setCurrentPage(qint64 currentPage);
    void setCanPrevious(bool canPrevious);
    void setCanNext(bool canNext);
    void setEmptyText(const QString& emptyText);

    MainArea mainArea() const;

    // Parts, for the screens that embed the pane and for tests.
    QWidget* errorBanner() const { return errorBanner_; }
    QLabel* errorLabel() const { return errorLabel_; }
    ResultsTableView* resultsTable() const { return table_; }
    QWidget* pageBar() const { return pageBar_; }
    QPushButton* previousButton() const { return previousButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    QLabel* pageLabel() const { return pageLabel_; }
    platform::Spinner* smallSpinner() const { return smallSpinner_; }
    QLabel* rowRangeLabel() const { return rowRangeLabel_; }
    platform::Spinner* largeSpinner() const { return largeSpinner_; }
    platform::EmptyStateView* emptyState() const { return emptyState_; }

Q_SIGNALS:
    void previousRequested();
    void nextRequested();

private:
    // The parts, built once by the constructor.
    void buildErrorBanner();
    void buildGridBlock();
    void buildPageBar();

    void render();

    ResultsPaneState state_;

    QWidget* errorBanner_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QStackedWidget* mainArea_ = nullptr;
    QWidget* gridBlock_ = nullptr;
    ResultsTableView* table_ = nullptr;
    QWidget* pageBar_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    platform::Spinner* smallSpinner_ = nullptr;
    QLabel* rowRangeLabel_ = nullptr;
    QWidget* loadingArea_ = nullptr;
    platform::Spinner* largeSpinner_ = nullptr;
    QWidget* blankArea_ = nullptr;
    platform::EmptyStateView* emptyState_ = nullptr;
};

}  // namespace tarnwick
