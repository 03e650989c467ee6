#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

#include "ConnectionConfig.h"
#include "QueryHistoryItem.h"
#include "SavedQuery.h"

namespace tarnwick {

// The four stored collections of one storage folder and their files.
//
// Every AppStore of the process that uses the same storage folder holds the same
// StoreCollections, so two windows never drop each other's changes: what one store changes,
// the other sees, and both re-emit the change signals. The object is made, and the files are
// read, when the first store for the folder is created; it goes when the last such store goes.
// GUI thread only.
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

    const QMap<QString, QString>& drafts() const { return m_drafts; }
    // Inserts or replaces one draft (its file is not written here).
    void setDraft(const QString& key, const QString& sql);

    // Emits the change signal of a list (drafts have none).
    void notifyChanged(File file);

    // Writes one collection's file whole and atomically. Failures are ignored: the collection
    // keeps its value and the next write of the same file brings it up to date. A file that
    // existed but could not be read at load is first moved aside (see moveAsideIfUnreadable).
    void write(File file);

Q_SIGNALS:
    void connectionsChanged();
    void savedQueriesChanged();
    void historyChanged();

private:
    explicit StoreCollections(QString folder);

    void load();
    // Before the first write over a file that existed but did not decode, renames it to
    // "<name>.unreadable-<UTC time>" so that its records survive. False when it is still there.
    bool moveAsideIfUnreadable(File file, const QString& path);

    QString m_folder;
    std::array<bool, 4> m_unreadable{};
    QMap<QString, QString> m_drafts;
    // Each draft already encoded as its JSON member ("key":"text"), so that a keystroke
    // encodes one draft and not all of them.
    QMap<QString, QByteArray> m_draftMembers;
};

}  // namespace tarnwick
