/*
 * Builds the history popover's content and refills it each time setEntries is called. The
 * constructor lays out a header with the title and Clear, a divider, an empty-state label and a
 * fixed-size scroll area; the scroll area's inner widget rows_ holds the rows above a trailing
 * stretch. setEntries replaces the old rows with new HistoryRow buttons and wires each one to the
 * caller's callback. It then enables Clear and shows either the label or the list, depending on
 * whether entries is empty. focusInEvent relies on rows_ holding the current rows as its direct
 * children.
 */
#include "ui/HistoryPanel.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/HistoryRow.h"
#include "ui/platform/Divider.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kHeaderPadding = 10;

}  // namespace

HistoryPanel::HistoryPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("historyPanel"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    auto* title = new QLabel(QStringLiteral("Query History"), this);
    title->setFont(platform::styleFont(platform::TextStyle::Headline));
    header->addWidget(title);
    header->addStretch(1);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("historyClearButton"));
    clear_->setAutoDefault(false);
    header->addWidget(clear_);
    column->addLayout(header);
    column->addWidget(new platform::Divider(Qt::Horizontal, this));

    empty_ = new QLabel(QStringLiteral("No history yet"), this);
    empty_->setObjectName(QStringLiteral("historyEmptyLabel"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setContentsMargins(16, 12, 16, 12);
    platform::setForegroundColor(empty_,
                                 platform::color(platform::SystemColor::SecondaryLabel, palette()));
    column->addWidget(empty_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("historyList"));
    scroll_->setFixedSize(kListWidth, kListHeight);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a resizable widget the rows take the viewport's width, so their text wraps at the list
    // width instead of scrolling sideways.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // rows_ starts without a parent; setWidget below gives the scroll area ownership of it.
    rows_ = new QWidget;
    rows_->setAutoFillBackground(false);
    rowLayout_ = new QVBoxLayout(rows_);
    rowLayout_->setContentsMargins(4, 4, 4, 4);
    rowLayout_->setSpacing(0);
    // The stretch stays last because rows are inserted before it, so a few rows pack at the top of
    // the list.
    rowLayout_->addStretch(1);
    scroll_->setWidget(rows_);
    column->addWidget(scroll_, 0, Qt::AlignHCenter);
}

void HistoryPanel::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Only direct children of rows_ are looked at, which are the rows; rows being replaced were
    // already unparented by setEntries.
    const QList<QAbstractButton*> rows =
        rows_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QAbstractButton* row : rows) {
        if (!row->isHidden()) {
            row->setFocus(event->reason());
            return;
        }
    }
    // With no rows Clear is disabled as well, because setEntries ties both to an empty list, so
    // the focus then stays on the panel.
    if (clear_->isEnabled())
        clear_->setFocus(event->reason());
}

void HistoryPanel::setEntries(const QList<QueryHistoryItem>& entries,
                              const std::function<void(const QString&)>& choose) {
    // Old rows go later: one of them may be the button whose press led here.
    for (QAbstractButton* old :
         rows_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        rowLayout_->removeWidget(old);
        // Unparenting at once takes the row out of rows_'s children, so later lookups see only the
        // new rows even before the deferred deletion runs.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Each new row goes before the stretch: for entries [a, b, c] the rows land at indexes 0, 1
    // and 2 and the stretch moves to 3.
    int position = 0;
    for (const QueryHistoryItem& item : entries) {
        auto* row = new HistoryRow(item, rows_);
        row->setObjectName(QStringLiteral("historyRow"));
        // The statement and the callback are captured by value, so a row does not depend on
        // entries or on the caller's std::function outliving this call.
        const QString sql = item.sql;
        QObject::connect(row, &QAbstractButton::clicked, this, [choose, sql] { choose(sql); });
        rowLayout_->insertWidget(position++, row);
    }
    clear_->setEnabled(!entries.isEmpty());
    empty_->setVisible(entries.isEmpty());
    scroll_->setVisible(!entries.isEmpty());
    // The layout is activated and the size adjusted within this call, so the panel's size already
    // matches the swap between the empty label and the list.
    layout()->activate();
    adjustSize();
}

}  // namespace tarnwick
