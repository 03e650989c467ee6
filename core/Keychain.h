#pragma once

// Secret storage: each secret of a profile is one item in the user's keyring (the Secret
// Service over the session D-Bus), told apart by its account text. Every item carries the
// attributes service = kApplicationId and account = "<PROFILE-UUID>.secretAccessKey" or
// "<PROFILE-UUID>.sessionToken"; its value is the secret's UTF-8 bytes.
//
// All calls are synchronous and belong on the GUI thread. Secrets never go to a file or a log.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

#include "core/KeychainError.h"

namespace tarnwick {

// The account of a profile's secret access key: the upper-case UUID + ".secretAccessKey".
QString secretAccessKeyAccount(const QUuid& profileID);
// The account of a profile's session token: the upper-case UUID + ".sessionToken".
QString sessionTokenAccount(const QUuid& profileID);

// Reads the secret stored under the account. Nothing when there is no such item, or when its
// value is not valid UTF-8 (the empty text is a value). Throws KeychainError on any other
// failure; an item in a locked keyring is such a failure, never a missing item.
std::optional<QString> keychainRead(const QString& account);

// Stores the value under the account, updating the item or adding it when there is none.
// The empty text deletes the item instead (keychainDelete). Throws KeychainError.
void keychainSave(const QString& value, const QString& account);

// Deletes the items stored under the account; a missing item is success. Throws KeychainError,
// also when an item is in a locked keyring (then nothing is deleted).
void keychainDelete(const QString& account);

// For a keyring message that names a Secret Service object path, which a user cannot act on,
// a sentence that says what to do instead (unlock the keyring, or create a default one);
// nothing for any other message.
std::optional<QString> actionableKeyringMessage(const QString& serviceMessage);

// The item store behind the three functions above. The system keyring (libsecret) is the only
// one the application uses; tests put a MemoryKeychainBackend in its place to inject failures.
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

// The system keyring through libsecret.
KeychainBackend& systemKeychainBackend();

// The backend in use: systemKeychainBackend() unless a ScopedKeychainBackend replaced it.
KeychainBackend& keychainBackend();

// Puts another backend in place for the life of this object (tests only), then restores the
// previous one. Not thread-safe: create and destroy it on the GUI thread.
class ScopedKeychainBackend {
public:
    explicit ScopedKeychainBackend(KeychainBackend& backend);
    ~ScopedKeychainBackend();
    ScopedKeychainBackend(const ScopedKeychainBackend&) = delete;
    ScopedKeychainBackend& operator=(const ScopedKeychainBackend&) = delete;

private:
    KeychainBackend* previous_;
};

// An in-memory item store used only to inject failures that the real keyring cannot be made
// to produce on demand (a locked keyring, a save that fails half way).
class MemoryKeychainBackend : public KeychainBackend {
public:
    enum class Operation { find, store, remove };

    // When set and it returns an error for an operation and account, that error is thrown
    // instead of doing the operation.
    std::function<std::optional<KeychainError>(Operation, const QString& account)> fault;

    // The items by account.
    QHash<QString, QByteArray> items;
    // How many operations were asked for (failed ones included).
    int findCount = 0;
    int storeCount = 0;
    int removeCount = 0;

    std::optional<QByteArray> find(const QString& account) override;
    void store(const QString& account, const QByteArray& value) override;
    bool remove(const QString& account) override;

private:
    void injectFault(Operation operation, const QString& account) const;
};

}  // namespace tarnwick
