#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <memory>

#include "core/ConnectionConfig.h"
#include "core/QueryHistoryItem.h"
#include "core/SavedQuery.h"

namespace tarnwick {

class StoreWriter;

// The four stored collections of one storage folder and their files.
//
// Every AppStore of the process that uses the same storage folder holds the same
// StoreCollections, so two windows never drop each other's changes: what one store changes,
// the other sees, and both re-emit the change signals. The object is made, and the files are
// read, when the first store for the folder is created; it goes when the last such store goes,
// after waiting (at most writeWaitLimit) for the folder's queued writes.
//
// The files are written on the folder's StoreWriter thread: write() takes a snapshot of the
// collection (the lists and maps share their data until the next change, so this costs no copy)
// and queues the encoding and the atomic rewrite. Everything else is GUI thread only.
class StoreCollections : public QObject {
    Q_OBJECT

public:
    enum class File { connections, savedQueries, history, drafts };

    // The collections of the folder, read from its files when no store holds them yet.
    static std::shared_ptr<StoreCollections> forFolder(const QString& folder);

    ~StoreCollections() override;

    static QString fileName(File file);

    // The content of "drafts.json": one compact JSON object, member name = key, value = draft,
    // in the same form json::writeCompact gives.
    static QByteArray encodeDrafts(const QMap<QString, QString>& drafts);

    QList<ConnectionConfig> connections;
    QList<SavedQuery> savedQueries;
    QList<QueryHistoryItem> history;

    const QMap<QString, QString>& drafts() const { return drafts_; }
    // Inserts or replaces one draft (its file is not written here).
    void setDraft(const QString& key, const QString& sql);

    // Emits the change signal of a list (drafts have none).
    void notifyChanged(File file);

    // Queues a whole, atomic rewrite of one collection's file with its current value; a queued
    // rewrite of the same file that has not started is replaced. Failures are ignored: the
    // collection keeps its value and the next write of the same file brings it up to date. A
    // file that existed but could not be read at load is first moved aside (renamed to
    // "<name>.unreadable-<UTC time>").
    void write(File file);

    // How long the last store of a folder waits for the folder's queued writes when it goes.
    static constexpr std::chrono::milliseconds writeWaitLimit{2000};

    // Whether a name in the storage folder is a temporary file that the atomic writer of one of
    // the four files leaves behind when the process is killed during a write.
    static bool isWriteLeftover(const QString& name);

Q_SIGNALS:
    void connectionsChanged();
    void savedQueriesChanged();
    void historyChanged();

private:
    explicit StoreCollections(QString folder);

    void load();

    QString folder_;
    StoreWriter& writer_;
    // Per file: it existed at load but did not decode, and has not been moved aside yet. Written
    // at load, then only by the jobs on the writer thread.
    std::shared_ptr<std::array<bool, 4>> unreadable_ = std::make_shared<std::array<bool, 4>>();
    QMap<QString, QString> drafts_;
    // Each draft already encoded as its JSON member ("key":"text"), so that a keystroke
    // encodes one draft and not all of them.
    QMap<QString, QByteArray> draftMembers_;
};

}  // namespace tarnwick
