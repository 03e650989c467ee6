// Opening a workspace whose query service cannot be built. The fault is injected at the bottom:
// this test program replaces libcurl's curl_share_init with one that fails, so the real client
// construction fails the way it would when libcurl cannot set up its shared state.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "core/AppStore.h"
#include "core/RDSDataError.h"
#include "core/RDSDataService.h"
#include "core/Uuid.h"
#include "core/WorkspaceViewModel.h"

// Every client built in this program fails at construction.
extern "C" CURLSH* curl_share_init(void) {
    return nullptr;
}

namespace tarnwick {
namespace {

class WorkspaceInitFailure : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toUtf8());
        profile.id = newUuid();
        profile.name = QStringLiteral("Broken");
        profile.region = QStringLiteral("eu-west-1");
        profile.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    QString folder() const { return home_.path() + QStringLiteral("/Tarnwick"); }
    QString draftsPath() const { return folder() + QStringLiteral("/drafts.json"); }

    ConnectionConfig profile;

private:
    QTemporaryDir home_;
};

// With and without a stored draft for the profile.
TEST_P(WorkspaceInitFailure, PassesTheServiceErrorOnAndWritesNothing) {
    const bool hasDraft = GetParam();
    const QByteArray drafts = "{\"" + uuidText(profile.id).toUtf8() + "\":\"select '/'\"}";
    if (hasDraft) {
        QDir().mkpath(folder());
        QFile file(draftsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drafts);
    }
    AppStore store;

    std::optional<QString> expected;
    try {
        RDSDataService service(profile, QStringLiteral("secret"), std::nullopt);
    } catch (const RDSDataError& e) {
        expected = e.message();
    }
    ASSERT_TRUE(expected) << "the injected fault did not reach the client";
    EXPECT_TRUE(expected->startsWith(QStringLiteral("Couldn't initialise AWS client: ")));

    std::optional<QString> thrown;
    try {
        WorkspaceViewModel::create(profile, QStringLiteral("secret"), QStringLiteral("token"),
                                   &store);
    } catch (const RDSDataError& e) {
        thrown = e.message();
    }
    EXPECT_EQ(thrown, expected);

    // Neither the store nor its folder was written.
    EXPECT_TRUE(AppStore::waitForWrites());
    if (hasDraft) {
        QFile file(draftsPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), drafts);
        EXPECT_EQ(store.draft(profile.id), QStringLiteral("select '/'"));
    } else {
        EXPECT_FALSE(QFile::exists(draftsPath()));
        EXPECT_FALSE(store.draft(profile.id));
    }
}

INSTANTIATE_TEST_SUITE_P(Drafts, WorkspaceInitFailure, ::testing::Bool());

}  // namespace
}  // namespace tarnwick
