// The connection screen on a desktop without a keyring: the session bus this process uses does
// not exist, so every keyring call of the real system keyring fails. A program of its own,
// because the bus address is read once, on the first keyring call of a process.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ConnectionScreenTestSupport.h"
#include "core/AppStore.h"
#include "core/Keychain.h"
#include "ui/ConnectionEditorView.h"
#include "ui/ConnectionsView.h"

namespace tarnwick {
namespace {

using testing::child;
using testing::ConnectionScreenTest;
using testing::sameSecret;
using Case = ConnectionTestStatus::Case;

class ConnectionsWithoutKeyring : public ConnectionScreenTest {
protected:
    void SetUp() override {
        ConnectionScreenTest::SetUp();
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QFile::encodeName(QStringLiteral("unix:path=") + dataFolder() +
                                  QStringLiteral("/no-such-bus")));
        // The system keyring, not the in-memory one: with no bus it touches nothing.
        ASSERT_THROW(Keychain().read(QStringLiteral("probe")), KeychainError)
            << "a keyring answered although the session bus does not exist";
        store_ = std::make_unique<AppStore>(systemKeychainBackend());
        view_ = std::make_unique<ConnectionsView>(store_.get());
        view_->resize(980, 640);
        view_->show();
    }

    void TearDown() override {
        view_.reset();
        store_.reset();
        ConnectionScreenTest::TearDown();
    }

    QLineEdit* field(const char* name) const { return child<QLineEdit>(view_->editor(), name); }
    QPushButton* button(const char* name) const {
        return child<QPushButton>(view_->editor(), name);
    }

    std::unique_ptr<AppStore> store_;
    std::unique_ptr<ConnectionsView> view_;
};

TEST_F(ConnectionsWithoutKeyring, AFailedSaveKeepsTheTypedSecretsAndConnectUsesThem) {
    const struct {
        const char* field;
        const char* text;
    } typing[] = {
        {"regionField", "eu-central-1"},
        {"clusterArnField", "arn:aws:rds:eu-central-1:123456789012:cluster:c"},
        {"secretArnField", "arn:aws:secretsmanager:eu-central-1:123456789012:secret:s"},
        {"databaseField", "postgres"},
        {"accessKeyIdField", "AKIAEXAMPLE"},
        {"secretAccessKeyField", "typed-secret"},
        {"sessionTokenField", "typed-token"},
    };
    for (const auto& t : typing)
        QTest::keyClicks(field(t.field), QString::fromUtf8(t.text));
    const QUuid id = view_->draft().id;

    QTest::mouseClick(button("saveButton"), Qt::LeftButton);

    // The profile is stored and selected; the failure says what went wrong and what to do.
    ASSERT_EQ(store_->connections().size(), 1);
    EXPECT_EQ(view_->selectedID(), id);
    ASSERT_EQ(view_->testStatus().kind(), Case::failure);
    EXPECT_TRUE(view_->testStatus().errorText().startsWith(QStringLiteral("Keychain error (")));
    EXPECT_TRUE(view_->testStatus().errorText().endsWith(QStringLiteral(
        "): No keyring service answers on this desktop session. Start the desktop's keyring "
        "(for example GNOME Keyring) and try again.")))
        << view_->testStatus().errorText().toStdString();

    // The typed secrets are still in the form and in the window's cache.
    EXPECT_TRUE(sameSecret(field("secretAccessKeyField")->text(), QStringLiteral("typed-secret")));
    EXPECT_TRUE(sameSecret(field("sessionTokenField")->text(), QStringLiteral("typed-token")));
    EXPECT_TRUE(sameSecret(view_->secretAccessKey(), QStringLiteral("typed-secret")));
    const std::optional<AWSSecretCredentials> cached = store_->cachedCredentials(view_->draft());
    ASSERT_TRUE(cached.has_value());
    EXPECT_TRUE(sameSecret(cached->secretAccessKey, QStringLiteral("typed-secret")));
    EXPECT_TRUE(sameSecret(cached->sessionToken, QStringLiteral("typed-token")));

    // Connect right after: enabled, and the workspace gets the typed secrets.
    ASSERT_TRUE(button("connectButton")->isEnabled());
    QTest::mouseClick(button("connectButton"), Qt::LeftButton);
    EXPECT_EQ(store_->activeConnectionID(), id);
    const AWSSecretCredentials opened = store_->credentials(view_->draft());
    EXPECT_TRUE(sameSecret(opened.secretAccessKey, QStringLiteral("typed-secret")));
    EXPECT_TRUE(sameSecret(opened.sessionToken, QStringLiteral("typed-token")));
}

}  // namespace
}  // namespace tarnwick
