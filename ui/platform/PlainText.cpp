#include "ui/platform/PlainText.h"

#include <QLabel>
#include <algorithm>

namespace tarnwick::platform {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString singleLine(const QString& text) {
    // Painting calls this for every row: a text without breaks is handed back shared, uncopied.
    if (std::none_of(text.begin(), text.end(), isLineBreakOrTab))
        return text;
    QString line = text;
    for (QChar& c : line) {
        if (isLineBreakOrTab(c))
            c = u' ';
    }
    return line;
}

QString sqlPreviewLine(const QString& sql) {
    QString line = sql;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString actionText(const QString& text) {
    QString escaped = singleLine(text);
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return QString();
    // One paragraph of escaped text that keeps its spaces and line feeds but may still wrap: a
    // tool tip in this form is always taken as rich text, so the user's text is never markup.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace tarnwick::platform
