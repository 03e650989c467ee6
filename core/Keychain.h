#pragma once

// Secret storage: each secret of a profile is one item in the user's keyring, told apart by its
// account text: "<PROFILE-UUID>.secretAccessKey" or "<PROFILE-UUID>.sessionToken"; its value is
// the secret's UTF-8 bytes.
//
// All calls are synchronous and belong on the GUI thread. Secrets never go to a file or a log.

#include <QString>
#include <QUuid>
#include <optional>

#include "core/KeychainBackend.h"
#include "core/KeychainError.h"
#include "core/SystemKeychain.h"

namespace tarnwick {

// The account of a profile's secret access key: the upper-case UUID + ".secretAccessKey".
QString secretAccessKeyAccount(const QUuid& profileID);
// The account of a profile's session token: the upper-case UUID + ".sessionToken".
QString sessionTokenAccount(const QUuid& profileID);

// The secret calls on one item store: the system keyring unless another is given (tests give
// an in-memory one to inject failures). The store must outlive the Keychain.
class Keychain {
public:
    explicit Keychain(KeychainBackend& backend = systemKeychainBackend()) : backend_(&backend) {}

    // Reads the secret stored under the account. Nothing when there is no such item, or when
    // its value is not valid UTF-8 (the empty text is a value). Throws KeychainError on any
    // other failure; an item in a locked keyring is such a failure, never a missing item.
    std::optional<QString> read(const QString& account) const;

    // Stores the value under the account, updating the item or adding it when there is none.
    // The empty text deletes the item instead (remove). Throws KeychainError.
    void save(const QString& value, const QString& account) const;

    // Deletes the items stored under the account; a missing item is success. Throws
    // KeychainError, also when an item is in a locked keyring (then nothing is deleted).
    void remove(const QString& account) const;

private:
    KeychainBackend* backend_;
};

}  // namespace tarnwick
