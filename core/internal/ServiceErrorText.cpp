#include "core/internal/ServiceErrorText.h"

#include <QRegularExpression>
#include <QStringView>

#include "core/StatementText.h"

namespace tarnwick {

namespace {

qsizetype codePointCount(const QString& s) {
    qsizetype count = 0;
    for (QChar c : s) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

}  // namespace

QString serviceErrorText(const client::ClientError& error) {
    struct Row {
        const char* code;
        QString prefix;
        QString fallback;  // empty: nothing follows the fixed part
    };
    static const Row rows[] = {
        {"BadRequestException", QStringLiteral("SQL / request error: "),
         QStringLiteral("the statement was rejected by the database.")},
        {"AccessDeniedException", QStringLiteral("Access denied: "),
         QStringLiteral("the IAM identity lacks rds-data permissions.")},
        {"ForbiddenException", QStringLiteral("Forbidden: "),
         QStringLiteral("credentials are invalid or the Data API is not accessible.")},
        {"HttpEndpointNotEnabledException",
         QStringLiteral("The RDS Data API (HTTP endpoint) is not enabled on this cluster. "),
         {}},
        {"DatabaseUnavailableException",
         QStringLiteral("Database unavailable \u2014 the cluster may be paused or resuming. "),
         {}},
        {"DatabaseErrorException", QStringLiteral("Database error: "), {}},
        {"SecretsErrorException", QStringLiteral("Secrets Manager error: "),
         QStringLiteral("check the secret ARN and its permissions.")},
        {"StatementTimeoutException", QStringLiteral("Statement timed out: "), {}},
        {"NotFoundException", QStringLiteral("Not found: "),
         QStringLiteral("check the cluster ARN, secret ARN, or transaction id.")},
    };
    for (const Row& row : rows) {
        if (error.code == row.code)
            return row.prefix +
                   (error.message ? QString::fromStdString(*error.message) : row.fallback);
    }
    const QString typeName = QString::fromStdString(error.typeName);
    if (typeName.contains(QLatin1String("throttl"), Qt::CaseInsensitive)) {
        return QStringLiteral("Request throttled by AWS \u2014 reduce the rate and retry. (") +
               typeName + QLatin1Char(')');
    }
    return QString::fromStdString(error.description);
}

QString positionsInUserText(const QString& message, const QString& sql, const QString& statement) {
    static const QRegularExpression position(QStringLiteral("Position: ([0-9]{1,18})"));
    // Normalising only trims white space (one unit per character) from the start.
    qsizetype leading = 0;
    while (leading < sql.size() && isStatementWhiteSpace(sql[leading].unicode()))
        ++leading;
    Q_ASSERT(QStringView(sql).mid(leading).startsWith(statement));
    const qint64 prefix = kPagingPrefix.size();
    const qint64 userLength = codePointCount(sql);

    QString out;
    qsizetype copied = 0;
    for (auto it = position.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qint64 sent = match.captured(1).toLongLong();
        const qint64 typed = sent - prefix + leading;
        if (sent <= prefix || typed > userLength)
            continue;
        out += QStringView(message).mid(copied, match.capturedStart(1) - copied);
        out += QString::number(typed);
        copied = match.capturedEnd(1);
    }
    if (copied == 0)
        return message;
    out += QStringView(message).mid(copied);
    return out;
}

}  // namespace tarnwick
