/*
 * Implements the collection side of AppStore. Every store holds a shared pointer to the folder's
 * StoreCollections, so reads return its lists by reference and every mutator edits those shared
 * lists in place. Each change is followed by notifyChanged for that collection, and the mutator
 * ends by asking for a write of the collection's file. Drafts are the exception: saveDraft goes
 * through setDraft and write alone and makes no notifyChanged call. The active profile id is the
 * only state kept in the store itself.
 */
#include "core/AppStore.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

#include "core/StoreCollections.h"
#include "core/StoreWriter.h"
#include "core/Uuid.h"

namespace tarnwick {

using File = StoreCollections::File;

// Delegates to the main constructor with the system keychain backend.
AppStore::AppStore(QObject* parent) : AppStore(systemKeychainBackend(), parent) {}

AppStore::AppStore(KeychainBackend& keyring, QObject* parent)
    : QObject(parent),
      shared_(StoreCollections::forFolder(storageDirectory())),
      keychain_(keyring) {
    // Re-emits the shared collections' signals from this store, so observers of any window see
    // changes made through another store; without these connections only direct callers would
    // learn of a change.
    connect(shared_.get(), &StoreCollections::connectionsChanged, this,
            &AppStore::connectionsChanged);
    connect(shared_.get(), &StoreCollections::savedQueriesChanged, this,
            &AppStore::savedQueriesChanged);
    connect(shared_.get(), &StoreCollections::historyChanged, this, &AppStore::historyChanged);
}

AppStore::~AppStore() = default;

QString AppStore::storageDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Used when Qt reports no writable data location.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/Tarnwick");
    // The result of mkpath is ignored; a missing folder surfaces later as failed reads or writes.
    QDir().mkpath(folder);  // a failure shows in the file operation that follows
    return folder;
}

bool AppStore::waitForWrites(std::chrono::milliseconds limit) {
    return StoreWriter::finishAll(limit);
}

const QList<ConnectionConfig>& AppStore::connections() const {
    return shared_->connections;
}

const QList<SavedQuery>& AppStore::savedQueries() const {
    return shared_->savedQueries;
}

const QList<QueryHistoryItem>& AppStore::history() const {
    return shared_->history;
}

void AppStore::setActiveConnectionID(std::optional<QUuid> id) {
    // Optional equality: two absent values, or two equal ids, count as no change and emit nothing.
    if (id == activeConnectionID_)
        return;
    activeConnectionID_ = id;
    Q_EMIT activeConnectionIDChanged();
}

const QMap<QString, QString>& AppStore::drafts() const {
    return shared_->drafts();
}

std::optional<QString> AppStore::draft(const QUuid& connectionID) const {
    const QMap<QString, QString>& drafts = shared_->drafts();
    // The lookup key is uuidText of the id, so stored keys in any other text form never match
    // here.
    const auto it = drafts.constFind(uuidText(connectionID));
    if (it == drafts.constEnd())
        return std::nullopt;
    return *it;
}

void AppStore::saveDraft(const QString& sql, const QUuid& connectionID) {
    // There is no notifyChanged call, which is why draft changes emit no signal.
    shared_->setDraft(uuidText(connectionID), sql);
    shared_->write(File::drafts);
}

std::optional<ConnectionConfig> AppStore::connection(const std::optional<QUuid>& id) const {
    if (!id)
        return std::nullopt;
    // Linear scan that returns a copy of the first match, so any later duplicates of the id are
    // never returned.
    for (const ConnectionConfig& c : shared_->connections) {
        if (c.id == *id)
            return c;
    }
    return std::nullopt;
}

void AppStore::upsertConnection(const ConnectionConfig& profile) {
    QList<ConnectionConfig>& list = shared_->connections;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ConnectionConfig& c) { return c.id == profile.id; });
    if (it != list.end())
        *it = profile;
    else
        list.append(profile);
    // The notification comes before the write is scheduled, so observers see the new list before
    // any file work.
    shared_->notifyChanged(File::connections);
    shared_->write(File::connections);
}

void AppStore::deleteConnection(const ConnectionConfig& profile) {
    const QUuid id = profile.id;
    // removeIf drops every duplicate of the id, not just the first.
    shared_->connections.removeIf([&](const ConnectionConfig& c) { return c.id == id; });
    shared_->notifyChanged(File::connections);
    // Secrets go before the active id is cleared, so connectionsChanged is emitted before
    // activeConnectionIDChanged.
    removeSecrets(id);
    if (activeConnectionID_ == id)
        setActiveConnectionID(std::nullopt);
    shared_->write(File::connections);
}

void AppStore::saveQuery(const SavedQuery& query) {
    QList<SavedQuery>& list = shared_->savedQueries;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const SavedQuery& q) { return q.id == query.id; });
    if (it != list.end())
        *it = query;
    else
        list.append(query);
    shared_->notifyChanged(File::savedQueries);
    // The stable sort keeps the earlier relative order of entries whose updatedAt values are
    // equal; the second notifyChanged reports the reordering.
    std::stable_sort(list.begin(), list.end(), [](const SavedQuery& a, const SavedQuery& b) {
        return a.updatedAt > b.updatedAt;
    });
    shared_->notifyChanged(File::savedQueries);
    shared_->write(File::savedQueries);
}

void AppStore::deleteSavedQuery(const SavedQuery& query) {
    const QUuid id = query.id;
    shared_->savedQueries.removeIf([&](const SavedQuery& q) { return q.id == id; });
    shared_->notifyChanged(File::savedQueries);
    shared_->write(File::savedQueries);
}

QList<SavedQuery> AppStore::sortedSavedQueries(const std::optional<QUuid>& connectionID) const {
    QList<SavedQuery> sorted = shared_->savedQueries;
    // Matching entries sort before non-matching ones, and each group is ordered newest first. For
    // example, with id X and entries A(X, t1), B(none, t3) and C(X, t2), where t2 is later than
    // t1, the result is C, A, B.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const SavedQuery& a, const SavedQuery& b) {
        const bool aMatches = a.connectionID == connectionID;
        const bool bMatches = b.connectionID == connectionID;
        if (aMatches != bMatches)
            return aMatches;
        return a.updatedAt > b.updatedAt;
    });
    return sorted;
}

void AppStore::appendHistory(const QueryHistoryItem& entry) {
    QList<QueryHistoryItem>& list = shared_->history;
    list.prepend(entry);
    shared_->notifyChanged(File::history);
    // A history of 200 entries grows to 201 with the prepend, and resize then drops the last
    // entry, which is the oldest.
    if (list.size() > maxHistory) {
        list.resize(maxHistory);
        shared_->notifyChanged(File::history);
    }
    shared_->write(File::history);
}

void AppStore::clearHistory() {
    shared_->history.clear();
    shared_->notifyChanged(File::history);
    shared_->write(File::history);
}

QList<QueryHistoryItem> AppStore::historyForConnection(
    const std::optional<QUuid>& connectionID) const {
    // An absent id returns a copy of every entry; with an id present, entries without a
    // connectionID never compare equal to it.
    if (!connectionID)
        return shared_->history;
    QList<QueryHistoryItem> entries;
    for (const QueryHistoryItem& h : shared_->history) {
        if (h.connectionID == connectionID)
            entries.append(h);
    }
    return entries;
}

}  // namespace tarnwick
