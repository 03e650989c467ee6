#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

namespace tarnwick {

// A failure of the query service. `message()` is one finished sentence for the user and is
// shown as it is; what() gives the same text in UTF-8.
class RDSDataError : public std::exception {
public:
    explicit RDSDataError(QString message)
        : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

}  // namespace tarnwick
