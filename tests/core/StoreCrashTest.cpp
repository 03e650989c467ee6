// A store file survives its writer being killed at any moment.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <cstdio>
#include <random>

#include "StoreTestSupport.h"
#include "core/AppStore.h"
#include "core/JsonRecord.h"
#include "core/StoreCollections.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class StoreCrashTest : public DataHomeTest {};

// The drafts file holds one draft of one letter repeated (see StoreHelper.cpp).
::testing::AssertionResult isWholeDraftsFile(const QByteArray& bytes) {
    json::Json j;
    try {
        j = json::parse(bytes);
    } catch (const JsonDecodeError& e) {
        return ::testing::AssertionFailure()
               << "not JSON (" << bytes.size() << " bytes): " << e.what();
    }
    if (!j.is_object() || j.size() != 1 || !j.begin().value().is_string())
        return ::testing::AssertionFailure() << "not one draft: " << j.dump().substr(0, 200);
    const std::string& draft = j.begin().value().get_ref<const std::string&>();
    if (draft.find_first_not_of(draft.empty() ? 'a' : draft[0]) != std::string::npos)
        return ::testing::AssertionFailure() << "a draft mixed from two writes";
    return ::testing::AssertionSuccess();
}

QStringList writeLeftovers(const QStringList& names) {
    QStringList leftovers;
    for (const QString& name : names) {
        if (StoreCollections::isWriteLeftover(name))
            leftovers << name;
    }
    return leftovers;
}

TEST_F(StoreCrashTest, AFileRewrittenInALoopAlwaysParsesAfterSigkill) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<unsigned long> pauseMicros(0, 20000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    int leftKills = 0;
    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(TARNWICK_STORE_HELPER), {QStringLiteral("rewrite-drafts")});
        ASSERT_TRUE(writer.waitForStarted()) << writer.errorString().toStdString();
        // "ready" comes after the first complete rewrite; the wait is only a guard against a hang.
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer never got going";
        QThread::usleep(pauseMicros(rng));
        writer.kill();  // SIGKILL
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << "the writer stopped on its own";

        const std::optional<QByteArray> bytes = readFile(QStringLiteral("drafts.json"));
        ASSERT_TRUE(bytes.has_value()) << "drafts.json is gone";
        ASSERT_TRUE(isWholeDraftsFile(*bytes));

        // A kill between the temporary file's naming and its rename leaves it beside the file;
        // the next load removes it and reads the file itself.
        leftKills += writeLeftovers(folderEntries()).isEmpty() ? 0 : 1;
        {
            AppStore store;
            EXPECT_EQ(store.drafts().size(), 1);
            EXPECT_EQ(writeLeftovers(folderEntries()), QStringList());
        }
        EXPECT_EQ(readFile(QStringLiteral("drafts.json")), bytes);
    }
    std::printf("%d of 50 kills left a temporary file\n", leftKills);
}

}  // namespace
