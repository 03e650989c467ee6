#pragma once

#include <QWidget>

#include "core/QueryResult.h"

namespace tarnwick {

namespace platform {
class EmptyStateView;
}
class CopyableTableView;

// Shows one QueryResult: the "No columns" placeholder for a result without columns, the
// "No rows" placeholder for one without rows, and otherwise the results grid.
//
// Going from a placeholder back to the grid makes a new grid, whose columns are measured afresh;
// while the grid stays, results with the same column names and count keep its columns.
class ResultsTableView : public QWidget {
    Q_OBJECT
public:
    enum class Content { NoColumns, NoRows, Grid };

    explicit ResultsTableView(QWidget* parent = nullptr);

    void setResult(const QueryResult& result);
    const QueryResult& result() const { return result_; }

    Content content() const { return content_; }
    // The grid, or nullptr while a placeholder is shown.
    CopyableTableView* tableView() const { return table_; }
    // The placeholder, or nullptr while the grid is shown.
    platform::EmptyStateView* placeholder() const;

private:
    void showPlaceholder(const QString& title, const QString& description);

    QueryResult result_;
    Content content_ = Content::NoColumns;
    CopyableTableView* table_ = nullptr;
    platform::EmptyStateView* placeholder_ = nullptr;
};

}  // namespace tarnwick
