#include "ui/CellInspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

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

// Where QTextCursor::insertText starts a new block: a line feed, a carriage return (with the
// line feed after it, if any), the paragraph separator and the two frame marks. Returns the
// separator's length at `i`, 0 when there is none.
qsizetype separatorAt(const QString& text, qsizetype i) {
    switch (text.at(i).unicode()) {
        case u'\r':
            return i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1;
        case u'\n':
        case QChar::ParagraphSeparator:
        case 0xFDD0:
        case 0xFDD1:
            return 1;
        default:
            return 0;
    }
}

// Characters that are one user-perceived character each and whose advance in a monospaced font
// does not depend on their neighbours: printable Latin, Greek, Cyrillic and common punctuation,
// and the CJK ideographs, kana (without its combining sound marks), Hangul syllables and
// full-width forms. Everything else (controls and tabs, combining marks, surrogate pairs,
// right-to-left and shaped scripts) needs the font engine's layout.
bool isSummable(char16_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x0300 && c != 0xAD) ||
           (c >= 0x0370 && c < 0x0483) || (c >= 0x048A && c < 0x0530) ||
           (c >= 0x1E00 && c < 0x1F00) || (c >= 0x2010 && c < 0x2028) ||
           (c >= 0x2030 && c < 0x205F) || (c >= 0x3040 && c < 0x3099) ||
           (c >= 0x309B && c < 0x3100) || (c >= 0x3400 && c < 0x4DC0) ||
           (c >= 0x4E00 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4) ||
           (c >= 0xFF01 && c < 0xFF61);
}

// The editor of the inspector. A long value laid out as one paragraph costs time that grows
// with its length before the first line can be drawn (about half a second for a megabyte). The
// text is monospaced and wraps at any character, so its lines can be found by adding up cached
// character advances; the editor then holds each such line as a paragraph of its own, marked
// as continuing into the next, and lays out only the paragraphs in view. The marks are left out
// wherever the text is read back (text(), and copying a selection), so the user gets the value
// as it was. Lines with characters whose width cannot be added up keep the engine's wrapping.
class InspectorEditor : public QPlainTextEdit {
public:
    static constexpr int kContinues = 1;  // block user state of a soft line end

    using QPlainTextEdit::QPlainTextEdit;

    // Shows `value`, pre-breaking long lines to `lineWidth` pixels.
    void setLongText(const QString& value, qreal lineWidth) {
        QFontMetricsF metrics(font());
        std::vector<qreal> advances(0x10000, -1);
        auto advance = [&](char16_t c) {
            qreal& a = advances[c];
            if (a < 0)
                a = metrics.horizontalAdvance(QChar(c));
            return a;
        };

        QString shown;
        shown.reserve(value.size() + value.size() / 32);
        std::vector<int> continuing;  // block numbers, ascending
        int block = 0;
        qsizetype start = 0;
        while (start <= value.size()) {
            qsizetype end = start;
            qsizetype sep = 0;
            bool summable = true;
            for (; end < value.size(); ++end) {
                if ((sep = separatorAt(value, end)) > 0)
                    break;
                summable = summable && isSummable(value.at(end).unicode());
            }
            if (summable) {
                qreal x = 0;
                qsizetype lineStart = start;
                for (qsizetype i = start; i < end; ++i) {
                    const qreal a = advance(value.at(i).unicode());
                    if (x + a > lineWidth && i > lineStart) {
                        shown.append(QStringView(value).sliced(lineStart, i - lineStart));
                        shown.append(u'\n');
                        continuing.push_back(block++);
                        lineStart = i;
                        x = 0;
                    }
                    x += a;
                }
                shown.append(QStringView(value).sliced(lineStart, end - lineStart));
            } else {
                shown.append(QStringView(value).sliced(start, end - start));
            }
            if (end >= value.size())
                break;
            shown.append(QStringView(value).sliced(end, sep));
            ++block;
            start = end + sep;
        }

        setPlainText(shown);
        hasContinuations_ = !continuing.empty();
        auto next = continuing.begin();
        for (QTextBlock b = document()->begin(); b.isValid() && next != continuing.end();
             b = b.next()) {
            if (b.blockNumber() == *next) {
                b.setUserState(kContinues);
                ++next;
            }
        }
    }

    // The contents as the user sees them, joined where a line was only broken for display.
    QString contents() const {
        if (!hasContinuations_)
            return toPlainText();
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        return joinedText(all);
    }

protected:
    QMimeData* createMimeDataFromSelection() const override {
        if (!hasContinuations_)
            return QPlainTextEdit::createMimeDataFromSelection();
        auto* mime = new QMimeData;
        mime->setText(joinedText(textCursor()));
        return mime;
    }

private:
    // The selected text of `cursor` with the display-only line breaks left out, and the
    // separators and spaces read back as toPlainText() reads them.
    QString joinedText(const QTextCursor& cursor) const {
        const int from = cursor.selectionStart();
        const int to = cursor.selectionEnd();
        QString out;
        for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to;
             b = b.next()) {
            const int blockStart = b.position();
            const QString text = b.text();
            const int a = std::max(from - blockStart, 0);
            const int e = std::min<int>(to - blockStart, static_cast<int>(text.size()));
            if (e > a)
                out.append(QStringView(text).sliced(a, e - a));
            // The block's separator lies at blockStart + text.size(): inside the selection?
            if (blockStart + text.size() < to && b.userState() != kContinues)
                out.append(u'\n');
        }
        for (QChar& c : out) {
            if (c == QChar::Nbsp)
                c = u' ';
            else if (c == QChar::LineSeparator)
                c = u'\n';
        }
        return out;
    }

    bool hasContinuations_ = false;
};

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
