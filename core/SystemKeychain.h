#pragma once

// The system keyring: the Secret Service over the session D-Bus, through libsecret. Every item
// carries the attributes service = kApplicationId and account = the account text; its value is
// stored as given. An item in a locked keyring is offered for unlocking first (the desktop may
// ask the user for the keyring's password) and is a failure when it stays locked, never a
// missing item.

#include <QString>
#include <optional>

#include "core/KeychainBackend.h"

namespace tarnwick {

// The one system keyring of the process. Synchronous; use it on the GUI thread.
KeychainBackend& systemKeychainBackend();

// For a keyring message that names a Secret Service object path, which a user cannot act on,
// a sentence that says what to do instead (unlock the keyring, or create a default one);
// nothing for any other message.
std::optional<QString> actionableKeyringMessage(const QString& serviceMessage);

}  // namespace tarnwick
