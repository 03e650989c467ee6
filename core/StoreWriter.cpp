#include "core/StoreWriter.h"

#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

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

StoreWriter::StoreWriter(QString folder) : m_folder(std::move(folder)) {}

void StoreWriter::schedule(const QString& key, Job job) {
    Job replaced;  // destroyed outside the lock: it may hold the last copy of a large snapshot
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&](const Slot& slot) { return slot.key == key; });
        if (it != m_queue.end()) {
            replaced = std::exchange(it->job, std::move(job));
        } else {
            m_queue.push_back(Slot{key, std::move(job)});
        }
        if (!m_threadAlive) {
            try {
                std::thread([this] { run(); }).detach();
                m_threadAlive = true;
            } catch (const std::system_error&) {
                // No thread to be had now: the job stays queued and the next schedule tries
                // again; a store operation never fails towards its caller.
            }
        }
    }
    m_wake.notify_one();
}

void StoreWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_wake.wait_for(lock, idleLinger, [this] { return !m_queue.empty(); })) {
            // Nothing to do for a while: end; the next schedule starts a new thread.
            m_threadAlive = false;
            return;
        }
        Slot slot = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = slot.key;
        m_busy = true;
        lock.unlock();
        slot.job();
        slot.job = nullptr;  // drop the snapshot before taking the lock again
        lock.lock();
        m_busy = false;
        m_running.clear();
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

bool StoreWriter::waitForIdle(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_until(lock, deadline, [this] { return m_queue.empty() && !m_busy; });
}

QStringList StoreWriter::unfinished() const {
    std::lock_guard lock(m_mutex);
    QStringList keys;
    if (m_busy)
        keys << m_running;
    for (const Slot& slot : m_queue) {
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
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace tarnwick
