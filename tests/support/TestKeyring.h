#pragma once

// Which keyring a test's stores keep secrets in: never the developer's own.

#include <QtGlobal>

#include "MemoryKeychainBackend.h"
#include "core/KeychainBackend.h"
#include "core/SystemKeychain.h"

namespace tarnwick::testing {

// True inside scripts/test-session (a private session bus with a throwaway keyring).
inline bool inTestSession() {
    return qEnvironmentVariableIsSet("TARNWICK_IN_TEST_SESSION");
}

// The system keyring inside scripts/test-session (a throwaway one), else `memory`.
inline KeychainBackend& testKeyring(MemoryKeychainBackend& memory) {
    return inTestSession() ? systemKeychainBackend() : memory;
}

}  // namespace tarnwick::testing
