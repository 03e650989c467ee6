/*
 * Prepares user SQL for sending: it trims white space and trailing semicolons, decides whether a
 * statement returns rows, and wraps such a statement with LIMIT and OFFSET. normalizeStatement
 * runs first, and its output feeds isPaginatable and pagedStatement. endsInLineComment lexes
 * PostgreSQL quoting and comments, so that a trailing -- comment cannot swallow the wrapper's
 * closing text.
 */
#include "core/StatementText.h"

#include <QChar>
#include <QStringView>

namespace tarnwick {

namespace {

// Trims isStatementWhiteSpace characters from both ends. Input made only of white space gives an
// empty string.
QString trimWhiteSpace(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isStatementWhiteSpace(s[begin].unicode()))
        ++begin;
    while (end > begin && isStatementWhiteSpace(s[end - 1].unicode()))
        --end;
    return s.mid(begin, end - begin);
}

// Characters that may continue an unquoted PostgreSQL identifier.
bool isIdentChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

// Like isIdentChar, but without digits and $, so $1 is never taken as the start of a dollar-quote
// tag.
bool isIdentStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

}  // namespace

bool isStatementWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Trailing semicolons are removed one at a time with a trim after each, so SELECT 1 ; ; becomes
// SELECT 1. Semicolons inside the text stay.
QString normalizeStatement(const QString& sql) {
    QString s = trimWhiteSpace(sql);
    while (s.endsWith(QLatin1Char(';'))) {
        s.chop(1);
        s = trimWhiteSpace(s);
    }
    return s;
}

// A case-insensitive prefix test, so a statement that starts with a comment or a parenthesis is
// not paged and is sent as it is.
bool isPaginatable(const QString& statement) {
    const QString lower = statement.toLower();
    for (const auto* prefix : {"select", "with", "values", "table"}) {
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// True when the text ends inside a -- comment. Strings, E strings, quoted identifiers,
// dollar-quoted bodies and nested block comments are tracked, so SELECT '--' gives false and
// SELECT 1 -- note gives true.
bool endsInLineComment(const QString& s) {
    enum class State { Code, Quoted, EscapedQuoted, Identifier, Dollar, Block, Line };
    State state = State::Code;
    int depth = 0;
    QString tag;
    const qsizetype n = s.size();
    const auto at = [&](qsizetype i) { return i < n ? s[i] : QChar(); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        switch (state) {
            case State::Code:
                if (c == u'-' && at(i + 1) == u'-') {
                    state = State::Line;
                    i += 2;
                } else if (c == u'/' && at(i + 1) == u'*') {
                    state = State::Block;
                    depth = 1;
                    i += 2;
                } else if (c == u'\'') {
                    // E'...' takes backslash escapes; "date'...'" is an identifier then a string.
                    const bool ePrefix = i >= 1 && (s[i - 1] == u'e' || s[i - 1] == u'E') &&
                                         (i < 2 || !isIdentChar(s[i - 2]));
                    state = ePrefix ? State::EscapedQuoted : State::Quoted;
                    ++i;
                } else if (c == u'"') {
                    state = State::Identifier;
                    ++i;
                } else if (c == u'$' && (i == 0 || !isIdentChar(s[i - 1]))) {
                    qsizetype j = i + 1;
                    if (j < n && isIdentStart(s[j])) {
                        while (j < n && isIdentChar(s[j]) && s[j] != u'$')
                            ++j;
                    }
                    if (j < n && s[j] == u'$') {
                        tag = s.mid(i, j - i + 1);
                        state = State::Dollar;
                        i = j + 1;
                    } else {
                        ++i;
                    }
                } else {
                    ++i;
                }
                break;
            case State::Quoted:
            case State::Identifier: {
                const QChar quote = state == State::Quoted ? QChar(u'\'') : QChar(u'"');
                if (c == quote) {
                    if (at(i + 1) == quote) {
                        i += 2;
                    } else {
                        state = State::Code;
                        ++i;
                    }
                } else {
                    ++i;
                }
                break;
            }
            case State::EscapedQuoted:
                if (c == u'\\') {
                    i += 2;
                } else if (c == u'\'') {
                    if (at(i + 1) == u'\'') {
                        i += 2;
                    } else {
                        state = State::Code;
                        ++i;
                    }
                } else {
                    ++i;
                }
                break;
            case State::Dollar:
                // Only the exact opening tag ends the body, so $a$ inside a $b$ body is plain
                // text.
                if (QStringView(s).mid(i).startsWith(tag)) {
                    state = State::Code;
                    i += tag.size();
                } else {
                    ++i;
                }
                break;
            case State::Block:
                // depth counts the open block comments, and code resumes only when it falls back
                // to zero.
                if (c == u'/' && at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (c == u'*' && at(i + 1) == u'/') {
                    if (--depth == 0)
                        state = State::Code;
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case State::Line:
                if (c == u'\n' || c == u'\r')
                    state = State::Code;
                ++i;
                break;
        }
    }
    return state == State::Line;
}

QString pagedStatement(const QString& statement, qint64 page, qint64 pageSize) {
    // Wrapping arithmetic: the callers' bounds keep both far inside 64 bits.
    const auto limit = static_cast<qint64>(static_cast<quint64>(pageSize) + 1u);
    const auto offset =
        static_cast<qint64>(static_cast<quint64>(page) * static_cast<quint64>(pageSize));
    QString text = kPagingPrefix + statement;
    // Without this newline, the closing text appended next would fall inside the trailing comment,
    // and LIMIT and OFFSET would never reach the server.
    if (endsInLineComment(statement))
        text += QLatin1Char('\n');
    // For page 2 and pageSize 50, this appends LIMIT 51 OFFSET 100. The one extra row beyond the
    // page is what lets fetch set hasMore.
    text += QStringLiteral(") AS _trnwk_page LIMIT ") + QString::number(limit) +
            QStringLiteral(" OFFSET ") + QString::number(offset);
    return text;
}

}  // namespace tarnwick
