// One file of the storage folder, of any content, read and written back through AppStore:
// loading never crashes, and a file that loads, once the store has rewritten it, loads again to
// exactly the records the store held when it wrote it.
//
// Built once per file: TARNWICK_FUZZ_STORE_FILE names it ("connections", "savedQueries",
// "history" or "drafts"). Each input becomes the file in a private data folder; the other three
// files are absent. The store then makes the smallest change that rewrites the file (the same
// profile upserted, an unknown saved query deleted, one history entry appended, one draft
// saved), and a second store, reading the folder afresh, must see what the first one held.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/AppStore.h"
#include "core/JsonRecord.h"

using namespace tarnwick;

namespace {

constexpr std::string_view kFile = TARNWICK_FUZZ_STORE_FILE;

const QUuid kProbeID = QUuid::fromString(u"6f1c2d3e-4b5a-4978-8695-a4b3c2d1e0f9");

QTemporaryDir* dataHome = nullptr;
QString folder;

template <typename T>
json::Json toJson(const QList<T>& list) {
    json::Json j = json::Json::array();
    for (const T& element : list)
        j.push_back(element.toJson());
    return j;
}

[[maybe_unused]] json::Json toJson(const QMap<QString, QString>& drafts) {
    json::Json j = json::Json::object();
    for (auto it = drafts.constBegin(); it != drafts.constEnd(); ++it)
        j[it.key().toStdString()] = it.value().toStdString();
    return j;
}

// The records of the fuzzed file as the store holds them, exactly (not up to canonical
// equivalence, as the records' own equality would compare texts).
json::Json held(const AppStore& store) {
    if constexpr (kFile == "connections")
        return toJson(store.connections());
    else if constexpr (kFile == "savedQueries")
        return toJson(store.savedQueries());
    else if constexpr (kFile == "history")
        return toJson(store.history());
    else
        return toJson(store.drafts());
}

// Rewrites the fuzzed file through an ordinary store operation; gives the records the store
// must hold afterwards, worked out from the ones it loaded.
json::Json rewrite(AppStore& store) {
    if constexpr (kFile == "connections") {
        QList<ConnectionConfig> expected = store.connections();
        if (expected.isEmpty()) {
            ConnectionConfig profile;
            profile.id = kProbeID;
            profile.name = QStringLiteral("probe");
            expected.append(profile);
        }
        store.upsertConnection(expected.first());
        return toJson(expected);
    } else if constexpr (kFile == "savedQueries") {
        QList<SavedQuery> expected = store.savedQueries();
        expected.removeIf([](const SavedQuery& q) { return q.id == kProbeID; });
        SavedQuery query;
        query.id = kProbeID;
        store.deleteSavedQuery(query);
        return toJson(expected);
    } else if constexpr (kFile == "history") {
        QueryHistoryItem entry;
        entry.id = kProbeID;
        entry.sql = QStringLiteral("SELECT 1");
        entry.ranAt = 12345.5;
        entry.succeeded = true;
        entry.rowCount = 1;
        QList<QueryHistoryItem> expected = store.history();
        expected.prepend(entry);
        expected = expected.first(std::min(expected.size(), AppStore::maxHistory));
        store.appendHistory(entry);
        return toJson(expected);
    } else {
        const QString sql = QStringLiteral("SELECT 1 -- probe");
        QMap<QString, QString> expected = store.drafts();
        store.saveDraft(sql, kProbeID);
        expected.insert(kProbeID.toString(QUuid::WithoutBraces).toUpper(), sql);
        return toJson(expected);
    }
}

void clearFolder() {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

void fail(const char* what, const json::Json& expected, const json::Json& actual) {
    std::fprintf(stderr, "%s\nexpected: %s\nactual:   %s\n", what, expected.dump().c_str(),
                 actual.dump().c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The store's folder is $XDG_DATA_HOME/Tarnwick; a private one, in memory when possible.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    dataHome = new QTemporaryDir(base + QStringLiteral("/tarnwick-fuzz-XXXXXX"));
    if (!dataHome->isValid())
        std::abort();
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome->path()));
    new QCoreApplication(*argc, *argv);
    folder = AppStore::storageDirectory();
    // The temporary folder goes at exit even when the fuzzer stops the process itself.
    std::atexit([] { delete dataHome; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    clearFolder();
    {
        QFile file(folder + u'/' + QString::fromLatin1(kFile.data(), kFile.size()) +
                   QStringLiteral(".json"));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                static_cast<qint64>(size))
            std::abort();
    }

    json::Json written;
    {
        AppStore store;
        const json::Json expected = rewrite(store);
        written = held(store);
        if (written != expected)
            fail("the store lost or changed records it loaded", expected, written);
    }
    AppStore reread;
    if (const json::Json loaded = held(reread); loaded != written)
        fail("the rewritten file does not load to the records the store wrote", written, loaded);
    return 0;
}
