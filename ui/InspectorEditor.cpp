#include "ui/InspectorEditor.h"

#include <QFontMetricsF>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "ui/TextWidthMeter.h"

namespace tarnwick {

namespace {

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
    return TextWidthMeter::isSimpleChar(c) || (c >= 0x3040 && c < 0x3099) ||
           (c >= 0x309B && c < 0x3100) || (c >= 0x3400 && c < 0x4DC0) ||
           (c >= 0x4E00 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4) ||
           (c >= 0xFF01 && c < 0xFF61);
}

}  // namespace

void InspectorEditor::setLongText(const QString& value, qreal lineWidth) {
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

QString InspectorEditor::contents() const {
    if (!hasContinuations_)
        return toPlainText();
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    return joinedText(all);
}

QMimeData* InspectorEditor::createMimeDataFromSelection() const {
    if (!hasContinuations_)
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* mime = new QMimeData;
    mime->setText(joinedText(textCursor()));
    return mime;
}

QString InspectorEditor::joinedText(const QTextCursor& cursor) const {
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

}  // namespace tarnwick
