#include "Keychain.h"

#include <QStringDecoder>

// glib and libsecret stay inside this file: their headers clash with Qt's.
#include <libsecret/secret.h>

#include "AppIdentity.h"
#include "Uuid.h"

namespace tarnwick {

namespace {

KeychainBackend* g_backendOverride = nullptr;

SecretSchema makeSchema() {
    SecretSchema s{};
    s.name = kApplicationId;
    // Items are matched by their attributes only, whatever schema name they were stored with.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

const SecretSchema* itemSchema() {
    static const SecretSchema schema = makeSchema();
    return &schema;
}

// Turns a libsecret failure into the KeychainError that carries its code and message.
[[noreturn]] void throwKeychainError(GError* error) {
    const qint32 code = error->code;
    std::optional<QString> message;
    if (error->message && *error->message)
        message = QString::fromUtf8(error->message);
    g_error_free(error);
    throw KeychainError::unexpectedStatus(code, std::move(message));
}

class SecretServiceBackend final : public KeychainBackend {
public:
    std::optional<QByteArray> find(const QString& account) override {
        const QByteArray acct = account.toUtf8();
        GError* error = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(
            itemSchema(), nullptr, &error, "service", kApplicationId, "account", acct.constData(),
            nullptr);
        if (error) {
            if (value)
                secret_value_unref(value);
            throwKeychainError(error);
        }
        if (!value)
            return std::nullopt;
        gsize length = 0;
        const gchar* data = secret_value_get(value, &length);
        QByteArray bytes(data, static_cast<qsizetype>(length));
        secret_value_unref(value);
        return bytes;
    }

    void store(const QString& account, const QByteArray& value) override {
        const QByteArray acct = account.toUtf8();
        SecretValue* secret = secret_value_new(value.constData(), value.size(), "text/plain");
        GError* error = nullptr;
        // The Secret Service wants a label for every item; the account names it well enough.
        // Storing replaces the value of an item with the same attributes, or adds one.
        secret_password_store_binary_sync(itemSchema(), SECRET_COLLECTION_DEFAULT, acct.constData(),
                                          secret, nullptr, &error, "service", kApplicationId,
                                          "account", acct.constData(), nullptr);
        secret_value_unref(secret);
        if (error)
            throwKeychainError(error);
    }

    bool remove(const QString& account) override {
        const QByteArray acct = account.toUtf8();
        GError* error = nullptr;
        const gboolean removed =
            secret_password_clear_sync(itemSchema(), nullptr, &error, "service", kApplicationId,
                                       "account", acct.constData(), nullptr);
        if (error)
            throwKeychainError(error);
        return removed;
    }
};

}  // namespace

QString secretAccessKeyAccount(const QUuid& profileID) {
    return uuidText(profileID) + QStringLiteral(".secretAccessKey");
}

QString sessionTokenAccount(const QUuid& profileID) {
    return uuidText(profileID) + QStringLiteral(".sessionToken");
}

KeychainBackend& systemKeychainBackend() {
    static SecretServiceBackend backend;
    return backend;
}

KeychainBackend& keychainBackend() {
    return g_backendOverride ? *g_backendOverride : systemKeychainBackend();
}

ScopedKeychainBackend::ScopedKeychainBackend(KeychainBackend& backend)
    : m_previous(g_backendOverride) {
    g_backendOverride = &backend;
}

ScopedKeychainBackend::~ScopedKeychainBackend() {
    g_backendOverride = m_previous;
}

std::optional<QString> keychainRead(const QString& account) {
    const std::optional<QByteArray> bytes = keychainBackend().find(account);
    if (!bytes || !bytes->isValidUtf8())
        return std::nullopt;
    // Exactly the stored text: a leading U+FEFF is part of it, not a byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(*bytes);
}

void keychainSave(const QString& value, const QString& account) {
    if (value.isEmpty()) {
        keychainDelete(account);
        return;
    }
    keychainBackend().store(account, value.toUtf8());
}

void keychainDelete(const QString& account) {
    keychainBackend().remove(account);
}

void MemoryKeychainBackend::injectFault(Operation operation, const QString& account) const {
    if (!fault)
        return;
    if (std::optional<KeychainError> error = fault(operation, account))
        throw *error;
}

std::optional<QByteArray> MemoryKeychainBackend::find(const QString& account) {
    ++findCount;
    injectFault(Operation::find, account);
    const auto it = items.constFind(account);
    if (it == items.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryKeychainBackend::store(const QString& account, const QByteArray& value) {
    ++storeCount;
    injectFault(Operation::store, account);
    items.insert(account, value);
}

bool MemoryKeychainBackend::remove(const QString& account) {
    ++removeCount;
    injectFault(Operation::remove, account);
    return items.remove(account) > 0;
}

}  // namespace tarnwick
