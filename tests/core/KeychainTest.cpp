// Secret storage against the real keyring (gnome-keyring on the private session bus of
// scripts/test-session), and failure paths through the in-memory keyring.
//
// Secret values never appear in test output: comparisons report only presence and length.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>

// glib headers after Qt's; QT_NO_KEYWORDS keeps them apart. The secret encoder that the private
// keyring below needs is part of libsecret's less settled interface.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "MemoryKeychainBackend.h"
#include "StoreTestSupport.h"
#include "core/AppIdentity.h"
#include "core/AppStore.h"
#include "core/Keychain.h"
#include "core/KeychainError.h"
#include "core/Uuid.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Compares two optional secrets without printing them.
::testing::AssertionResult sameSecret(const std::optional<QString>& actual,
                                      const std::optional<QString>& expected) {
    // Presence is compared first, so the second check may dereference expected whenever actual
    // holds a value.
    if (actual.has_value() != expected.has_value()) {
        return ::testing::AssertionFailure() << "secret is " << (actual ? "present" : "absent")
                                             << ", expected " << (expected ? "present" : "absent");
    }
    if (actual && *actual != *expected) {
        // On a mismatch only lengths are reported. Two different values of equal length still
        // fail, just with the same number printed twice.
        return ::testing::AssertionFailure() << "secret differs (length " << actual->size()
                                             << ", expected length " << expected->size() << ")";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameCredentials(const std::optional<AWSSecretCredentials>& actual,
                                           const AWSSecretCredentials& expected) {
    // An absent result fails at once. Otherwise the key and then the token are compared, and the
    // first mismatch is returned with a note naming the field.
    if (!actual)
        return ::testing::AssertionFailure() << "no credentials";
    if (auto r = sameSecret(actual->secretAccessKey, expected.secretAccessKey); !r)
        return r << " (secret access key)";
    if (auto r = sameSecret(actual->sessionToken, expected.sessionToken); !r)
        return r << " (session token)";
    return ::testing::AssertionSuccess();
}

// A token of std::nullopt and a token of an empty QString are different values here, and
// sameSecret treats them as absent versus present. Several tests below rely on that difference.
AWSSecretCredentials creds(const QString& secret, std::optional<QString> token = std::nullopt) {
    return AWSSecretCredentials{secret, std::move(token)};
}

// Direct access to the keyring, to look at items the way another program would.
SecretSchema makeProbeSchema() {
    // Value-initialising zeroes the unused attribute slots, and libsecret reads attributes up to
    // the first null name, so only service and account are defined. SECRET_SCHEMA_DONT_MATCH_NAME
    // makes searches ignore the schema name and match on these attributes alone.
    SecretSchema s{};
    s.name = "org.tarnwick.Tarnwick.Tests";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

const SecretSchema* probeSchema() {
    // A function-local static gives one schema for the whole process, so its address stays valid
    // across every libsecret call that receives it.
    static const SecretSchema schema = makeProbeSchema();
    return &schema;
}

// The attributes of every item with our service and this account.
QList<QMap<QString, QString>> itemsFor(const QString& account) {
    const QByteArray acct = account.toUtf8();
    GError* error = nullptr;
    // SECRET_SEARCH_ALL returns every match instead of the first, and SECRET_SEARCH_UNLOCK unlocks
    // locked items first. The tests rely on the full count to detect duplicate items.
    GList* items = secret_password_search_sync(
        probeSchema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
        nullptr, &error, "service", kApplicationId, "account", acct.constData(), nullptr);
    QList<QMap<QString, QString>> found;
    // An error marks the test failed but still returns an empty list, so the caller keeps running
    // and its own count checks report too.
    if (error) {
        ADD_FAILURE() << "keyring search failed: " << error->message;
        g_error_free(error);
        return found;
    }
    for (GList* l = items; l; l = l->next) {
        // Each item's attributes arrive as a new hash table reference, released once copied into
        // the QMap. The list and its objects are freed together after the loop.
        GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data));
        QMap<QString, QString> map;
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, attributes);
        while (g_hash_table_iter_next(&it, &key, &value))
            map.insert(QString::fromUtf8(static_cast<const char*>(key)),
                       QString::fromUtf8(static_cast<const char*>(value)));
        g_hash_table_unref(attributes);
        found << map;
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

// Stores raw bytes under our service and the account, bypassing Keychain::save.
void storeRawBytes(const QString& account, const QByteArray& bytes) {
    const QByteArray acct = account.toUtf8();
    // The bytes go in as given, with no UTF-8 check, so tests can plant sequences that are not
    // valid text.
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    GError* error = nullptr;
    // The item is stored in the default collection with the same service and account attributes
    // Keychain uses. libsecret replaces an existing item with matching attributes, so repeated
    // calls overwrite rather than add.
    secret_password_store_binary_sync(probeSchema(), SECRET_COLLECTION_DEFAULT, "raw", value,
                                      nullptr, &error, "service", kApplicationId, "account",
                                      acct.constData(), nullptr);
    secret_value_unref(value);
    if (error) {
        ADD_FAILURE() << "raw store failed: " << error->message;
        g_error_free(error);
    }
}

// A keyring of a test's own, made, locked and unlocked without a password prompt through
// gnome-keyring's scripting interface. The login keyring that other tests use at the same time
// stays unlocked.
class PrivateKeyring {
public:
    // Each step returns early on failure, leaving collection_ null for isReady. path_ is set only
    // once the keyring exists, and the destructor uses it to decide whether there is anything to
    // clean up.
    PrivateKeyring() {
        GError* error = nullptr;
        service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!check(error, "connecting to the Secret Service"))
            return;
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string("Tarnwick lock test"));
        // The @ in the format inserts the GVariant built by masterSecret as it is. The reply,
        // typed (o), holds the new collection's object path.
        GVariant* reply =
            call(kInternalInterface, "CreateWithMasterPassword",
                 g_variant_new("(a{sv}@(oayays))", &properties, masterSecret()), "(o)");
        if (!reply)
            return;
        const gchar* path = nullptr;
        // &o borrows the string from reply, so it is copied into path_ before the reply is
        // released.
        g_variant_get(reply, "(&o)", &path);
        path_ = path;
        g_variant_unref(reply);
        // Wraps the object path as a libsecret collection so addItem can create items in it.
        collection_ = secret_collection_new_for_dbus_path_sync(
            service_, path_.constData(), SECRET_COLLECTION_NONE, nullptr, &error);
        check(error, "opening the private keyring");
    }

    // Unlocks before asking the collection to delete itself, because a test may end with the
    // keyring either locked or unlocked. The reply of Delete is only released; errors go through
    // check.
    ~PrivateKeyring() {
        if (path_.isEmpty())
            return;
        unlock();
        if (GVariant* reply = call(path_.constData(), "org.freedesktop.Secret.Collection", "Delete",
                                   nullptr, "(o)"))
            g_variant_unref(reply);
        if (collection_)
            g_object_unref(collection_);
        if (service_)
            g_object_unref(service_);
    }

    // A copy would share the same pointers and path, and both destructors would delete one
    // collection and unref the same objects twice.
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // True only when every constructor step succeeded, since collection_ is the last thing the
    // constructor sets.
    bool isReady() const { return collection_ != nullptr; }

    // Adds an item with the application's service, the account and the bytes as its value.
    void addItem(const QString& account, const QByteArray& bytes) {
        const QByteArray acct = account.toUtf8();
        // Uses the same two attributes as the probe schema, so Keychain and itemsFor find this
        // item by account even though it lives in the private collection.
        GHashTable* attributes = secret_attributes_build(probeSchema(), "service", kApplicationId,
                                                         "account", acct.constData(), nullptr);
        SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
        GError* error = nullptr;
        SecretItem* item = secret_item_create_sync(collection_, probeSchema(), attributes, "locked",
                                                   value, SECRET_ITEM_CREATE_NONE, nullptr, &error);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        // The item handle is not kept; the stored item is found again later by its attributes.
        if (item)
            g_object_unref(item);
        check(error, "adding an item to the private keyring");
    }

    void lock() {
        // The ^ao format takes a null-terminated C array of object paths, so this asks to lock
        // only the private collection.
        const gchar* paths[] = {path_.constData(), nullptr};
        if (GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                   "Lock", g_variant_new("(^ao)", paths), "(aoo)"))
            g_variant_unref(reply);
    }

    void unlock() {
        // Unlocks with the same master password given at creation. A null replyType accepts a
        // reply of any type.
        if (GVariant* reply =
                call(kInternalInterface, "UnlockWithMasterPassword",
                     g_variant_new("(o@(oayays))", path_.constData(), masterSecret()), nullptr))
            g_variant_unref(reply);
    }

private:
    static constexpr const char* kInternalInterface =
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

    // Reports and frees the error, then returns whether the step succeeded. Callers that ignore
    // the result still get the failure recorded in the test.
    static bool check(GError* error, const char* what) {
        if (!error)
            return true;
        ADD_FAILURE() << what << ": " << error->message;
        g_error_free(error);
        return false;
    }

    GVariant* masterSecret() {
        // The password is encoded for the session that service_ opened, and the result is passed
        // straight into g_variant_new through the @ format.
        SecretValue* password = secret_value_new("lock-test", -1, "text/plain");
        GVariant* encoded = secret_service_encode_dbus_secret(service_, password);
        secret_value_unref(password);
        return encoded;
    }

    // Targets the Secret Service's own object path. The five-argument overload is used for methods
    // on a collection's path.
    GVariant* call(const char* interface, const char* method, GVariant* parameters,
                   const char* replyType) {
        return call("/org/freedesktop/secrets", interface, method, parameters, replyType);
    }

    GVariant* call(const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType) {
        GError* error = nullptr;
        // A synchronous call on the D-Bus connection libsecret already opened, with the default
        // timeout (-1). On error the reply is null, and every caller checks for that before
        // unreferencing.
        GVariant* reply = g_dbus_connection_call_sync(
            g_dbus_proxy_get_connection(G_DBUS_PROXY(service_)), "org.freedesktop.secrets", path,
            interface, method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        check(error, method);
        return reply;
    }

    // service_ and collection_ each hold one reference, released in the destructor. An empty path_
    // means no keyring was created.
    SecretService* service_ = nullptr;
    SecretCollection* collection_ = nullptr;
    QByteArray path_;
};

// Tests against the real keyring. Outside scripts/test-session they are skipped, so that a run
// by hand never touches the developer's own keyring; inside it, a keyring that cannot be
// reached is a failure.
class KeyringTest : public DataHomeTest {
protected:
    void SetUp() override {
        // GTEST_SKIP and FAIL in SetUp both stop the test body. Reading a fresh random account
        // fails only when no service answers, since a missing item reads as absent.
        DataHomeTest::SetUp();
        if (!inTestSession()) {
            GTEST_SKIP() << "keyring tests run only under scripts/test-session "
                            "(a private session bus with a throwaway keyring)";
        }
        try {
            Keychain().read(QStringLiteral("probe.") + uuidText(newUuid()));
        } catch (const KeychainError& e) {
            FAIL() << "no Secret Service is reachable on the session bus: " << e.what();
        }
    }

    void TearDown() override {
        // Removes both items of every profile this test made. Keychain errors are swallowed so
        // cleanup neither stops early for later profiles nor hides the test's own failure.
        for (const QUuid& id : ids_) {
            try {
                Keychain().remove(secretAccessKeyAccount(id));
                Keychain().remove(sessionTokenAccount(id));
            } catch (const KeychainError&) {
            }
        }
        DataHomeTest::TearDown();
    }

    // A profile of this test; its items are removed at the end.
    ConnectionConfig profile() {
        ConnectionConfig p = makeProfile(QStringLiteral("p"));
        // The id is recorded before returning, so TearDown removes the items even when an
        // assertion ends the test early.
        ids_ << p.id;
        return p;
    }

private:
    QList<QUuid> ids_;
};

TEST(KeychainAccounts, AreTheUpperCaseIdFollowedByTheSecretsName) {
    // The id is typed in lower case and comes back upper case, so the account name depends on the
    // id's value, not on how it was written.
    const QUuid id = *parseUuid(QStringLiteral("a1b2c3d4-e5f6-a7b8-c9d0-e1f2a3b4c5d6"));
    EXPECT_EQ(secretAccessKeyAccount(id),
              QStringLiteral("A1B2C3D4-E5F6-A7B8-C9D0-E1F2A3B4C5D6.secretAccessKey"));
    EXPECT_EQ(sessionTokenAccount(id),
              QStringLiteral("A1B2C3D4-E5F6-A7B8-C9D0-E1F2A3B4C5D6.sessionToken"));
}

TEST(KeychainErrorText, NamesTheCodeAndTheServicesMessage) {
    const struct {
        qint32 status;
        std::optional<QString> message;
        const char* text;
    } cases[] = {
        {2, QStringLiteral("Cannot get secret of a locked object"),
         "Keychain error (2): Cannot get secret of a locked object"},
        {-25293, QStringLiteral("Fehler \u00fcberall"),
         "Keychain error (-25293): Fehler \u00fcberall"},
        {36, std::nullopt, "Keychain error (36): Unknown error"},
        {0, QString(), "Keychain error (0): Unknown error"},
    };
    // A null message and an empty one both read as Unknown error. For each case the kind, status,
    // description and what() text are checked, including a non-ASCII message that must reach
    // what() as UTF-8.
    for (const auto& c : cases) {
        const KeychainError e = KeychainError::unexpectedStatus(c.status, c.message);
        EXPECT_EQ(e.kind(), KeychainError::Kind::unexpectedStatus);
        EXPECT_EQ(e.status(), c.status);
        EXPECT_EQ(e.errorDescription(), QString::fromUtf8(c.text));
        EXPECT_STREQ(e.what(), c.text);
    }
}

TEST(KeychainErrorText, AServicePathBecomesASentenceTheUserCanActOn) {
    const QString noDefault = QStringLiteral(
        "There is no default keyring. Create one, or choose one as the default, in the desktop's "
        "password manager (for example Passwords and Keys) and try again.");
    const QString unusable = QStringLiteral(
        "The keyring could not be used. Make sure a default keyring exists and is unlocked in "
        "the desktop's password manager (for example Passwords and Keys), then try again.");
    const QString locked = QStringLiteral(
        "The keyring is locked. Unlock it in the desktop's password manager (for example "
        "Passwords and Keys) and try again.");
    const struct {
        const char* message;
        std::optional<QString> actionable;
    } cases[] = {
        {"Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d",
         noDefault},
        {"No such object path '/org/freedesktop/secrets/collection/default'", noDefault},
        {"No such secret item at path: /org/freedesktop/secrets/collection/login/12", unusable},
        {"Object /org/freedesktop/secrets/collection/login is locked", locked},
        {"Object does not exist at path \u201c/org/freedesktop/secrets/session/s4\u201d", unusable},
        // Messages without a path are the service's own and stay as they are.
        {"Cannot create an item in a locked collection", std::nullopt},
        {"", std::nullopt},
    };
    // Per the table, a missing collection path maps to noDefault, a missing item or session path
    // to unusable, and an is-locked path to locked. Both the typographic-quote and plain-quote
    // forms are covered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::optional<QString> text = actionableKeyringMessage(QString::fromUtf8(c.message));
        EXPECT_EQ(text, c.actionable);
        if (text) {
            // When a rewrite applies, the description is the status prefix followed by exactly the
            // rewritten sentence, with nothing left of the original message.
            EXPECT_EQ(KeychainError::unexpectedStatus(41, text).errorDescription(),
                      QStringLiteral("Keychain error (41): ") + *text);
        }
    }
}

TEST_F(KeyringTest, SavingAddsOneItemAndSavingAgainUpdatesIt) {
    const QString account = secretAccessKeyAccount(profile().id);
    // The first read shows no item exists beforehand, so the later count of one proves save adds a
    // single item. The second save then updates that item in place.
    EXPECT_TRUE(sameSecret(Keychain().read(account), std::nullopt));

    // Stored as typed: spaces, slashes and non-ASCII text kept; a leading U+FEFF too.
    const QString first = QStringLiteral("\ufeff  wJalr/XUtnFEMI K7MDENG+bPxRfiCY \u00e9\u4e2d\t");
    Keychain().save(first, account);
    EXPECT_TRUE(sameSecret(Keychain().read(account), first));
    QList<QMap<QString, QString>> items = itemsFor(account);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value(QStringLiteral("service")), QStringLiteral("org.tarnwick.Tarnwick"));
    EXPECT_EQ(items[0].value(QStringLiteral("account")), account);

    Keychain().save(QStringLiteral("second"), account);
    EXPECT_TRUE(sameSecret(Keychain().read(account), QStringLiteral("second")));
    EXPECT_EQ(itemsFor(account).size(), 1);
}

TEST_F(KeyringTest, TheEmptyValueDeletesAndDeletingNothingSucceeds) {
    const QString account = sessionTokenAccount(profile().id);
    Keychain().save(QStringLiteral("token"), account);
    ASSERT_EQ(itemsFor(account).size(), 1);
    // Saving the null QString removes the item instead of storing an empty value. Doing it again,
    // or removing a missing account, must not throw.
    Keychain().save(QString(), account);
    EXPECT_TRUE(itemsFor(account).isEmpty());
    EXPECT_TRUE(sameSecret(Keychain().read(account), std::nullopt));
    EXPECT_NO_THROW(Keychain().save(QString(), account));
    EXPECT_NO_THROW(Keychain().remove(account));
}

TEST_F(KeyringTest, AValueThatIsNotUtf8ReadsAsAbsent) {
    const ConnectionConfig p = profile();
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"stray byte", "tok\xff"},
        {"overlong slash", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"cut short", "abc\xe2\x82"},
    };
    // Each case overwrites the same token item, so each pass reads only its own byte sequence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        storeRawBytes(sessionTokenAccount(p.id), c.bytes);
        EXPECT_TRUE(sameSecret(Keychain().read(sessionTokenAccount(p.id)), std::nullopt));
    }
    // A valid two-byte sequence stored under the secret account shows that reads decode UTF-8
    // rather than rejecting every raw item.
    storeRawBytes(secretAccessKeyAccount(p.id), "k\xc3\xa9y");
    AppStore store;
    // An AppStore with no argument uses the real keyring. The token account still holds the last,
    // cut-short bytes, which read as absent, so only the secret comes back.
    EXPECT_TRUE(sameCredentials(store.credentials(p), creds(QStringLiteral("k\u00e9y"))));
}

TEST_F(KeyringTest, ALockedKeyringFailsReadsAndDeletesInsteadOfLookingEmpty) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.isReady());
    const ConnectionConfig p = profile();
    const QString account = secretAccessKeyAccount(p.id);
    // The item lives in the private keyring, so locking it affects only this test while Keychain
    // still finds it by its attributes.
    keyring.addItem(account, "kept");
    keyring.lock();

    const QString lockedText = QStringLiteral(
        "Keychain error (2): The keyring is locked. Unlock it in the desktop's password manager "
        "(for example Passwords and Keys) and try again.");
    const struct {
        const char* label;
        std::function<void()> call;
    } calls[] = {
        {"read", [&] { Keychain().read(account); }},
        {"delete", [&] { Keychain().remove(account); }},
        {"save of the empty text", [&] { Keychain().save(QString(), account); }},
    };
    // Each call must throw status 2 with the rewritten locked sentence. Saving empty text acts as
    // a delete, which is why it fails the same way.
    for (const auto& c : calls) {
        SCOPED_TRACE(c.label);
        try {
            c.call();
            ADD_FAILURE() << "no KeychainError";
        } catch (const KeychainError& e) {
            EXPECT_EQ(e.status(), 2);
            EXPECT_EQ(e.errorDescription(), lockedText);
        }
    }
    // A window's store still counts the locked secret as missing, as it does any failed read.
    AppStore store;
    // credentials() does not throw here: it yields an empty secret and no token, the same value as
    // for a profile with no items.
    EXPECT_TRUE(sameCredentials(store.credentials(p), creds(QString())));

    // The item outlived the failed deletions.
    keyring.unlock();
    // The original value reads back after unlocking, so none of the three failed calls changed it.
    // The remove below cleans up before the destructor deletes the keyring.
    EXPECT_TRUE(sameSecret(Keychain().read(account), QStringLiteral("kept")));
    Keychain().remove(account);
    EXPECT_TRUE(sameSecret(Keychain().read(account), std::nullopt));
}

TEST_F(KeyringTest, AnUnreachableServiceIsAKeychainErrorWithItsMessage) {
    // A child process whose session bus does not exist.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's bus address is broken; this process keeps its working session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dataHome() + QStringLiteral("/no-such-bus"));
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral(TARNWICK_STORE_HELPER),
                 {QStringLiteral("keychain-read"), secretAccessKeyAccount(newUuid())});
    // The helper is expected to exit 0 and print the error text after an error: prefix. Sixty
    // seconds bounds any hang on the missing bus.
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0);
    const QString out = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(out.startsWith(QStringLiteral("error:Keychain error ("))) << out.toStdString();
    // Not the bus library's "Could not connect: No such file or directory": what to do.
    EXPECT_TRUE(out.endsWith(QStringLiteral(
        "): No keyring service answers on this desktop session. Start the desktop's keyring "
        "(for example GNOME Keyring) and try again.")))
        << out.toStdString();
}

TEST_F(KeyringTest, ASaveWithoutADefaultKeyringSaysToCreateOne) {
    // A session of its own whose login keyring, the default one, is deleted: saving then
    // names a collection path that no longer exists.
    const QString home = dataHome() + QStringLiteral("/gone");
    // HOME, the XDG directories and the runtime directory all point under the test's data home, so
    // the new daemon creates a fresh login keyring there. The runtime directory is made owner-only
    // before the daemon starts.
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("HELPER"), QStringLiteral(TARNWICK_STORE_HELPER));
    env.insert(QStringLiteral("ACCOUNT"), secretAccessKeyAccount(newUuid()));
    // eval applies the variables the daemon prints after it unlocks with the password piped on
    // stdin. gdbus then deletes the login collection, and exec replaces the shell, so the exit
    // code and output are the helper's own.
    const QString script = QStringLiteral(
        "eval \"$(printf gone | gnome-keyring-daemon --unlock --components=secrets)\"\n"
        "gdbus call --session --dest org.freedesktop.secrets "
        "--object-path /org/freedesktop/secrets/collection/login "
        "--method org.freedesktop.Secret.Collection.Delete >/dev/null\n"
        "exec \"$HELPER\" keychain-save \"$ACCOUNT\"\n");
    QProcess session;
    session.setProcessEnvironment(env);
    // dbus-run-session gives the script a private session bus that ends with it, so the deleted
    // keyring never touches the shared test session.
    session.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script});
    ASSERT_TRUE(session.waitForFinished(60000));
    // stderr is printed on a non-zero exit, since a failed daemon start or gdbus call shows up
    // there rather than in the helper's output.
    ASSERT_EQ(session.exitCode(), 0) << session.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(session.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(out.startsWith(QStringLiteral("error:Keychain error ("))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral(
        "): There is no default keyring. Create one, or choose one as the default, in the "
        "desktop's password manager (for example Passwords and Keys) and try again.")))
        << out.toStdString();
}

TEST_F(KeyringTest, CredentialsOfAProfileWithoutItemsAreEmptyAndCached) {
    const ConnectionConfig p = profile();
    AppStore store;
    // Nothing is cached before the first credentials() call. That call fills the cache even when
    // no items exist, so a missing secret is remembered as empty.
    EXPECT_FALSE(store.cachedCredentials(p).has_value());
    EXPECT_TRUE(sameCredentials(store.credentials(p), creds(QString())));
    EXPECT_TRUE(sameCredentials(store.cachedCredentials(p), creds(QString())));

    // Items that appear later are not read by this store again, only by a new one.
    Keychain().save(QStringLiteral("later"), secretAccessKeyAccount(p.id));
    Keychain().save(QStringLiteral("tok"), sessionTokenAccount(p.id));
    EXPECT_TRUE(sameCredentials(store.credentials(p), creds(QString())));
    AppStore next;
    EXPECT_TRUE(sameCredentials(next.credentials(p),
                                creds(QStringLiteral("later"), QStringLiteral("tok"))));
}

TEST_F(KeyringTest, SavingCredentialsWritesBothItemsAndCachesThemAsGiven) {
    const ConnectionConfig p = profile();
    const ConnectionConfig untouched = profile();
    AppStore store;
    // The other profile is saved first; the final check shows that no step on p reaches its items.
    store.saveCredentials(creds(QStringLiteral("other"), QStringLiteral("other-token")), untouched);

    const struct {
        const char* label;
        AWSSecretCredentials saved;
        bool secretItem, tokenItem;
        AWSSecretCredentials readBack;  // by a new store
    } steps[] = {
        {"secret and token", creds(QStringLiteral("s1"), QStringLiteral("t1")), true, true,
         creds(QStringLiteral("s1"), QStringLiteral("t1"))},
        {"no token removes the token item", creds(QStringLiteral("s2")), true, false,
         creds(QStringLiteral("s2"))},
        {"no token again: nothing to remove", creds(QStringLiteral("s2")), true, false,
         creds(QStringLiteral("s2"))},
        {"an empty token is cached as empty", creds(QStringLiteral("s3"), QString()), true, false,
         creds(QStringLiteral("s3"))},
        {"an empty secret removes the secret item", creds(QString(), QStringLiteral("t4")), false,
         true, creds(QString(), QStringLiteral("t4"))},
    };
    // Steps run in order on the same profile, each starting from the items the previous step left.
    // The cache must hold exactly what was given, while a fresh store, which reads only the
    // keyring, sees an empty token as no token.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        ASSERT_NO_THROW(store.saveCredentials(step.saved, p));
        EXPECT_TRUE(sameCredentials(store.cachedCredentials(p), step.saved));
        EXPECT_EQ(itemsFor(secretAccessKeyAccount(p.id)).size(), step.secretItem ? 1 : 0);
        EXPECT_EQ(itemsFor(sessionTokenAccount(p.id)).size(), step.tokenItem ? 1 : 0);
        AppStore fresh;
        EXPECT_TRUE(sameCredentials(fresh.credentials(p), step.readBack));
    }
    AppStore fresh;
    EXPECT_TRUE(sameCredentials(fresh.credentials(untouched),
                                creds(QStringLiteral("other"), QStringLiteral("other-token"))));
}

TEST_F(KeyringTest, EachStoreKeepsItsOwnCache) {
    const ConnectionConfig p = profile();
    // Two stores over the same keyring. second caches on its first read and then does not see
    // first's later save.
    AppStore first, second;
    first.saveCredentials(creds(QStringLiteral("old")), p);
    EXPECT_TRUE(sameCredentials(second.credentials(p), creds(QStringLiteral("old"))));
    first.saveCredentials(creds(QStringLiteral("new")), p);
    EXPECT_TRUE(sameCredentials(second.credentials(p), creds(QStringLiteral("old"))));

    // A direct cache write touches no item.
    second.setCredentialCacheEntry(p.id, creds(QStringLiteral("typed")));
    EXPECT_TRUE(sameCredentials(second.credentials(p), creds(QStringLiteral("typed"))));
    // The keyring still holds first's last save, so setCredentialCacheEntry changed only second's
    // cache.
    EXPECT_TRUE(sameSecret(Keychain().read(secretAccessKeyAccount(p.id)), QStringLiteral("new")));
}

TEST_F(KeyringTest, DeletingAProfileRemovesItsCacheEntryAndItems) {
    const ConnectionConfig p = profile();
    const ConnectionConfig kept = profile();
    AppStore store;
    store.upsertConnection(p);
    store.upsertConnection(kept);
    store.saveCredentials(creds(QStringLiteral("s"), QStringLiteral("t")), p);
    store.saveCredentials(creds(QStringLiteral("k")), kept);

    // Only p's cache entry and both of its items go; kept's cache entry and secret item remain.
    store.deleteConnection(p);
    EXPECT_FALSE(store.cachedCredentials(p).has_value());
    EXPECT_TRUE(itemsFor(secretAccessKeyAccount(p.id)).isEmpty());
    EXPECT_TRUE(itemsFor(sessionTokenAccount(p.id)).isEmpty());
    EXPECT_TRUE(sameCredentials(store.cachedCredentials(kept), creds(QStringLiteral("k"))));
    EXPECT_EQ(itemsFor(secretAccessKeyAccount(kept.id)).size(), 1);
}

// ---- Failures injected through the in-memory keyring

class KeychainFailureTest : public DataHomeTest {
protected:
    using Operation = MemoryKeychainBackend::Operation;

    // Makes every operation of the kind on accounts ending with the suffix fail.
    void failOn(Operation operation, const QString& accountSuffix) {
        // Replaces any earlier rule, so only one is active at a time. An empty suffix matches
        // every account, since every string ends with the empty string.
        keyring_.fault = [=](Operation op, const QString& account) -> std::optional<KeychainError> {
            if (op == operation && account.endsWith(accountSuffix))
                return KeychainError::unexpectedStatus(2, QStringLiteral("The keyring is locked"));
            return std::nullopt;
        };
    }

    MemoryKeychainBackend keyring_;
    const ConnectionConfig profile_ = makeProfile(QStringLiteral("p"));
};

TEST_F(KeychainFailureTest, AFailedSecretSaveChangesNothing) {
    AppStore store(keyring_);
    store.saveCredentials(creds(QStringLiteral("old"), QStringLiteral("old-token")), profile_);
    // The items are copied before the failing save and compared whole afterwards. A failed secret
    // write must leave both items and the cache unchanged, so the token step is not reached
    // either.
    const auto itemsBefore = keyring_.items;

    failOn(Operation::store, QStringLiteral(".secretAccessKey"));
    try {
        store.saveCredentials(creds(QStringLiteral("new"), QStringLiteral("new-token")), profile_);
        FAIL() << "no KeychainError";
    } catch (const KeychainError& e) {
        EXPECT_EQ(e.errorDescription(),
                  QStringLiteral("Keychain error (2): The keyring is locked"));
    }
    EXPECT_TRUE(keyring_.items == itemsBefore);
    EXPECT_TRUE(sameCredentials(store.cachedCredentials(profile_),
                                creds(QStringLiteral("old"), QStringLiteral("old-token"))));
}

TEST_F(KeychainFailureTest, AFailedTokenStepKeepsTheNewSecretAndTheOldCacheEntry) {
    const struct {
        const char* label;
        Operation failing;
        std::optional<QString> newToken;
    } cases[] = {
        {"token store fails", Operation::store, QStringLiteral("new-token")},
        {"token removal fails", Operation::remove, std::nullopt},
    };
    // The rule is cleared and a new store made on each pass, so both items and the cache start
    // from the old pair. With no new token, the token step is a removal, which is what the second
    // case makes fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        keyring_.fault = nullptr;
        AppStore store(keyring_);
        store.saveCredentials(creds(QStringLiteral("old"), QStringLiteral("old-token")), profile_);
        failOn(c.failing, QStringLiteral(".sessionToken"));
        EXPECT_THROW(store.saveCredentials(creds(QStringLiteral("new"), c.newToken), profile_),
                     KeychainError);
        // The secret write has already happened when the token step fails: the secret item is new
        // while the token item and the cache keep the old values.
        EXPECT_TRUE(keyring_.items.value(secretAccessKeyAccount(profile_.id)) == "new");
        EXPECT_TRUE(keyring_.items.value(sessionTokenAccount(profile_.id)) == "old-token");
        EXPECT_TRUE(sameCredentials(store.cachedCredentials(profile_),
                                    creds(QStringLiteral("old"), QStringLiteral("old-token"))));
    }
}

TEST_F(KeychainFailureTest, ALockedKeyringReadsAsMissingSecretsUntilTheStoreEnds) {
    keyring_.items.insert(secretAccessKeyAccount(profile_.id), "secret");
    keyring_.items.insert(sessionTokenAccount(profile_.id), "token");
    // The empty suffix makes both finds fail, which is why findCount reaches 2. The store caches
    // the empty result, so after the rule is cleared it asks the keyring nothing more, and only a
    // new store sees the items.
    failOn(Operation::find, QString());

    AppStore store(keyring_);
    EXPECT_TRUE(sameCredentials(store.credentials(profile_), creds(QString())));
    EXPECT_EQ(keyring_.findCount, 2);

    keyring_.fault = nullptr;  // unlocked: this store still answers from its cache
    EXPECT_TRUE(sameCredentials(store.credentials(profile_), creds(QString())));
    EXPECT_EQ(keyring_.findCount, 2);

    AppStore next(keyring_);
    EXPECT_TRUE(sameCredentials(next.credentials(profile_),
                                creds(QStringLiteral("secret"), QStringLiteral("token"))));
}

TEST_F(KeychainFailureTest, DeletingAProfileIgnoresKeyringFailures) {
    AppStore store(keyring_);
    store.upsertConnection(profile_);
    store.setActiveConnectionID(profile_.id);
    store.saveCredentials(creds(QStringLiteral("s"), QStringLiteral("t")), profile_);
    // Every removal fails, yet the profile, the active id and the cache entry are still gone,
    // while both items stay in the keyring.
    failOn(Operation::remove, QString());

    EXPECT_NO_THROW(store.deleteConnection(profile_));
    EXPECT_TRUE(store.connections().isEmpty());
    EXPECT_EQ(store.activeConnectionID(), std::nullopt);
    EXPECT_FALSE(store.cachedCredentials(profile_).has_value());
    EXPECT_EQ(keyring_.removeCount, 2);  // both deletions were tried
    EXPECT_EQ(keyring_.items.size(), 2);
}

}  // namespace
