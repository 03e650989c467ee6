#pragma once

#include <QString>
#include <exception>

namespace tarnwick {

// The text the user sees for a failure: the query service's or the keyring's own sentence
// (RDSDataError::message(), KeychainError::errorDescription()), else the error's description.
QString userErrorText(const std::exception& error);

// The same for a caught exception of any type; one that is not a std::exception reads
// "The operation couldn't be completed."
QString userErrorText(const std::exception_ptr& error);

}  // namespace tarnwick
