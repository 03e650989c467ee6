/*
 * Builds a centred column for an empty area: a symbol, an optional bold title and a wrapped
 * description. Stretches above and below keep the group vertically centred. The two factories pick
 * the kind. ContentUnavailable gets the title label and a larger symbol. Message has no title, so
 * setTitle does nothing and title() returns an empty string. Colours follow the palette, because
 * applyColors runs at construction and again on each palette change.
 */
#include "ui/platform/EmptyStateView.h"

#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick::platform {

EmptyStateView::EmptyStateView(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    const bool unavailable = kind == Kind::ContentUnavailable;
    const int largeTitle = QFontInfo(styleFont(TextStyle::LargeTitle)).pixelSize();
    // The symbol size scales from the large title's pixel size: with a 26-pixel large title it is
    // 42 for unavailable content and 30 for a message.
    const int symbolSize = unavailable ? qRound(largeTitle * 1.6) : qRound(largeTitle * 1.15);
    // Created with no symbol and an invalid colour; the factories set the symbol and applyColors
    // sets the colour.
    symbol_ = new SymbolView(QString(), symbolSize, QColor(), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    // The title and its description sit closer to each other than to the symbol.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(unavailable ? 2 : 0);
    if (unavailable) {
        title_ = new QLabel(this);
        QFont titleFont = styleFont(TextStyle::Title2);
        titleFont.setBold(true);
        title_->setFont(titleFont);
        title_->setAlignment(Qt::AlignHCenter);
        // Plain text format shows any markup characters in a title or description as typed.
        title_->setTextFormat(Qt::PlainText);
        texts->addWidget(title_);
    }
    text_ = new QLabel(this);
    text_->setFont(styleFont(TextStyle::Body));
    text_->setAlignment(Qt::AlignHCenter);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    texts->addWidget(text_);
    column->addLayout(texts);
    column->addStretch(1);
    applyColors();
}

EmptyStateView* EmptyStateView::contentUnavailable(const QString& symbol, const QString& title,
                                                   const QString& description, QWidget* parent) {
    auto* v = new EmptyStateView(Kind::ContentUnavailable, parent);
    v->setSymbol(symbol);
    v->setTitle(title);
    v->setText(description);
    return v;
}

EmptyStateView* EmptyStateView::message(const QString& symbol, const QString& text,
                                        QWidget* parent) {
    auto* v = new EmptyStateView(Kind::Message, parent);
    v->setSymbol(symbol);
    v->setText(text);
    return v;
}

QString EmptyStateView::symbol() const {
    return symbol_->symbol();
}

QString EmptyStateView::title() const {
    return title_ ? title_->text() : QString();
}

QString EmptyStateView::text() const {
    return text_->text();
}

void EmptyStateView::setSymbol(const QString& symbol) {
    symbol_->setSymbol(symbol);
}

void EmptyStateView::setTitle(const QString& title) {
    if (title_)
        title_->setText(title);
}

void EmptyStateView::setText(const QString& text) {
    text_->setText(text);
}

void EmptyStateView::changeEvent(QEvent* event) {
    // The base class handles the event first, then the parts are recoloured from the new palette.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void EmptyStateView::applyColors() {
    // The symbol and the description share the secondary label colour; the title uses the primary
    // label colour.
    const QColor secondary = color(SystemColor::SecondaryLabel, palette());
    symbol_->setColor(secondary);
    setForegroundColor(text_, secondary);
    if (title_)
        setForegroundColor(title_, color(SystemColor::Label, palette()));
}

}  // namespace tarnwick::platform
