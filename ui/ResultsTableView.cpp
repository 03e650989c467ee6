/*
 * Switches between the results grid and one shared placeholder according to each result. setResult
 * records the result and its content kind, then either shows the placeholder with a title and
 * description, or hides it and passes the result to the grid, creating the grid if there is none.
 * showPlaceholder deletes the grid, so every return to the grid builds a new one.
 */
#include "ui/ResultsTableView.h"

#include <QVBoxLayout>

#include "ui/CopyableTableView.h"
#include "ui/platform/EmptyStateView.h"

namespace tarnwick {

ResultsTableView::ResultsTableView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Starting from an empty result shows the "No columns" placeholder until the first real result
    // arrives.
    setResult(QueryResult{});
}

platform::EmptyStateView* ResultsTableView::placeholder() const {
    // The placeholder stays alive but hidden while the grid shows, so it is reported as nullptr
    // then.
    return content_ == Content::Grid ? nullptr : placeholder_;
}

void ResultsTableView::showPlaceholder(const QString& title, const QString& description) {
    delete table_;
    table_ = nullptr;
    if (!placeholder_) {
        placeholder_ = platform::EmptyStateView::contentUnavailable(QStringLiteral("tablecells"),
                                                                    title, description, this);
        layout()->addWidget(placeholder_);
    } else {
        placeholder_->setTitle(title);
        placeholder_->setText(description);
    }
    placeholder_->show();
}

void ResultsTableView::setResult(const QueryResult& result) {
    result_ = result;
    if (result.columns.isEmpty()) {
        content_ = Content::NoColumns;
        showPlaceholder(QStringLiteral("No columns"),
                        QStringLiteral("The statement returned no result set."));
        return;
    }
    if (result.rows.isEmpty()) {
        content_ = Content::NoRows;
        showPlaceholder(QStringLiteral("No rows"),
                        QStringLiteral("The query ran successfully but returned no rows."));
        return;
    }
    content_ = Content::Grid;
    if (placeholder_)
        placeholder_->hide();
    if (!table_) {
        table_ = new CopyableTableView(this);
        layout()->addWidget(table_);
    }
    table_->setResult(result);
}

}  // namespace tarnwick
