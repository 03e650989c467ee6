#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;

namespace tarnwick {

namespace platform {
class Popover;
}  // namespace platform
class AppStore;
class HistoryPanel;
class ResultsPane;
class WorkspaceViewModel;

// The SQL console: an editor bound to the workspace's console text over a toolbar ("Query
// History", "Page size", "Execute" with Ctrl+Return) and an info line, and under a draggable
// divider the results pane of the console's page. The history popover lists the open profile's
// earlier runs; choosing one puts its text into the editor without running it.
//
// The view keeps nothing but whether the history popover is open: the text, the page size and
// the results are the workspace's, the history is the store's, and every change of either is
// shown at once.
class QueryConsoleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEditorPaneMinimumHeight = 140;
    static constexpr int kEditorPaneIdealHeight = 200;
    static constexpr int kResultsMinimumHeight = 200;
    static constexpr int kMinimumPageSize = 10;
    static constexpr int kMaximumPageSize = 1000;
    static constexpr int kPageSizeStep = 50;

    QueryConsoleView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                     QWidget* parent = nullptr);
    ~QueryConsoleView() override;

    // Whether the history popover is open; opening it builds its content from the store.
    bool showingHistory() const;
    void setShowingHistory(bool showing);

    // The run actions: each starts a task and returns at once.
    void execute();
    void previousPage();
    void nextPage();

    // Parts, for the shell and for tests.
    QSplitter* splitter() const { return splitter_; }
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* historyButton() const { return historyButton_; }
    QSpinBox* pageSizeStepper() const { return pageSize_; }
    QPushButton* executeButton() const { return executeButton_; }
    QLabel* infoLabel() const { return infoLabel_; }
    ResultsPane* resultsPane() const { return resultsPane_; }
    // The open history popover, or null.
    platform::Popover* historyPopover() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts, built once by the constructor.
    QWidget* buildEditorPane();
    QLayout* buildToolbar(QWidget* pane);
    QLayout* buildInfoLine(QWidget* pane);
    void buildResultsPane();
    void installRunShortcuts();
    void observeModel();

    void applySqlToEditor();
    void editorTextChanged();
    void renderToolbar();
    void renderResults();
    void rebuildHistory();
    QString editorText() const;

    std::shared_ptr<WorkspaceViewModel> vm_;
    QPointer<AppStore> store_;

    QSplitter* splitter_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* historyButton_ = nullptr;
    QSpinBox* pageSize_ = nullptr;
    QPushButton* executeButton_ = nullptr;
    QLabel* infoLabel_ = nullptr;
    ResultsPane* resultsPane_ = nullptr;
    QPointer<platform::Popover> popover_;
    HistoryPanel* historyContent_ = nullptr;  // owned by the popover
    bool applyingModel_ = false;
};

}  // namespace tarnwick
