// The background writer of a storage folder: order, replacement of waiting jobs, waiting.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <mutex>

#include "WriterGate.h"
#include "core/StoreWriter.h"

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

// What the jobs did, in the order the writer thread did it.
class Log {
public:
    // The job captures this Log by pointer and the text by copy, so the Log must outlive the
    // writer's run of the job; each test here waits for idle or finish before its Log goes out of
    // scope.
    StoreWriter::Job entry(QString text) {
        return [this, text] {
            std::lock_guard lock(mutex_);
            entries_ << text;
        };
    }
    // Returns a copy taken under the lock, so the test thread can read while the writer thread may
    // still be appending.
    QStringList entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    // Mutable so that the const entries() can still lock it.
    mutable std::mutex mutex_;
    QStringList entries_;
};

class StoreWriterTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // A reference to the one writer kept for this folder for the whole process. It is declared
    // after dir_, so dir_ already exists when its path is taken here.
    StoreWriter& writer = StoreWriter::forFolder(dir_.path());
};

TEST_F(StoreWriterTest, AWaitingJobIsReplacedInItsPlaceByTheNewerOneOfItsKey) {
    tarnwick::testing::WriterGate gate;
    Log log;
    // The gate job keeps the writer thread busy. Waiting until it has entered makes sure it is
    // running rather than waiting, so every job scheduled below stays queued behind it.
    writer.schedule(QStringLiteral("gate"), gate.job());
    gate.waitUntilEntered();
    writer.schedule(QStringLiteral("a"), log.entry(QStringLiteral("a1")));
    writer.schedule(QStringLiteral("b"), log.entry(QStringLiteral("b1")));
    writer.schedule(QStringLiteral("a"), log.entry(QStringLiteral("a2")));
    writer.schedule(QStringLiteral("c"), log.entry(QStringLiteral("c1")));
    writer.schedule(QStringLiteral("a"), log.entry(QStringLiteral("a3")));
    writer.schedule(QStringLiteral("b"), log.entry(QStringLiteral("b2")));
    // The running gate job still counts as unfinished. The six schedules collapse to one waiting
    // job per key, "a", "b" and "c", in the order each key was first queued.
    EXPECT_EQ(writer.unfinished(), QStringList({"gate", "a", "b", "c"}));
    // Fails within 20 ms because the gate still holds the thread.
    EXPECT_FALSE(writer.waitForIdle(StoreWriter::Clock::now() + 20ms));

    gate.open();
    ASSERT_TRUE(writer.waitForIdle(StoreWriter::Clock::now() + 10s));
    // Each key once, at its latest job, in the order the keys were first queued.
    EXPECT_EQ(log.entries(), QStringList({"a3", "b2", "c1"}));
    EXPECT_TRUE(writer.unfinished().isEmpty());

    // A key whose job already ran is queued again at the end.
    writer.schedule(QStringLiteral("a"), log.entry(QStringLiteral("a4")));
    ASSERT_TRUE(writer.waitForIdle(StoreWriter::Clock::now() + 10s));
    EXPECT_EQ(log.entries(), QStringList({"a3", "b2", "c1", "a4"}));
}

TEST_F(StoreWriterTest, OneWriterPerFolderForTheLifeOfTheProcess) {
    EXPECT_EQ(&StoreWriter::forFolder(dir_.path()), &writer);
    QTemporaryDir other;
    EXPECT_NE(&StoreWriter::forFolder(other.path()), &writer);
    EXPECT_TRUE(StoreWriter::all().contains(&writer));
}

TEST_F(StoreWriterTest, FinishNamesTheFilesItCouldNotWriteInTime) {
    tarnwick::testing::WriterGate gate;
    Log log;
    // The blocked job is keyed by a file name, so finish can name it as a path inside the folder.
    writer.schedule(QStringLiteral("drafts.json"), gate.job());
    gate.waitUntilEntered();
    writer.schedule(QStringLiteral("history.json"), log.entry(QStringLiteral("history")));
    // A job with an empty key still runs, but the message below names no file for it.
    writer.schedule(QString(), log.entry(QStringLiteral("no file")));

    ::testing::internal::CaptureStderr();
    // Gives up after 30 ms and prints to stderr every waiting file key, joined to the folder path.
    const bool finished = writer.finish(30ms);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(finished);
    const QString folder = dir_.path();
    EXPECT_EQ(QString::fromStdString(said),
              QStringLiteral("Tarnwick: gave up waiting after 30 ms; not written: %1/drafts.json, "
                             "%1/history.json\n")
                  .arg(folder));

    // The writes go on after the wait gave up.
    gate.open();
    ::testing::internal::CaptureStderr();
    // Once the gate is open the queue drains, finish returns true and prints nothing.
    EXPECT_TRUE(writer.finish(10s));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.entries(), QStringList({"history", "no file"}));
}

}  // namespace
