/*
 * Reads, writes and deletes a profile's secrets through the backend, under accounts built from the
 * profile's UUID text.
 */
#include "core/Keychain.h"

#include <QStringDecoder>

#include "core/Uuid.h"

namespace tarnwick {

QString secretAccessKeyAccount(const QUuid& profileID) {
    return uuidText(profileID) + QStringLiteral(".secretAccessKey");
}

QString sessionTokenAccount(const QUuid& profileID) {
    return uuidText(profileID) + QStringLiteral(".sessionToken");
}

std::optional<QString> Keychain::read(const QString& account) const {
    const std::optional<QByteArray> bytes = backend_->find(account);
    // A value that is not valid UTF-8 is reported like a missing item, not as an error.
    if (!bytes || !bytes->isValidUtf8())
        return std::nullopt;
    // Exactly the stored text: a leading U+FEFF is part of it, not a byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(*bytes);
}

void Keychain::save(const QString& value, const QString& account) const {
    // Saving the empty text deletes the item, so an empty secret is never stored.
    if (value.isEmpty()) {
        remove(account);
        return;
    }
    backend_->store(account, value.toUtf8());
}

void Keychain::remove(const QString& account) const {
    // The backend's "nothing was there" result is ignored, which makes removing a missing item a
    // success.
    backend_->remove(account);
}

}  // namespace tarnwick
