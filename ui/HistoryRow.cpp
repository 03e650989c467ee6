/*
 * Shows one history entry as a button whose child widgets only display content and let the mouse
 * pass through. The constructor builds the outcome symbol, a two-line SQL preview and a date label
 * in a row layout. Size hints and height-for-width come straight from that layout, so the row's
 * height follows the wrapped text. The key, focus and paint overrides move the keyboard between
 * sibling rows, scroll the focused row into view and draw a highlight only under the pointer,
 * while pressed or while focused.
 */
#include "ui/HistoryRow.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/QueryHistoryItem.h"
#include "ui/SqlPreviewLabel.h"
#include "ui/platform/DateDisplay.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kRowSpacing = 8;
constexpr int kTextSpacing = 2;

}  // namespace

HistoryRow::HistoryRow(const QueryHistoryItem& item, QWidget* parent) : QAbstractButton(parent) {
    // Hover tracking makes entering and leaving the row repaint it, so paintEvent's underMouse
    // check takes effect.
    setAttribute(Qt::WA_Hover, true);
    // A mouse press does not move the focus onto the row; it receives focus by Tab, by the arrow
    // keys through focusSibling, or from the panel.
    setFocusPolicy(Qt::TabFocus);
    // As wide as the list; as high as the wrapped text needs at that width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(kRowSpacing);

    const QFont sqlFont = platform::monospacedStyleFont(platform::TextStyle::Caption);
    const QColor tint = platform::color(
        item.succeeded ? platform::SystemColor::Green : platform::SystemColor::Red, palette());
    auto* symbol = new platform::SymbolView(
        item.succeeded ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"),
        QFontMetrics(sqlFont).lineSpacing(), tint, this);
    symbol->setObjectName(QStringLiteral("historySymbol"));
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kTextSpacing);
    sql_ = new SqlPreviewLabel(2, this);
    sql_->setObjectName(QStringLiteral("historySql"));
    sql_->setFont(sqlFont);
    sql_->setText(platform::sqlPreviewLine(item.sql));
    texts->addWidget(sql_);
    date_ = new QLabel(dateText(item.ranAt), this);
    date_->setObjectName(QStringLiteral("historyDate"));
    date_->setFont(platform::styleFont(platform::TextStyle::Caption2));
    date_->setTextFormat(Qt::PlainText);
    platform::setForegroundColor(date_,
                                 platform::color(platform::SystemColor::SecondaryLabel, palette()));
    texts->addWidget(date_);
    row->addLayout(texts, 1);

    // This runs after every child exists, so presses and hover land on the row itself and the
    // whole row acts as the button; a child added later would not get this.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Assistive tools get the full statement, not the two-line preview.
    setAccessibleName(item.sql);
}

QString HistoryRow::dateText(Instant ranAt) {
    return platform::abbreviatedDateStandardTime(dateTimeFromInstant(ranAt));
}

QSize HistoryRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize HistoryRow::minimumSizeHint() const {
    return layout()->minimumSize();
}

int HistoryRow::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

void HistoryRow::keyPressEvent(QKeyEvent* event) {
    // Only the keypad flag may be set: keypad Enter counts, but Shift+Return or Ctrl+Down fall
    // through to the base class.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!plain)
                break;
            event->accept();
            // click() emits clicked, the same signal a mouse press emits.
            click();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!plain)
                break;
            event->accept();
            focusSibling(event->key() == Qt::Key_Down ? 1 : -1);
            return;
        default:
            break;
    }
    // Space and every other unhandled key go to QAbstractButton, which presses the button on
    // Space.
    QAbstractButton::keyPressEvent(event);
}

void HistoryRow::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // The row the keyboard reaches is scrolled into view.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            // Zero margins scroll just far enough to show the whole row.
            scroll->ensureWidgetVisible(this, 0, 0);
            break;
        }
    }
}

void HistoryRow::paintEvent(QPaintEvent*) {
    // At rest nothing is painted and only the children show.
    if (!underMouse() && !isDown() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = palette().color(QPalette::WindowText);
    // The tint is the text colour at low opacity, so it follows the palette; a pressed row is
    // twice as strong, 0.12 against 0.06.
    fill.setAlphaF(isDown() ? 0.12f : 0.06f);
    QPainterPath path;
    // The inset of 2 px at the sides and 1 px at the top and bottom keeps the highlights of
    // neighbouring rows from touching.
    path.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5, 5);
    painter.fillPath(path, fill);
}

void HistoryRow::focusSibling(int step) {
    const QList<HistoryRow*> rows =
        parentWidget()->findChildren<HistoryRow*>(QString(), Qt::FindDirectChildrenOnly);
    QList<HistoryRow*> shown;
    for (HistoryRow* row : rows) {
        if (!row->isHidden())
            shown.append(row);
    }
    // With shown rows [r0, r1, r2], Down on r2 gives 3 and Up on r0 gives -1; both are out of
    // range, so the focus stays where it is.
    const qsizetype at = shown.indexOf(this) + step;
    if (at >= 0 && at < shown.size())
        shown.at(at)->setFocus(Qt::TabFocusReason);
}

}  // namespace tarnwick
