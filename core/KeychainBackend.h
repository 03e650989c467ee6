#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarnwick {

// An item store behind Keychain: items told apart by their account text, each holding a value
// of bytes. The system keyring (systemKeychainBackend(), SystemKeychain.h) is the only one the
// application uses; tests pass an in-memory one where they must inject a failure. Every call
// throws KeychainError on a failure of the store.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // The value bytes of the item with this account; nothing when there is no such item.
    virtual std::optional<QByteArray> find(const QString& account) = 0;
    // Sets the value of the item with this account, adding the item when there is none.
    virtual void store(const QString& account, const QByteArray& value) = 0;
    // Deletes every item with this account; false when there was none.
    virtual bool remove(const QString& account) = 0;
};

}  // namespace tarnwick
