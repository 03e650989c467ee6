#include "core/StoreWriter.h"

#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/Logging.h"

namespace tarnwick {

namespace {

// Never destroyed: a writer thread may still be finishing a job while the process exits, and it
// must find its writer in place.
QHash<QString, StoreWriter*>& writers() {
    static auto* byFolder = new QHash<QString, StoreWriter*>;
    return *byFolder;
}

}  // namespace

StoreWriter& StoreWriter::forFolder(const QString& folder) {
    StoreWriter*& writer = writers()[folder];
    if (!writer)
        writer = new StoreWriter(folder);
    return *writer;
}

QList<StoreWriter*> StoreWriter::all() {
    return writers().values();
}

StoreWriter::StoreWriter(QString folder) : folder_(std::move(folder)) {}

void StoreWriter::schedule(const QString& key, Job job) {
    Job replaced;  // destroyed outside the lock: it may hold the last copy of a large snapshot
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(queue_.begin(), queue_.end(),
                                     [&](const Slot& slot) { return slot.key == key; });
        if (it != queue_.end()) {
            replaced = std::exchange(it->job, std::move(job));
        } else {
            queue_.push_back(Slot{key, std::move(job)});
        }
        if (!threadAlive_) {
            try {
                std::thread([this] { run(); }).detach();
                threadAlive_ = true;
            } catch (const std::system_error&) {
                // No thread to be had now: the job stays queued and the next schedule tries
                // again; a store operation never fails towards its caller.
            }
        }
    }
    wake_.notify_one();
}

void StoreWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!wake_.wait_for(lock, idleLinger, [this] { return !queue_.empty(); })) {
            // Nothing to do for a while: end; the next schedule starts a new thread.
            threadAlive_ = false;
            return;
        }
        Slot slot = std::move(queue_.front());
        queue_.pop_front();
        running_ = slot.key;
        busy_ = true;
        lock.unlock();
        slot.job();
        slot.job = nullptr;  // drop the snapshot before taking the lock again
        lock.lock();
        busy_ = false;
        running_.clear();
        if (queue_.empty())
            idle_.notify_all();
    }
}

bool StoreWriter::waitForIdle(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return idle_.wait_until(lock, deadline, [this] { return queue_.empty() && !busy_; });
}

QStringList StoreWriter::unfinished() const {
    std::lock_guard lock(mutex_);
    QStringList keys;
    if (busy_)
        keys << running_;
    for (const Slot& slot : queue_) {
        if (!keys.contains(slot.key))
            keys << slot.key;
    }
    return keys;
}

namespace {

void reportUnfinished(const StoreWriter& writer, std::chrono::milliseconds limit) {
    QStringList paths;
    for (const QString& key : writer.unfinished()) {
        if (!key.isEmpty())  // jobs without a key write no file of their own
            paths << writer.folder() + u'/' + key;
    }
    if (paths.isEmpty())
        return;
    const QByteArray line =
        QStringLiteral("Tarnwick: gave up waiting after %1 ms; not written: %2\n")
            .arg(limit.count())
            .arg(paths.join(QStringLiteral(", ")))
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

bool StoreWriter::finish(std::chrono::milliseconds limit) {
    if (waitForIdle(Clock::now() + limit))
        return true;
    reportUnfinished(*this, limit);
    return false;
}

bool StoreWriter::finishAll(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    bool idle = true;
    for (StoreWriter* writer : all()) {
        if (!writer->waitForIdle(deadline)) {
            reportUnfinished(*writer, limit);
            idle = false;
        }
    }
    return idle;
}

bool StoreWriter::writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    const auto failed = [&out, &path] {
        qCWarning(lcCore).noquote()
            << QStringLiteral("could not write the store file %1: %2").arg(path, out.errorString());
        return false;
    };
    if (!out.open(QIODevice::WriteOnly))
        return failed();
    if (out.write(bytes) != bytes.size()) {
        failed();
        out.cancelWriting();
        return false;
    }
    return out.commit() || failed();
}

}  // namespace tarnwick
