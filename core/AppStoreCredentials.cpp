// The secrets side of AppStore: the per-store cache in front of the keyring.
#include "core/AppStore.h"
#include "core/Keychain.h"
#include "core/Logging.h"
#include "core/Uuid.h"

namespace tarnwick {

namespace {

// A read that fails for any reason counts as no value.
std::optional<QString> readOrNothing(const Keychain& keychain, const QString& account) {
    try {
        // Any KeychainError becomes nothing after a warning that names the account, so callers
        // never see a read failure.
        return keychain.read(account);
    } catch (const KeychainError& error) {
        qCWarning(lcCore).noquote() << QStringLiteral("could not read the keyring item %1: %2")
                                           .arg(account, error.errorDescription());
        return std::nullopt;
    }
}

}  // namespace

AWSSecretCredentials AppStore::credentials(const ConnectionConfig& profile) {
    // A cache hit returns at once without touching the keyring.
    const auto cached = credentialCache_.constFind(profile.id);
    if (cached != credentialCache_.constEnd())
        return *cached;
    AWSSecretCredentials read;
    read.secretAccessKey =
        readOrNothing(keychain_, secretAccessKeyAccount(profile.id)).value_or(QString());
    read.sessionToken = readOrNothing(keychain_, sessionTokenAccount(profile.id));
    // Cached even when both are missing: this store does not read the profile's items again.
    credentialCache_.insert(profile.id, read);
    return read;
}

void AppStore::saveCredentials(const AWSSecretCredentials& credentials,
                               const ConnectionConfig& profile) {
    // The secret is saved first; if it throws, the token save and the cache update never run. An
    // absent token is passed on as an empty string.
    keychain_.save(credentials.secretAccessKey, secretAccessKeyAccount(profile.id));
    keychain_.save(credentials.sessionToken.value_or(QString()), sessionTokenAccount(profile.id));
    qCInfo(lcCore).noquote()
        << QStringLiteral("saved the keyring items of profile %1").arg(uuidText(profile.id));
    // The cache is updated only after both saves succeed, and it keeps the credentials exactly as
    // given, so a present empty token stays present here.
    credentialCache_.insert(profile.id, credentials);
}

std::optional<AWSSecretCredentials> AppStore::cachedCredentials(
    const ConnectionConfig& profile) const {
    // Looks only at the cache and never reads the keyring.
    const auto it = credentialCache_.constFind(profile.id);
    if (it == credentialCache_.constEnd())
        return std::nullopt;
    return *it;
}

void AppStore::setCredentialCacheEntry(const QUuid& profileID,
                                       const AWSSecretCredentials& credentials) {
    credentialCache_.insert(profileID, credentials);
}

void AppStore::removeSecrets(const QUuid& profileID) {
    // The cache entry is dropped first and unconditionally. Each keyring removal has its own try
    // block, so a failure on the secret item still lets the token item be removed.
    credentialCache_.remove(profileID);
    try {
        keychain_.remove(secretAccessKeyAccount(profileID));
    } catch (const KeychainError& error) {
        qCWarning(lcCore).noquote()
            << QStringLiteral("could not delete the keyring item %1: %2")
                   .arg(secretAccessKeyAccount(profileID), error.errorDescription());
    }
    try {
        keychain_.remove(sessionTokenAccount(profileID));
    } catch (const KeychainError& error) {
        qCWarning(lcCore).noquote()
            << QStringLiteral("could not delete the keyring item %1: %2")
                   .arg(sessionTokenAccount(profileID), error.errorDescription());
    }
}

}  // namespace tarnwick
