#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tarnwick::platform {

// Texts that come from the user, the database or the service (profile, table and query names,
// SQL, error texts) must show exactly as they are. Qt reads some widget texts as more than
// text: a label guesses rich text from a leading tag, a tool tip is rendered as rich text when
// it looks like markup, and an action text marks its mnemonic with "&" and its shortcut column
// with a tab. These helpers take such a text and give back what shows it literally.

// A label that never reads its text as markup.
QLabel* plainLabel(const QString& text, QWidget* parent);

// The text for a menu item or action: every "&" doubled, so no letter becomes a mnemonic, and
// line breaks and tabs shown as spaces (a menu item has one line, and a tab would split the
// text into a shortcut column).
QString actionText(const QString& text);

// The tool tip that shows `text` literally, line breaks kept: markup characters are escaped
// inside a rich-text paragraph. An empty text gives an empty tool tip (none is shown).
QString plainToolTip(const QString& text);

// A character that breaks a line or tabs: line feed, carriage return, tab, vertical tab, form
// feed, next line and the Unicode line and paragraph separators. Inline: text measuring asks it
// of every character.
inline bool isLineBreakOrTab(QChar c) {
    switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\t':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

// `text` on one line: each line break or tab (isLineBreakOrTab) becomes one space.
QString singleLine(const QString& text);

// The preview of a statement in a list (a history entry, a saved query's second line): each line
// feed becomes one space and every other character stays as it is. Narrower than singleLine on
// purpose: carriage returns, tabs and the Unicode line and paragraph separators are kept.
QString sqlPreviewLine(const QString& sql);

}  // namespace tarnwick::platform
