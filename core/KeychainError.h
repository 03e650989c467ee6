#pragma once

#include <QString>
#include <QtGlobal>
#include <exception>
#include <optional>
#include <string>

namespace tarnwick {

// The failure of a secret-storage call (Keychain::read, save, remove).
//
// It has one case, unexpectedStatus: the secret service reported an error other than "no such
// item", or the item is in a locked keyring. It carries the error's code and a message: the
// service's own, or, where that names only D-Bus object paths or a missing bus, a sentence that
// tells the user what to do. A missing item is never a KeychainError.
class KeychainError : public std::exception {
public:
    enum class Kind { unexpectedStatus };

    static KeychainError unexpectedStatus(qint32 status,
                                          std::optional<QString> systemMessage = std::nullopt) {
        return KeychainError(status, std::move(systemMessage));
    }

    Kind kind() const { return Kind::unexpectedStatus; }
    qint32 status() const { return status_; }
    const std::optional<QString>& systemMessage() const { return systemMessage_; }

    // The user-facing text: "Keychain error (<status>): <message>", where the message is the
    // service's own text or "Unknown error" when it gave none.
    QString errorDescription() const {
        const bool hasMessage = systemMessage_ && !systemMessage_->isEmpty();
        return QStringLiteral("Keychain error (") + QString::number(status_) +
               QStringLiteral("): ") +
               (hasMessage ? *systemMessage_ : QStringLiteral("Unknown error"));
    }

    // errorDescription() in UTF-8.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    KeychainError(qint32 status, std::optional<QString> systemMessage)
        : status_(status), systemMessage_(std::move(systemMessage)) {
        what_ = errorDescription().toStdString();
    }

    qint32 status_;
    std::optional<QString> systemMessage_;
    std::string what_;
};

}  // namespace tarnwick
