#pragma once

// An in-memory item store for the keyring, passed to the Keychain or AppStore under test where
// a test must inject failures that the real keyring cannot be made to produce on demand (a
// locked keyring, a save that fails half way), or where a test run by hand outside
// scripts/test-session must not reach the developer's own keyring.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "core/KeychainBackend.h"
#include "core/KeychainError.h"

namespace tarnwick {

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

    std::optional<QByteArray> find(const QString& account) override {
        ++findCount;
        injectFault(Operation::find, account);
        const auto it = items.constFind(account);
        if (it == items.constEnd())
            return std::nullopt;
        return *it;
    }

    void store(const QString& account, const QByteArray& value) override {
        ++storeCount;
        injectFault(Operation::store, account);
        items.insert(account, value);
    }

    bool remove(const QString& account) override {
        ++removeCount;
        injectFault(Operation::remove, account);
        return items.remove(account) > 0;
    }

private:
    void injectFault(Operation operation, const QString& account) const {
        if (!fault)
            return;
        if (std::optional<KeychainError> error = fault(operation, account))
            throw *error;
    }
};

}  // namespace tarnwick
