#include "core/AppStore.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

#include "core/StoreCollections.h"
#include "core/StoreWriter.h"
#include "core/Uuid.h"

namespace tarnwick {

using File = StoreCollections::File;

AppStore::AppStore(QObject* parent)
    : QObject(parent), m_shared(StoreCollections::forFolder(storageDirectory())) {
    connect(m_shared.get(), &StoreCollections::connectionsChanged, this,
            &AppStore::connectionsChanged);
    connect(m_shared.get(), &StoreCollections::savedQueriesChanged, this,
            &AppStore::savedQueriesChanged);
    connect(m_shared.get(), &StoreCollections::historyChanged, this, &AppStore::historyChanged);
}

AppStore::~AppStore() = default;

QString AppStore::storageDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/Tarnwick");
    QDir().mkpath(folder);  // a failure shows in the file operation that follows
    return folder;
}

bool AppStore::waitForWrites(std::chrono::milliseconds limit) {
    return StoreWriter::finishAll(limit);
}

const QList<ConnectionConfig>& AppStore::connections() const {
    return m_shared->connections;
}

const QList<SavedQuery>& AppStore::savedQueries() const {
    return m_shared->savedQueries;
}

const QList<QueryHistoryItem>& AppStore::history() const {
    return m_shared->history;
}

void AppStore::setActiveConnectionID(std::optional<QUuid> id) {
    if (id == m_activeConnectionID)
        return;
    m_activeConnectionID = id;
    Q_EMIT activeConnectionIDChanged();
}

const QMap<QString, QString>& AppStore::drafts() const {
    return m_shared->drafts();
}

std::optional<QString> AppStore::draft(const QUuid& connectionID) const {
    const QMap<QString, QString>& drafts = m_shared->drafts();
    const auto it = drafts.constFind(uuidText(connectionID));
    if (it == drafts.constEnd())
        return std::nullopt;
    return *it;
}

void AppStore::saveDraft(const QString& sql, const QUuid& connectionID) {
    m_shared->setDraft(uuidText(connectionID), sql);
    m_shared->write(File::drafts);
}

std::optional<ConnectionConfig> AppStore::connection(const std::optional<QUuid>& id) const {
    if (!id)
        return std::nullopt;
    for (const ConnectionConfig& c : m_shared->connections) {
        if (c.id == *id)
            return c;
    }
    return std::nullopt;
}

void AppStore::upsertConnection(const ConnectionConfig& profile) {
    QList<ConnectionConfig>& list = m_shared->connections;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ConnectionConfig& c) { return c.id == profile.id; });
    if (it != list.end())
        *it = profile;
    else
        list.append(profile);
    m_shared->notifyChanged(File::connections);
    m_shared->write(File::connections);
}

void AppStore::deleteConnection(const ConnectionConfig& profile) {
    const QUuid id = profile.id;
    m_shared->connections.removeIf([&](const ConnectionConfig& c) { return c.id == id; });
    m_shared->notifyChanged(File::connections);
    removeSecrets(id);
    if (m_activeConnectionID == id)
        setActiveConnectionID(std::nullopt);
    m_shared->write(File::connections);
}

void AppStore::saveQuery(const SavedQuery& query) {
    QList<SavedQuery>& list = m_shared->savedQueries;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const SavedQuery& q) { return q.id == query.id; });
    if (it != list.end())
        *it = query;
    else
        list.append(query);
    m_shared->notifyChanged(File::savedQueries);
    std::stable_sort(list.begin(), list.end(), [](const SavedQuery& a, const SavedQuery& b) {
        return a.updatedAt > b.updatedAt;
    });
    m_shared->notifyChanged(File::savedQueries);
    m_shared->write(File::savedQueries);
}

void AppStore::deleteSavedQuery(const SavedQuery& query) {
    const QUuid id = query.id;
    m_shared->savedQueries.removeIf([&](const SavedQuery& q) { return q.id == id; });
    m_shared->notifyChanged(File::savedQueries);
    m_shared->write(File::savedQueries);
}

QList<SavedQuery> AppStore::sortedSavedQueries(const std::optional<QUuid>& connectionID) const {
    QList<SavedQuery> sorted = m_shared->savedQueries;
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
    QList<QueryHistoryItem>& list = m_shared->history;
    list.prepend(entry);
    m_shared->notifyChanged(File::history);
    if (list.size() > maxHistory) {
        list.resize(maxHistory);
        m_shared->notifyChanged(File::history);
    }
    m_shared->write(File::history);
}

void AppStore::clearHistory() {
    m_shared->history.clear();
    m_shared->notifyChanged(File::history);
    m_shared->write(File::history);
}

QList<QueryHistoryItem> AppStore::historyForConnection(
    const std::optional<QUuid>& connectionID) const {
    if (!connectionID)
        return m_shared->history;
    QList<QueryHistoryItem> entries;
    for (const QueryHistoryItem& h : m_shared->history) {
        if (h.connectionID == connectionID)
            entries.append(h);
    }
    return entries;
}

}  // namespace tarnwick
