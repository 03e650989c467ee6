#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tarnwick {

// The one background thread that writes the files of one storage folder.
//
// The GUI thread hands it jobs under a key (a file name); the thread runs them one at a time in
// the order their keys were first queued. A job that is still waiting when a newer job for the
// same key arrives is replaced by the newer one in its place, so a file that changes faster than
// the disk can take it is written less often but always ends at its latest state, and two writes
// of one file never run out of order.
//
// There is one writer per folder for the life of the process (forFolder never gives two for the
// same folder, so jobs of stores that come and go stay in one order). Its thread starts when a
// job arrives and ends after a while without work, so folders that are no longer used hold no
// thread.
class StoreWriter {
public:
    using Job = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // The writer of the folder (made on first use and kept for the life of the process).
    // GUI thread only.
    static StoreWriter& forFolder(const QString& folder);
    // Every writer made so far. GUI thread only.
    static QList<StoreWriter*> all();

    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    const QString& folder() const { return folder_; }

    // Queues the job under the key, replacing a job of that key that has not started yet. Cheap:
    // the caller's thread only takes a lock and wakes the writer.
    void schedule(const QString& key, Job job);

    // Waits until no job is waiting or running, or until the deadline. True when idle.
    bool waitForIdle(Clock::time_point deadline);

    // The keys of the jobs waiting or running now, in the order they will finish.
    QStringList unfinished() const;

    // Waits like waitForIdle; when the deadline passes first, says on stderr which files of the
    // folder could not be written in time (their writes go on while the process lives). `limit`
    // is named in the message.
    bool finish(std::chrono::milliseconds limit);
    // finish() for every writer, all within one limit. True when every writer became idle.
    static bool finishAll(std::chrono::milliseconds limit);

    // Writes the bytes to the file whole and atomically: a temporary file beside it, flushed to
    // the disk, then renamed over it; a reader sees the old or the new content, never a part,
    // also when the process is killed at any moment. False when anything failed (the old file
    // then stays as it was).
    static bool writeAtomically(const QString& path, const QByteArray& bytes);

    // How long the thread stays without work before it ends.
    static constexpr std::chrono::seconds idleLinger{10};

private:
    explicit StoreWriter(QString folder);
    void run();

    const QString folder_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a job was queued
    std::condition_variable idle_;  // the queue ran empty
    struct Slot {
        QString key;
        Job job;
    };
    std::deque<Slot> queue_;
    QString running_;  // the key of the job the thread runs now
    bool busy_ = false;
    bool threadAlive_ = false;
};

}  // namespace tarnwick
