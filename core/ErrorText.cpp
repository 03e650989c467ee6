/*
 * Turns a failure into the text the user sees, preferring the service's or keyring's own message
 * over what().
 */
#include "core/ErrorText.h"

#include "core/KeychainError.h"
#include "core/RDSDataError.h"

namespace tarnwick {

QString userErrorText(const std::exception& error) {
    if (const auto* data = dynamic_cast<const RDSDataError*>(&error))
        return data->message();
    if (const auto* keychain = dynamic_cast<const KeychainError*>(&error))
        return keychain->errorDescription();
    // what() is read as UTF-8.
    return QString::fromUtf8(error.what());
}

QString userErrorText(const std::exception_ptr& error) {
    // Rethrowing recovers the exception's dynamic type so the typed overload can inspect it.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userErrorText(e);
    } catch (...) {
        return QStringLiteral("The operation couldn't be completed.");
    }
}

}  // namespace tarnwick
