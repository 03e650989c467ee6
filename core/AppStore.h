#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>

#include "core/AWSSecretCredentials.h"
#include "core/ConnectionConfig.h"
#include "core/Keychain.h"
#include "core/KeychainError.h"
#include "core/QueryHistoryItem.h"
#include "core/SavedQuery.h"

namespace tarnwick {

class StoreCollections;

// The user's stored data for one window: connection profiles, saved queries, the statement
// history and the per-profile SQL drafts, each kept in a JSON file of the storage folder
// (storageDirectory()): "connections.json", "savedQueries.json", "history.json" and
// "drafts.json". Besides them it holds which profile the window has open (activeConnectionID)
// and an in-memory cache of the profiles' secrets, which live in the keyring (Keychain.h).
//
// Files are read once, when the first store of the process is created; every operation that may
// change a collection schedules a whole, atomic rewrite of that collection's file, also when it
// changed nothing. The rewrite runs on the storage folder's writer thread (StoreWriter), one for
// all stores of the folder; a rewrite still waiting when the same file changes again is replaced
// by the newer one, so the file always ends at the latest state. When the last store of the
// folder goes (the last window closes, the application quits) it waits for the queued rewrites,
// at most two seconds, and then names on stderr the files it could not write. A process killed at
// any moment leaves every file whole; the temporary files that such a kill can leave beside them
// are removed when the files are next read.
//
// Storage is best effort: no operation reports a file failure; a failed write leaves the change
// in memory and the next write of that file brings it up to date. A file that
// is missing or does not decode as a whole (one bad record is enough) loads as an empty
// collection; before it is first written over, the undecodable file is renamed to
// "<name>.unreadable-<UTC time>" in the same folder, so no record is lost silently.
//
// Stores share their collections: every AppStore of the process refers to the same four
// collections, so two windows that each change them never drop each other's changes, and every
// store emits the change signals for a change made through any of them. activeConnectionID and
// the secrets cache belong to each store alone.
//
// Change signals come after the change, once per change: saveQuery changes savedQueries twice
// (the upsert, then the sort) and so emits twice; appendHistory emits twice when it trims
// (the insert, then the trim); deleteConnection emits connectionsChanged and, when it clears
// the open profile, activeConnectionIDChanged. Changes of drafts and of the secrets cache emit
// nothing.
//
// Lives on the GUI thread and is used only there; every call returns without waiting for the disk.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QList<tarnwick::ConnectionConfig> connections READ connections NOTIFY connectionsChanged)
    Q_PROPERTY(
        QList<tarnwick::SavedQuery> savedQueries READ savedQueries NOTIFY savedQueriesChanged)
    Q_PROPERTY(QList<tarnwick::QueryHistoryItem> history READ history NOTIFY historyChanged)
    Q_PROPERTY(std::optional<QUuid> activeConnectionID READ activeConnectionID WRITE
                   setActiveConnectionID NOTIFY activeConnectionIDChanged)

public:
    // The history limit, enforced when an entry is appended (a longer file loads whole).
    static constexpr qsizetype maxHistory = 200;

    // Reads the four files (or joins the collections another store of the process already
    // holds). activeConnectionID starts absent and the secrets cache empty.
    explicit AppStore(QObject* parent = nullptr);
    // The same with the secrets kept in `keyring` instead of the system keyring (tests inject
    // failures this way). The keyring must outlive the store.
    explicit AppStore(KeychainBackend& keyring, QObject* parent = nullptr);
    ~AppStore() override;

    // The storage folder: the user's data location + "/Tarnwick" (on Linux
    // ~/.local/share/Tarnwick, following XDG_DATA_HOME). Created, with its parents, every time
    // it is asked for; a failure to create it is ignored.
    static QString storageDirectory();

    // Waits until every scheduled file write of the process (all storage folders) has been done
    // or has failed, at most `limit`. When the limit passes first, names the files not yet
    // written on stderr and gives false. Call it before the process ends while stores are still
    // alive (the last store of a folder waits by itself when it goes), and before reading the
    // files from outside.
    static bool waitForWrites(std::chrono::milliseconds limit = std::chrono::seconds(2));

    // ---- Observed state

    // The profiles in list order: file order at start, new profiles appended at the end.
    const QList<ConnectionConfig>& connections() const;
    // The saved queries: file order at start; newest updatedAt first after every saveQuery.
    const QList<SavedQuery>& savedQueries() const;
    // The console runs of every profile, newest first.
    const QList<QueryHistoryItem>& history() const;

    // The profile whose workspace this window shows; absent on the connection screen. Never
    // stored. Writing it is how a screen connects, switches and disconnects; the signal comes
    // only when the value changes.
    std::optional<QUuid> activeConnectionID() const { return activeConnectionID_; }
    void setActiveConnectionID(std::optional<QUuid> id);

    // ---- Drafts (no signal)

    // The console text per profile, keyed by the profile id as upper-case UUID text. Keys in any
    // other form (a hand-edited file) stay as they are and are never found by draft().
    const QMap<QString, QString>& drafts() const;
    // The draft stored under the profile's upper-case key, or nothing.
    std::optional<QString> draft(const QUuid& connectionID) const;
    // Sets the profile's draft (any text, the empty one too) and rewrites "drafts.json".
    void saveDraft(const QString& sql, const QUuid& connectionID);

    // ---- Profiles

    // The first profile with this id in list order; nothing for an absent or unknown id.
    std::optional<ConnectionConfig> connection(const std::optional<QUuid>& id) const;
    // Replaces the first profile with the same id, in its place, or appends the profile;
    // rewrites "connections.json".
    void upsertConnection(const ConnectionConfig& profile);
    // Removes every profile with the profile's id (only the id is used), its cached secrets and
    // its keyring items (failures ignored), clears activeConnectionID when it is that id, and
    // rewrites "connections.json". The profile's draft, saved queries and history stay.
    void deleteConnection(const ConnectionConfig& profile);

    // ---- Saved queries

    // Replaces the first entry with the same id, in its place, or appends it; then sorts the
    // list stably by updatedAt, later first; rewrites "savedQueries.json".
    void saveQuery(const SavedQuery& query);
    // Removes every entry with the query's id; rewrites "savedQueries.json".
    void deleteSavedQuery(const SavedQuery& query);
    // A sorted copy: the queries whose connectionID equals connectionID first (an absent one
    // matches an absent one), each group newest updatedAt first, stable for equal instants.
    QList<SavedQuery> sortedSavedQueries(const std::optional<QUuid>& connectionID) const;

    // ---- History

    // Inserts the entry at the front, trims the history to maxHistory entries by dropping the
    // oldest ones, and rewrites "history.json".
    void appendHistory(const QueryHistoryItem& entry);
    // Empties the history of every profile; rewrites "history.json".
    void clearHistory();
    // With an id, the entries of that profile (entries without a connectionID left out); with
    // none, the whole history; in stored order, newest first.
    QList<QueryHistoryItem> historyForConnection(const std::optional<QUuid>& connectionID) const;

    // ---- Secrets (the profile's id is all that is used of it)

    // The profile's secrets: the cache entry when there is one, else read from the keyring and
    // cached. A missing or unreadable item (a locked keyring, any failure) reads as no value:
    // an empty secretAccessKey or an absent sessionToken. Once cached, the keyring is not read
    // again for the profile by this store.
    AWSSecretCredentials credentials(const ConnectionConfig& profile);
    // Saves the secret access key, then the session token (an absent or empty token deletes
    // the token item), and caches the credentials as given. Throws KeychainError at the first
    // failure: a failed secret leaves items and cache as they were; a failed token leaves the
    // new secret saved and the cache unchanged.
    void saveCredentials(const AWSSecretCredentials& credentials, const ConnectionConfig& profile);
    // The cache entry of the profile, or nothing; reads nothing.
    std::optional<AWSSecretCredentials> cachedCredentials(const ConnectionConfig& profile) const;
    // The secrets cache, by profile id. In memory only; each store has its own.
    const QHash<QUuid, AWSSecretCredentials>& credentialCache() const { return credentialCache_; }
    // Inserts or replaces the profile's cache entry without touching the keyring.
    void setCredentialCacheEntry(const QUuid& profileID, const AWSSecretCredentials& credentials);

Q_SIGNALS:
    void connectionsChanged();
    void savedQueriesChanged();
    void historyChanged();
    void activeConnectionIDChanged();

private:
    // Step of deleteConnection: drops the cache entry and both keyring items.
    void removeSecrets(const QUuid& profileID);

    std::shared_ptr<StoreCollections> shared_;
    std::optional<QUuid> activeConnectionID_;
    Keychain keychain_;
    QHash<QUuid, AWSSecretCredentials> credentialCache_;
};

}  // namespace tarnwick
