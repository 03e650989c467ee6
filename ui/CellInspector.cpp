#include "ui/CellInspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/InspectorEditor.h"
#include "ui/platform/Clipboard.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kPadding = 12;
constexpr int kSpacing = 8;
constexpr int kEditorInset = 6;
constexpr qreal kEditorCorner = 6;

// Word wrapping a very long unbroken run (a hex dump, base64, minified JSON) costs time that
// grows with the square of the run's length; such values wrap at any character instead.
constexpr qsizetype kLongestWordForWordWrap = 256;

bool hasLongUnbrokenRun(const QString& text) {
    qsizetype run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWordForWordWrap)
            return true;
    }
    return false;
}

// The editor's surround: the text background under a rounded outline.
class EditorFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, kEditorCorner, kEditorCorner);
        p.fillPath(path, platform::color(platform::SystemColor::TextBackground, palette()));
        p.setPen(QPen(platform::color(platform::SystemColor::QuaternaryLabel, palette()), 1));
        p.drawPath(path);
    }
};

// A value longer than this shows in pre-broken lines (see InspectorEditor).
constexpr qsizetype kLongValueLength = 20000;

}  // namespace

CellInspector::CellInspector(QString value, QString columnName, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), columnName_(std::move(columnName)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    columnLabel_ = new QLabel(columnName_, this);
    columnLabel_->setTextFormat(Qt::PlainText);
    QFont captionBold = platform::styleFont(platform::TextStyle::Caption);
    captionBold.setBold(true);
    columnLabel_->setFont(captionBold);
    QPalette labelPalette = columnLabel_->palette();
    labelPalette.setColor(QPalette::WindowText,
                          platform::color(platform::SystemColor::SecondaryLabel, palette()));
    columnLabel_->setPalette(labelPalette);
    header->addWidget(columnLabel_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    copyButton_ = new QToolButton(this);
    copyButton_->setText(QStringLiteral("Copy"));
    copyButton_->setIcon(platform::symbolIcon(QStringLiteral("doc.on.doc")));
    copyButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copyButton_->setAutoRaise(true);
    copyButton_->setToolTip(QStringLiteral("Copy the whole value"));
    copyButton_->setFocusPolicy(Qt::TabFocus);
    connect(copyButton_, &QToolButton::clicked, this, &CellInspector::copyValue);
    header->addWidget(copyButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* frame = new EditorFrame(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(kEditorInset, kEditorInset, kEditorInset, kEditorInset);
    auto* editor = new InspectorEditor(frame);
    editor_ = editor;
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->document()->setDocumentMargin(1);
    editor_->setFont(platform::monospacedStyleFont(platform::TextStyle::Body));
    editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setWordWrapMode(value_.size() > kLongValueLength || hasLongUnbrokenRun(value_)
                                 ? QTextOption::WrapAnywhere
                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor_->setFixedSize(kEditorWidth, editorHeight(value_));
    // The frame paints the text background; the editor itself stays see-through.
    QPalette editorPalette = editor_->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(editorPalette);
    editor_->viewport()->setAutoFillBackground(false);
    if (value_.size() > kLongValueLength) {
        // The scroll bar is always there for a value this long; fixing it keeps the width of
        // the lines known before the editor is first laid out.
        editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor_->ensurePolished();
        const bool overlay = editor_->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr,
                                                         editor_->verticalScrollBar());
        const int viewportWidth =
            kEditorWidth - (overlay ? 0 : editor_->verticalScrollBar()->sizeHint().width());
        // The layout wraps when a line would overrun the viewport less the document's
        // margins; one more pixel keeps the cursor and rounding clear of that edge.
        const qreal lineWidth =
            viewportWidth - 2 * editor_->document()->documentMargin() - editor_->cursorWidth() - 1;
        editor->setLongText(value_, lineWidth);
    } else {
        editor_->setPlainText(value_);
    }
    frameLayout->addWidget(editor_);
    setFocusProxy(editor_);
    column->addWidget(frame, 0, Qt::AlignLeft);
}

QString CellInspector::text() const {
    return static_cast<const InspectorEditor*>(editor_)->contents();
}

void CellInspector::copyValue() const {
    platform::putPlainText(value_);
}

int CellInspector::editorHeight(const QString& value) {
    qint64 characters = 0;
    qint64 lineFeeds = 0;
    // Below U+0300 every code unit but a carriage return is a character of its own, so most
    // values (and most long ones) are counted without the grapheme finder.
    const bool simple = std::all_of(value.cbegin(), value.cend(),
                                    [](QChar c) { return c.unicode() < 0x0300 && c != u'\r'; });
    if (simple) {
        characters = value.size();
        lineFeeds = value.count(u'\n');
    } else {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value);
        qsizetype start = 0;
        for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
            ++characters;
            if (next - start == 1 && value.at(start) == u'\n')
                ++lineFeeds;
            start = next;
        }
    }
    const qint64 lines = 1 + lineFeeds;
    const qint64 wrap = characters < 46 ? 1 : characters / 46;
    return static_cast<int>(
        std::min<qint64>(280, std::max<qint64>(38, 12 + 17 * std::max(lines, wrap))));
}

}  // namespace tarnwick
