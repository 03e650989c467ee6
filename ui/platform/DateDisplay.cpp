#include "ui/platform/DateDisplay.h"

#include <QList>
#include <functional>

namespace tarnwick::platform {

namespace {

// One token of a Qt date/time format: a field ("MMMM", "d", "t") or literal text.
struct Token {
    bool field = false;
    QChar letter;
    int count = 0;
    QString text;  // as written in the format, quotes included
};

bool isFieldLetter(QChar c) {
    switch (c.unicode()) {
        case 'd':
        case 'M':
        case 'y':
        case 'h':
        case 'H':
        case 'm':
        case 's':
        case 'z':
        case 'a':
        case 'A':
        case 'p':
        case 'P':
        case 't':
            return true;
        default:
            return false;
    }
}

QList<Token> split(const QString& format) {
    QList<Token> tokens;
    auto literal = [&](const QString& text) {
        if (!tokens.isEmpty() && !tokens.last().field)
            tokens.last().text += text;
        else
            tokens.append(Token{false, QChar(), 0, text});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // A quoted literal runs to the next single quote; '' inside it is one quote.
            qsizetype end = i + 1;
            while (end < format.size()) {
                if (format.at(end) == u'\'') {
                    if (end + 1 < format.size() && format.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            literal(format.mid(i, end - i + 1));
            i = end + 1;
        } else if (isFieldLetter(c)) {
            qsizetype end = i;
            while (end < format.size() && format.at(end) == c)
                ++end;
            tokens.append(Token{true, c, static_cast<int>(end - i), format.mid(i, end - i)});
            i = end;
        } else {
            literal(QString(c));
            ++i;
        }
    }
    return tokens;
}

// Literal text made only of blanks and punctuation: a separator that may go with a dropped field.
bool isSeparator(const Token& token) {
    if (token.field || token.text.contains(u'\''))
        return false;
    for (QChar c : token.text) {
        if (!c.isSpace() && !c.isPunct())
            return false;
    }
    return true;
}

// Drops the fields that `drop` selects together with one separator next to each.
QString without(const QString& format, const std::function<bool(const Token&)>& drop) {
    QList<Token> tokens = split(format);
    for (qsizetype i = 0; i < tokens.size();) {
        if (!tokens.at(i).field || !drop(tokens.at(i))) {
            ++i;
            continue;
        }
        tokens.removeAt(i);
        const bool atStart = i == 0;
        if (atStart && i < tokens.size() && isSeparator(tokens.at(i))) {
            tokens.removeAt(i);
        } else if (!atStart && isSeparator(tokens.at(i - 1))) {
            tokens.removeAt(i - 1);
            --i;
        }
    }
    QString result;
    for (const Token& p : tokens)
        result += p.text;
    return result.trimmed();
}

}  // namespace

QString abbreviatedDateStandardTime(const QDateTime& moment, const QLocale& locale) {
    QString dateFormat = without(locale.dateFormat(QLocale::LongFormat),
                                 [](const Token& p) { return p.letter == u'd' && p.count >= 3; });
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    const QString timeFormat = without(locale.timeFormat(QLocale::LongFormat),
                                       [](const Token& p) { return p.letter == u't'; });
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), dateFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), timeFormat);
}

}  // namespace tarnwick::platform
