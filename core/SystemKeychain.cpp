#include "core/SystemKeychain.h"

#include <QRegularExpression>

// glib and libsecret stay inside this file: their headers clash with Qt's.
#include <libsecret/secret.h>

#include "core/AppIdentity.h"
#include "core/KeychainError.h"

namespace tarnwick {

namespace {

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

// The texts a user gets for the keyring's failures. libsecret's own messages often name D-Bus
// object paths, which tell a user nothing about what to do.
QString lockedText() {
    return QStringLiteral(
        "The keyring is locked. Unlock it in the desktop's password manager (for example "
        "Passwords and Keys) and try again.");
}

QString noDefaultKeyringText() {
    return QStringLiteral(
        "There is no default keyring. Create one, or choose one as the default, in the desktop's "
        "password manager (for example Passwords and Keys) and try again.");
}

QString unusableKeyringText() {
    return QStringLiteral(
        "The keyring could not be used. Make sure a default keyring exists and is unlocked in "
        "the desktop's password manager (for example Passwords and Keys), then try again.");
}

QString noServiceText() {
    return QStringLiteral(
        "No keyring service answers on this desktop session. Start the desktop's keyring (for "
        "example GNOME Keyring) and try again.");
}

// Turns a libsecret failure into the KeychainError that carries its code and a message a
// user can act on.
[[noreturn]] void throwKeychainError(GError* error) {
    const qint32 code = error->code;
    const QString serviceMessage = error->message ? QString::fromUtf8(error->message) : QString();
    std::optional<QString> message;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        message = lockedText();
    } else if (error->domain == G_IO_ERROR ||
               (error->domain == G_DBUS_ERROR &&
                (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
                 error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
                 error->code == G_DBUS_ERROR_NO_SERVER ||
                 error->code == G_DBUS_ERROR_SPAWN_FAILED ||
                 error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
                 error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED ||
                 error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND))) {
        // No session bus, or nothing on it that provides the Secret Service.
        message = noServiceText();
    } else if (std::optional<QString> actionable = actionableKeyringMessage(serviceMessage)) {
        message = std::move(actionable);
    } else if (!serviceMessage.isEmpty()) {
        message = serviceMessage;
    }
    g_error_free(error);
    throw KeychainError::unexpectedStatus(code, std::move(message));
}

[[noreturn]] void throwLocked() {
    throw KeychainError::unexpectedStatus(SECRET_ERROR_IS_LOCKED, lockedText());
}

// Frees a list of SecretItem references when it goes.
struct ItemList {
    GList* items = nullptr;
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// Every item with the application's service and this account, locked ones included. A locked
// item is offered to the keyring for unlocking first (the desktop may ask the user for the
// keyring's password); it stays locked when that is refused or impossible.
void searchItems(const QString& account, SecretSearchFlags extraFlags, ItemList& found) {
    const QByteArray acct = account.toUtf8();
    GHashTable* attributes = secret_attributes_build(itemSchema(), "service", kApplicationId,
                                                     "account", acct.constData(), nullptr);
    GError* error = nullptr;
    found.items = secret_service_search_sync(
        nullptr, itemSchema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extraFlags),
        nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        throwKeychainError(error);
}

class SecretServiceBackend final : public KeychainBackend {
public:
    // The lookup helpers of libsecret answer "no value" for an item they could not unlock, so
    // the items are searched here and a locked one is told apart from a missing one.
    std::optional<QByteArray> find(const QString& account) override {
        ItemList found;
        searchItems(account, SECRET_SEARCH_LOAD_SECRETS, found);
        bool anyLocked = false;
        for (GList* l = found.items; l; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            if (secret_item_get_locked(item)) {
                anyLocked = true;
                continue;
            }
            SecretValue* value = secret_item_get_secret(item);
            if (!value) {
                throw KeychainError::unexpectedStatus(SECRET_ERROR_PROTOCOL, unusableKeyringText());
            }
            gsize length = 0;
            const gchar* data = secret_value_get(value, &length);
            QByteArray bytes(data, static_cast<qsizetype>(length));
            secret_value_unref(value);
            return bytes;
        }
        if (anyLocked)
            throwLocked();
        return std::nullopt;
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

    // A locked item is never passed over as if it were gone: nothing is deleted then.
    bool remove(const QString& account) override {
        ItemList found;
        searchItems(account, SECRET_SEARCH_NONE, found);
        for (GList* l = found.items; l; l = l->next) {
            if (secret_item_get_locked(static_cast<SecretItem*>(l->data)))
                throwLocked();
        }
        for (GList* l = found.items; l; l = l->next) {
            GError* error = nullptr;
            secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &error);
            if (error)
                throwKeychainError(error);
        }
        return found.items != nullptr;
    }
};

}  // namespace

std::optional<QString> actionableKeyringMessage(const QString& serviceMessage) {
    static const QString kObjectPathPrefix = QStringLiteral("/org/freedesktop/secrets");
    if (!serviceMessage.contains(kObjectPathPrefix))
        return std::nullopt;
    // A collection path that names nothing: the default alias points at a keyring that is
    // gone, or there is none at all.
    const bool missing =
        serviceMessage.contains(QStringLiteral("does not exist"), Qt::CaseInsensitive) ||
        serviceMessage.contains(QStringLiteral("no such"), Qt::CaseInsensitive);
    if (missing && serviceMessage.contains(kObjectPathPrefix + QStringLiteral("/collection/")) &&
        !serviceMessage.contains(
            QRegularExpression(QStringLiteral("/collection/[^/\\s\u201d\"']+/"))))
        return noDefaultKeyringText();
    if (serviceMessage.contains(QStringLiteral("locked"), Qt::CaseInsensitive))
        return lockedText();
    return unusableKeyringText();
}

KeychainBackend& systemKeychainBackend() {
    static SecretServiceBackend backend;
    return backend;
}

}  // namespace tarnwick
