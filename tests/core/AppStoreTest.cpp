// AppStore over real files in a temporary storage folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>

#include "StoreTestSupport.h"
#include "WriterGate.h"
#include "core/AppStore.h"
#include "core/JsonRecord.h"
#include "core/StoreCollections.h"
#include "core/StoreWriter.h"
#include "core/Uuid.h"

using namespace tarnwick;
using namespace tarnwick::testing;
using json::Json;

namespace {

// Each test runs against its own storage folder, set up by DataHomeTest.
class AppStoreTest : public DataHomeTest {
protected:
    // The file as it is on disk now, without waiting for queued writes.
    std::optional<QByteArray> fileNow(const QString& name) const {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }
};

// Encodes a list as a compact JSON array through each element's toJson. Tests use it to seed store
// files and compare them against what the store wrote.
template <typename T>
QByteArray arrayBytes(const QList<T>& list) {
    Json j = Json::array();
    for (const T& element : list)
        j.push_back(element.toJson());
    return json::writeCompact(j);
}

// The reverse of arrayBytes: parses the bytes and decodes each element with T::fromJson.
template <typename T>
QList<T> readArray(const QByteArray& bytes) {
    QList<T> list;
    for (const Json& element : json::parse(bytes))
        list.append(T::fromJson(element));
    return list;
}

QStringList names(const QList<ConnectionConfig>& list) {
    QStringList out;
    for (const auto& c : list)
        out << c.name;
    return out;
}

QStringList names(const QList<SavedQuery>& list) {
    QStringList out;
    for (const auto& q : list)
        out << q.name;
    return out;
}

QStringList sqls(const QList<QueryHistoryItem>& list) {
    QStringList out;
    for (const auto& h : list)
        out << h.sql;
    return out;
}

// The signal counts of one store.
struct Spies {
    // Each spy counts the emissions of one of the store's four change signals from construction
    // on.
    explicit Spies(AppStore& s)
        : connections(&s, &AppStore::connectionsChanged),
          savedQueries(&s, &AppStore::savedQueriesChanged),
          history(&s, &AppStore::historyChanged),
          active(&s, &AppStore::activeConnectionIDChanged) {}
    QSignalSpy connections, savedQueries, history, active;
};

// The four files a store keeps in its folder.
const QStringList kFiles = {QStringLiteral("connections.json"), QStringLiteral("savedQueries.json"),
                            QStringLiteral("history.json"), QStringLiteral("drafts.json")};

TEST_F(AppStoreTest, FirstStartCreatesTheFolderAndWritesNothing) {
    // A nested folder that does not exist yet, to check that the store creates every level.
    switchDataHome(QStringLiteral("not/yet/there"));
    AppStore store;
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    // Loading alone writes nothing; a file appears only once its collection changes.
    EXPECT_TRUE(folderEntries().isEmpty());
    EXPECT_TRUE(store.connections().isEmpty());
    EXPECT_TRUE(store.savedQueries().isEmpty());
    EXPECT_TRUE(store.history().isEmpty());
    EXPECT_TRUE(store.drafts().isEmpty());
    EXPECT_FALSE(store.activeConnectionID().has_value());
    EXPECT_TRUE(store.credentialCache().isEmpty());
    EXPECT_EQ(AppStore::storageDirectory(), folder());

    store.upsertConnection(makeProfile(QStringLiteral("One")));
    // Only the changed collection is written; the other three files still do not exist.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("connections.json")});
}

TEST_F(AppStoreTest, WritesCompactJsonThatTheNextStoreReads) {
    const ConnectionConfig profile = makeProfile(QStringLiteral("Prod/EU"));
    // Names, text and an error message containing '/' ensure that every file has slashes to
    // escape.
    const SavedQuery query = makeSavedQuery(QStringLiteral("a/b"), 712345678.25, profile.id);
    const SavedQuery loose = makeSavedQuery(QStringLiteral("loose"), 1.5);
    QueryHistoryItem failed = makeHistoryItem(QStringLiteral("SELECT '/'"), profile.id);
    failed.succeeded = false;
    // With rowCount cleared, the history record must leave out that member; see the check on
    // history[0] below.
    failed.rowCount.reset();
    failed.errorMessage = QStringLiteral("relation \"x/y\" does not exist");
    const QString draft = QStringLiteral("SELECT 1 /* \u00e9\u4e2d */\n");
    {
        // The block ends the store's life before any file is read.
        AppStore store;
        store.upsertConnection(profile);
        store.saveQuery(query);
        store.saveQuery(loose);
        store.appendHistory(failed);
        store.saveDraft(draft, profile.id);
    }
    // Only present after the store is gone, because the store writes each file only when its
    // collection changed.
    EXPECT_EQ(folderEntries(),
              QStringList({QStringLiteral("connections.json"), QStringLiteral("drafts.json"),
                           QStringLiteral("history.json"), QStringLiteral("savedQueries.json")}));
    for (const QString& name : kFiles) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readFile(name).value_or(QByteArray());
        ASSERT_FALSE(bytes.isEmpty());
        // Compact: the same bytes as a compact re-encoding; every slash escaped.
        EXPECT_EQ(json::writeCompact(json::parse(bytes)), bytes);
        // Every '/' in the file appears as part of "\/", so there is no unescaped slash anywhere.
        EXPECT_GT(bytes.count("\\/"), 0);
        EXPECT_EQ(bytes.count('/'), bytes.count("\\/"));
        // IDs are written in uuidText form and never as the plain lower-case form without braces.
        EXPECT_TRUE(bytes.contains(uuidText(profile.id).toUtf8()));
        EXPECT_FALSE(bytes.contains(profile.id.toString(QUuid::WithoutBraces).toUtf8()));
    }
    const Json queries = json::parse(*readFile(QStringLiteral("savedQueries.json")));
    EXPECT_TRUE(queries[0]["updatedAt"].is_number());
    // A saved query without a profile has no connectionID member at all, rather than one set to
    // null.
    EXPECT_FALSE(queries[1].contains("connectionID"));
    const Json history = json::parse(*readFile(QStringLiteral("history.json")));
    EXPECT_FALSE(history[0].contains("rowCount"));

    AppStore reread;
    // A new store reads back exactly what the first one wrote, including order, the non-integer
    // time and the missing row count.
    EXPECT_EQ(reread.connections(), QList<ConnectionConfig>{profile});
    EXPECT_EQ(reread.savedQueries(), QList<SavedQuery>({query, loose}));
    EXPECT_EQ(reread.history(), QList<QueryHistoryItem>{failed});
    EXPECT_EQ(reread.draft(profile.id), draft);
}

TEST_F(AppStoreTest, TheDraftsFileCarriesEveryCharacterInTheFormOfTheOtherFiles) {
    // Covers the empty text, quotes and backslashes, control characters, non-BMP characters,
    // U+2028 and a byte order mark, and a long text.
    const QStringList texts = {
        QString(),
        QStringLiteral("SELECT \"quoted\", 'it''s' FROM a/b -- \\ backslash"),
        QString::fromUtf16(u"\u0001\u001f\u007f\b\f\n\r\t end"),
        QString::fromUtf16(u"caf\u00e9 \u4e2d\u6587 \U0001F600 \u2028 \uFEFF"),
        QStringLiteral("SELECT 1\n").repeated(300),
    };
    QList<QUuid> ids;
    Json expected = Json::object();
    {
        AppStore store;
        for (const QString& text : texts) {
            ids << newUuid();
            store.saveDraft(text, ids.last());
            // The expected object uses the same upper-case ID keys and the same text-to-JSON
            // conversion as the store.
            expected[uuidText(ids.last()).toStdString()] = json::fromText(text);
        }
    }
    const QByteArray bytes = readFile(QStringLiteral("drafts.json")).value_or(QByteArray());
    EXPECT_EQ(json::parse(bytes), expected);
    // Byte for byte what the general compact writer gives.
    EXPECT_EQ(bytes, json::writeCompact(expected));
    AppStore reread;
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(reread.draft(ids[i]), texts[i]) << i;
}

TEST_F(AppStoreTest, AFileThatDoesNotDecodeLoadsEmptyAndIsLeftAsItIs) {
    const ConnectionConfig profile = makeProfile(QStringLiteral("P"));
    const SavedQuery query = makeSavedQuery(QStringLiteral("q"), 10, profile.id);
    const QueryHistoryItem entry = makeHistoryItem(QStringLiteral("SELECT 1"), profile.id);
    const QByteArray id = uuidText(profile.id).toUtf8();
    // Three files stay valid in every case, so only the collection of the broken file may load
    // empty.
    const QMap<QString, QByteArray> good = {
        {QStringLiteral("connections.json"), arrayBytes(QList{profile})},
        {QStringLiteral("savedQueries.json"), arrayBytes(QList{query})},
        {QStringLiteral("history.json"), arrayBytes(QList{entry})},
        {QStringLiteral("drafts.json"), "{\"" + id + "\":\"SELECT 2\"}"},
    };
    Json noRanAt = entry.toJson();
    noRanAt.erase("ranAt");
    struct Case {
        const char* label;
        const char* file;
        QByteArray bytes;
    };
    // Each case breaks one file in one way. A single bad element, such as a record missing ranAt,
    // a misspelt member name or a null element, empties the whole collection, even next to valid
    // elements.
    const Case cases[] = {
        {"history record without ranAt", "history.json",
         json::writeCompact(Json::array({entry.toJson(), noRanAt}))},
        {"connections as an object", "connections.json", json::writeCompact(profile.toJson())},
        {"a draft that is a number", "drafts.json", "{\"" + id + "\":\"x\",\"k\":1}"},
        {"saved queries cut short", "savedQueries.json", arrayBytes(QList{query}).chopped(2)},
        {"empty connections file", "connections.json", ""},
        {"invalid UTF-8 in a draft", "drafts.json", "{\"" + id + "\":\"\xff\"}"},
        {"a null history element", "history.json",
         "[" + arrayBytes(QList{entry}).mid(1).chopped(1) + ",null]"},
        {"a saved query with a misspelt member", "savedQueries.json",
         arrayBytes(QList{query}).replace("\"name\"", "\"Name\"")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder per case, numbered from 1.
        switchDataHome(QString::number(++n));
        for (auto it = good.begin(); it != good.end(); ++it)
            writeFile(it.key(), it.key() == QLatin1String(c.file) ? c.bytes : it.value());
        AppStore store;
        const QString bad = QString::fromLatin1(c.file);
        EXPECT_EQ(store.connections().size(), bad == u"connections.json" ? 0 : 1);
        EXPECT_EQ(store.savedQueries().size(), bad == u"savedQueries.json" ? 0 : 1);
        EXPECT_EQ(store.history().size(), bad == u"history.json" ? 0 : 1);
        EXPECT_EQ(store.drafts().size(), bad == u"drafts.json" ? 0 : 1);
        // Loading never rewrites or moves a bad file, and it leaves no extra entries in the
        // folder.
        EXPECT_EQ(readFile(bad), c.bytes);
        EXPECT_EQ(folderEntries().size(), 4);
    }
}

TEST_F(AppStoreTest, AnUndecodableFileIsMovedAsideBeforeItIsFirstWrittenOver) {
    struct Case {
        const char* file;
        QByteArray bad;
        std::function<void(AppStore&, int)> change;
        std::function<qsizetype(const AppStore&)> size;
    };
    // Each case gives a collection one undecodable file, plus one change function and one size
    // function for that collection.
    const Case cases[] = {
        {"connections.json", R"([{"id":"not a profile"}])",
         [](AppStore& s, int i) { s.upsertConnection(makeProfile(QString::number(i))); },
         [](const AppStore& s) { return s.connections().size(); }},
        {"savedQueries.json", R"({"saved":"queries"})",
         [](AppStore& s, int i) { s.saveQuery(makeSavedQuery(QString::number(i), i)); },
         [](const AppStore& s) { return s.savedQueries().size(); }},
        {"history.json", "[{\"sql\":\"SELECT 1\"",
         [](AppStore& s, int i) { s.appendHistory(makeHistoryItem(QString::number(i))); },
         [](const AppStore& s) { return s.history().size(); }},
        {"drafts.json", R"({"A":["not text"]})",
         [](AppStore& s, int) { s.saveDraft(QStringLiteral("SELECT 1"), newUuid()); },
         [](const AppStore& s) { return s.drafts().size(); }},
    };
    // The kept copy is named after the file, followed by ".unreadable-", eight digits, "T", six
    // digits, "Z" and an optional "-number".
    const QRegularExpression stamp(QStringLiteral(R"(^\.unreadable-\d{8}T\d{6}Z(-\d+)?$)"));
    for (const Case& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        SCOPED_TRACE(c.file);
        switchDataHome(file);
        // Twice: the second round's file must not replace the first round's kept file.
        for (int round = 1; round <= 2; ++round) {
            // One or two trailing spaces make the two rounds' bad bytes differ, so both kept
            // copies can be told apart.
            const QByteArray bad = c.bad + QByteArray(round, ' ');
            writeFile(file, bad);
            AppStore store;
            // The bad file loads empty, and the first change moves it aside before writing the new
            // content.
            EXPECT_EQ(c.size(store), 0);
            c.change(store, 1);
            c.change(store, 2);  // a second write keeps the new file where it is
            EXPECT_EQ(c.size(store), 2);
        }
        const QStringList entries = folderEntries();
        // The live file plus one kept copy per round, so the second copy did not replace the
        // first.
        ASSERT_EQ(entries.size(), 3) << entries.join(u' ').toStdString();
        QList<QByteArray> kept;
        for (const QString& entry : entries) {
            if (entry == file)
                continue;
            ASSERT_TRUE(entry.startsWith(file)) << entry.toStdString();
            EXPECT_TRUE(stamp.match(entry.mid(file.size())).hasMatch()) << entry.toStdString();
            kept << readFile(entry).value_or(QByteArray());
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, QList<QByteArray>({c.bad + " ", c.bad + "  "}));
        AppStore reread;
        // The file from round two holds the two items written after its bad predecessor was moved
        // aside.
        EXPECT_EQ(c.size(reread), 2);
    }
}

TEST_F(AppStoreTest, ALongHistoryLoadsWholeAndIsTrimmedAtTheNextAppend) {
    QList<QueryHistoryItem> old;
    for (int i = 0; i < 250; ++i)
        old << makeHistoryItem(QStringLiteral("SELECT %1").arg(i));
    // 250 entries, more than the 200 a store keeps after an append.
    writeFile(QStringLiteral("history.json"), arrayBytes(old));

    AppStore store;
    // Loading does not trim: all 250 entries come back in file order.
    EXPECT_EQ(store.history(), old);
    QSignalSpy changed(&store, &AppStore::historyChanged);

    const QueryHistoryItem first = makeHistoryItem(QStringLiteral("first new"));
    store.appendHistory(first);
    EXPECT_EQ(changed.count(), 2);  // the insert, then the trim
    // New entries go to the front and the list is cut to 200: the new entry plus the first 199 old
    // ones.
    QList<QueryHistoryItem> expected = QList{first} + old.first(199);
    EXPECT_EQ(store.history(), expected);
    EXPECT_EQ(readArray<QueryHistoryItem>(*readFile(QStringLiteral("history.json"))), expected);

    // Full at 200: the oldest entry goes.
    changed.clear();
    const QueryHistoryItem second = makeHistoryItem(QStringLiteral("second new"));
    store.appendHistory(second);
    EXPECT_EQ(changed.count(), 2);
    expected = QList{second} + expected.first(199);
    EXPECT_EQ(store.history(), expected);
    // The list was [first, SELECT 0..198]. With second in front it becomes [second, first, SELECT
    // 0..197], so SELECT 197 is last.
    EXPECT_EQ(store.history().last().sql, QStringLiteral("SELECT 197"));

    // Below the limit: one change; the same statement twice gives two entries.
    store.clearHistory();
    changed.clear();
    store.appendHistory(first);
    store.appendHistory(first);
    // Without a trim, each append emits a single signal, and equal statements are not merged.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store.history(), QList<QueryHistoryItem>({first, first}));
}

TEST_F(AppStoreTest, SaveQuerySortsNewestFirstAndKeepsTheOrderOfEqualTimes) {
    const SavedQuery a = makeSavedQuery(QStringLiteral("a"), 100);
    const SavedQuery b = makeSavedQuery(QStringLiteral("b"), 200);
    const SavedQuery c = makeSavedQuery(QStringLiteral("c"), 300);
    writeFile(QStringLiteral("savedQueries.json"), arrayBytes(QList{a, b, c}));

    AppStore store;
    QSignalSpy changed(&store, &AppStore::savedQueriesChanged);
    // Oldest first as the file has it, until the next save.
    EXPECT_EQ(names(store.savedQueries()), QStringList({"a", "b", "c"}));
    // Sorting for display returns a new list and leaves the stored order untouched.
    EXPECT_EQ(names(store.sortedSavedQueries(std::nullopt)), QStringList({"c", "b", "a"}));
    EXPECT_EQ(names(store.savedQueries()), QStringList({"a", "b", "c"}));

    // A new entry with b's time lands after b: the sort is stable.
    store.saveQuery(makeSavedQuery(QStringLiteral("d"), 200));
    EXPECT_EQ(changed.count(), 2);  // the upsert, then the sort
    // Sorted by updatedAt from newest to oldest. d ties with b at 200 and stays after it because
    // it was added later.
    EXPECT_EQ(names(store.savedQueries()), QStringList({"c", "b", "d", "a"}));

    // The same id replaces the entry and sorts again.
    SavedQuery renamed = a;
    renamed.name = QStringLiteral("a2");
    renamed.updatedAt = 400;
    store.saveQuery(renamed);
    // The replaced entry keeps its ID, takes its new time and moves to the front. The file follows
    // the in-memory order.
    EXPECT_EQ(names(store.savedQueries()), QStringList({"a2", "c", "b", "d"}));
    EXPECT_EQ(readArray<SavedQuery>(*readFile(QStringLiteral("savedQueries.json"))),
              store.savedQueries());

    changed.clear();
    store.deleteSavedQuery(b);
    // Deleting removes entries without sorting, so it emits one signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(names(store.savedQueries()), QStringList({"a2", "c", "d"}));
}

TEST_F(AppStoreTest, SavedQueriesWithTheSameIdAreReplacedOnceAndDeletedTogether) {
    const QUuid id = newUuid();
    const SavedQuery first = makeSavedQuery(QStringLiteral("first"), 300, std::nullopt, id);
    const SavedQuery other = makeSavedQuery(QStringLiteral("other"), 200);
    const SavedQuery second = makeSavedQuery(QStringLiteral("second"), 100, std::nullopt, id);
    // Two entries share one ID, with "other" between them.
    writeFile(QStringLiteral("savedQueries.json"), arrayBytes(QList{first, other, second}));
    AppStore store;
    SavedQuery replacement = first;
    replacement.name = QStringLiteral("replaced");
    store.saveQuery(replacement);
    // Saving replaces only the first entry with that ID; "second" stays.
    EXPECT_EQ(names(store.savedQueries()), QStringList({"replaced", "other", "second"}));
    store.deleteSavedQuery(replacement);
    // Deleting removes every entry with that ID.
    EXPECT_EQ(names(store.savedQueries()), QStringList{"other"});
}

TEST_F(AppStoreTest, SortedSavedQueriesPutsTheProfilesQueriesFirst) {
    const QUuid p1 = newUuid(), p2 = newUuid();
    const QList<SavedQuery> stored = {
        makeSavedQuery(QStringLiteral("x"), 300, p2), makeSavedQuery(QStringLiteral("y"), 100, p1),
        makeSavedQuery(QStringLiteral("z"), 500),     makeSavedQuery(QStringLiteral("w"), 200, p1),
        makeSavedQuery(QStringLiteral("v"), 200, p1), makeSavedQuery(QStringLiteral("u"), 50),
    };
    writeFile(QStringLiteral("savedQueries.json"), arrayBytes(stored));
    AppStore store;
    const struct {
        const char* label;
        std::optional<QUuid> profile;
        QStringList expected;
    } cases[] = {
        {"a profile with queries", p1, {"w", "v", "y", "z", "x", "u"}},
        {"no profile: the unowned first", std::nullopt, {"z", "u", "x", "w", "v", "y"}},
        {"a profile without queries", newUuid(), {"z", "x", "w", "v", "y", "u"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(names(store.sortedSavedQueries(c.profile)), c.expected);
    }
    // The stored list still has the order it had in the file.
    EXPECT_EQ(store.savedQueries(), stored);
}

TEST_F(AppStoreTest, ProfilesWithTheSameIdAreLookedUpAndReplacedOnceButDeletedTogether) {
    const QUuid id = newUuid();
    const ConnectionConfig first = makeProfile(QStringLiteral("first"), id);
    const ConnectionConfig other = makeProfile(QStringLiteral("other"));
    const ConnectionConfig second = makeProfile(QStringLiteral("second"), id);
    writeFile(QStringLiteral("connections.json"), arrayBytes(QList{first, other, second}));

    AppStore store(keyring());
    // Lookup returns the first entry with that ID; an empty or unknown ID gives nullopt.
    EXPECT_EQ(store.connection(id), first);
    EXPECT_EQ(store.connection(std::nullopt), std::nullopt);
    EXPECT_EQ(store.connection(newUuid()), std::nullopt);

    ConnectionConfig renamed = first;
    renamed.name = QStringLiteral("renamed");
    store.upsertConnection(renamed);
    EXPECT_EQ(names(store.connections()), QStringList({"renamed", "other", "second"}));
    const ConnectionConfig added = makeProfile(QStringLiteral("added"));
    store.upsertConnection(added);
    // An upsert replaces the first entry with that ID where it stands and appends a new ID at the
    // end, without sorting.
    EXPECT_EQ(names(store.connections()), QStringList({"renamed", "other", "second", "added"}));

    store.deleteConnection(first);
    // Deleting drops both entries that share the ID.
    EXPECT_EQ(store.connections(), QList<ConnectionConfig>({other, added}));
    EXPECT_EQ(readArray<ConnectionConfig>(*readFile(QStringLiteral("connections.json"))),
              store.connections());
}

TEST_F(AppStoreTest, DeletingAProfileClearsTheActiveIdOnlyWhenItIsThatProfile) {
    const ConnectionConfig open = makeProfile(QStringLiteral("open"));
    const ConnectionConfig other = makeProfile(QStringLiteral("other"));
    // Written by hand with spaces, so a rewrite shows as compact bytes.
    const QByteArray handWritten = json::parse(arrayBytes(QList{open, other})).dump(2).c_str();
    const struct {
        const char* label;
        ConnectionConfig deleted;
        QStringList remaining;
        int activeSignals;
    } cases[] = {
        {"the open profile", open, {"other"}, 1},
        {"another profile", other, {"open"}, 0},
        {"an unknown id", makeProfile(QStringLiteral("ghost")), {"open", "other"}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the same file in a fresh folder.
        switchDataHome(QString::number(++n));
        writeFile(QStringLiteral("connections.json"), handWritten);
        AppStore store(keyring());
        store.setActiveConnectionID(open.id);
        Spies spies(store);
        store.deleteConnection(c.deleted);
        EXPECT_EQ(names(store.connections()), c.remaining);
        // connectionsChanged fires once even when no entry was removed.
        EXPECT_EQ(spies.connections.count(), 1);
        EXPECT_EQ(spies.active.count(), c.activeSignals);
        // The active ID is cleared only when it was the deleted profile, and only then does its
        // signal fire.
        EXPECT_EQ(store.activeConnectionID(),
                  c.activeSignals ? std::nullopt : std::optional<QUuid>(open.id));
        // Rewritten even when nothing was removed.
        EXPECT_EQ(readFile(QStringLiteral("connections.json")), arrayBytes(store.connections()));
    }
}

TEST_F(AppStoreTest, HistoryForConnectionFiltersAndClearHistoryEmptiesEveryProfile) {
    const QUuid p1 = newUuid(), p2 = newUuid();
    AppStore store;
    store.appendHistory(makeHistoryItem(QStringLiteral("h1"), p1));
    store.appendHistory(makeHistoryItem(QStringLiteral("h2")));
    store.appendHistory(makeHistoryItem(QStringLiteral("h3"), p2));
    store.appendHistory(makeHistoryItem(QStringLiteral("h4"), p1));

    // An empty profile gives the whole history, newest first, since appends go to the front.
    EXPECT_EQ(sqls(store.historyForConnection(std::nullopt)),
              QStringList({"h4", "h3", "h2", "h1"}));
    EXPECT_EQ(sqls(store.historyForConnection(p1)), QStringList({"h4", "h1"}));
    EXPECT_TRUE(store.historyForConnection(newUuid()).isEmpty());

    QSignalSpy changed(&store, &AppStore::historyChanged);
    store.clearHistory();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(store.history().isEmpty());
    // A cleared history is written as an empty array rather than removed.
    EXPECT_EQ(readFile(QStringLiteral("history.json")), QByteArray("[]"));
}

TEST_F(AppStoreTest, DraftsAreKeyedByUpperCaseIdsAndChangeSilently) {
    const QUuid id = newUuid();
    const QString lower = id.toString(QUuid::WithoutBraces);
    writeFile(QStringLiteral("drafts.json"), "{\"" + lower.toUtf8() + "\":\"SELECT 'lower'\"}");

    AppStore store;
    Spies spies(store);
    // Draft keys must be in uuidText form; a key in the lower-case form is never found, even for
    // the same ID.
    EXPECT_EQ(store.draft(id), std::nullopt);  // a hand-written lower-case key is never found
    store.saveDraft(QString(), id);
    // An empty text is stored as a draft, so it is not reported as nullopt.
    EXPECT_EQ(store.draft(id), QString());  // the empty text is a draft
    store.saveDraft(QStringLiteral("SELECT 'upper'"), id);
    EXPECT_EQ(store.draft(id), QStringLiteral("SELECT 'upper'"));

    const Json file = json::parse(*readFile(QStringLiteral("drafts.json")));
    // The unmatched lower-case entry is kept and written back next to the new key.
    EXPECT_EQ(file, Json({{lower.toStdString(), "SELECT 'lower'"},
                          {uuidText(id).toStdString(), "SELECT 'upper'"}}));
    // Saving drafts emits none of the store's four change signals.
    EXPECT_EQ(spies.connections.count() + spies.savedQueries.count() + spies.history.count() +
                  spies.active.count(),
              0);
}

TEST_F(AppStoreTest, DeletingAProfileKeepsItsDraftSavedQueriesAndHistory) {
    const ConnectionConfig profile = makeProfile(QStringLiteral("gone"));
    const SavedQuery query = makeSavedQuery(QStringLiteral("q"), 5, profile.id);
    const QueryHistoryItem entry = makeHistoryItem(QStringLiteral("SELECT 1"), profile.id);
    {
        AppStore store(keyring());
        store.upsertConnection(profile);
        store.saveDraft(QStringLiteral("SELECT 'draft'"), profile.id);
        store.saveQuery(query);
        store.appendHistory(entry);
        store.deleteConnection(profile);
        EXPECT_TRUE(store.connections().isEmpty());
        EXPECT_EQ(store.draft(profile.id), QStringLiteral("SELECT 'draft'"));
        EXPECT_EQ(store.savedQueries(), QList{query});
        // Drafts, saved queries and history that refer to the deleted profile all stay.
        EXPECT_EQ(store.historyForConnection(profile.id), QList{entry});
    }
    AppStore reread;
    EXPECT_TRUE(reread.connections().isEmpty());
    EXPECT_EQ(reread.draft(profile.id), QStringLiteral("SELECT 'draft'"));
    EXPECT_EQ(reread.savedQueries(), QList{query});
    // After a reload too, only the profile itself is gone.
    EXPECT_EQ(reread.history(), QList{entry});
}

TEST_F(AppStoreTest, AFailedWriteKeepsTheChangeAndTheNextWriteCatchesUp) {
    const ConnectionConfig a = makeProfile(QStringLiteral("a"));
    const ConnectionConfig b = makeProfile(QStringLiteral("b"));
    const ConnectionConfig c = makeProfile(QStringLiteral("c"));
    writeFile(QStringLiteral("connections.json"), arrayBytes(QList{a}));
    AppStore store;

    // A folder in the file's place makes every write of it fail.
    const QString file = path(QStringLiteral("connections.json"));
    ASSERT_TRUE(QFile::remove(file));
    // A folder at the file's path, holding a child, makes every write to that path fail.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocker")));
    ::testing::internal::CaptureStderr();
    store.upsertConnection(b);
    // A failed write still counts as finished, so the wait succeeds.
    EXPECT_TRUE(AppStore::waitForWrites());
    // Best effort: the caller hears nothing; the one line is the store's diagnostic warning.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("tarnwick.core: could not write the store file", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The in-memory list keeps the change that could not be written.
    EXPECT_EQ(store.connections(), QList<ConnectionConfig>({a, b}));
    EXPECT_TRUE(QFileInfo(file).isDir());
    // The failed write leaves no temporary file behind.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("connections.json")});  // no leftovers

    ASSERT_TRUE(QDir(file).removeRecursively());
    store.upsertConnection(c);
    // The next write stores the whole collection, so b reaches the disk along with c.
    EXPECT_EQ(readArray<ConnectionConfig>(*readFile(QStringLiteral("connections.json"))),
              QList<ConnectionConfig>({a, b, c}));
}

TEST_F(AppStoreTest, ChangesDoNotWaitForTheDiskAndEachFileEndsAtItsLatestState) {
    const ConnectionConfig profile = makeProfile(QStringLiteral("p"));
    AppStore store;
    {
        tarnwick::testing::WriterGate gate;  // the disk "hangs"
        // Scheduled ahead of the store's writes, so they queue behind the gate's job.
        StoreWriter::forFolder(AppStore::storageDirectory())
            .schedule(QStringLiteral("gate"), gate.job());
        for (int i = 0; i < 300; ++i)
            store.saveDraft(QStringLiteral("SELECT %1").arg(i), profile.id);
        store.upsertConnection(profile);
        store.appendHistory(makeHistoryItem(QStringLiteral("SELECT 299"), profile.id));
        // Memory holds the latest text at once, even though nothing has reached the disk.
        EXPECT_EQ(store.draft(profile.id), QStringLiteral("SELECT 299"));
        EXPECT_FALSE(fileNow(QStringLiteral("drafts.json")));
        EXPECT_FALSE(fileNow(QStringLiteral("connections.json")));

        // A bounded wait gives up and names what is not on disk yet.
        ::testing::internal::CaptureStderr();
        // With the writer held, a 50 ms wait gives up and names each file still pending.
        // savedQueries.json never changed, so it is not named.
        EXPECT_FALSE(AppStore::waitForWrites(std::chrono::milliseconds(50)));
        const QString said = QString::fromStdString(::testing::internal::GetCapturedStderr());
        for (const QString& name :
             {QStringLiteral("drafts.json"), QStringLiteral("connections.json"),
              QStringLiteral("history.json")})
            EXPECT_TRUE(said.contains(path(name))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("savedQueries.json"))) << said.toStdString();
    }
    ::testing::internal::CaptureStderr();
    // Once the writes are done, an unbounded wait succeeds silently.
    EXPECT_TRUE(AppStore::waitForWrites());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // After 300 saves, the drafts file holds only the last text.
    EXPECT_EQ(json::parse(*fileNow(QStringLiteral("drafts.json"))),
              Json({{uuidText(profile.id).toStdString(), "SELECT 299"}}));
    EXPECT_EQ(readArray<ConnectionConfig>(*fileNow(QStringLiteral("connections.json"))),
              QList{profile});
    EXPECT_EQ(readArray<QueryHistoryItem>(*fileNow(QStringLiteral("history.json"))),
              store.history());
}

TEST_F(AppStoreTest, TheLastStoreOfAFolderWaitsForItsWritesWhenItGoes) {
    const ConnectionConfig profile = makeProfile(QStringLiteral("p"));
    auto first = std::make_unique<AppStore>();
    auto second = std::make_unique<AppStore>();
    // A slow disk: the writer is busy for a while before it gets to the store's files.
    StoreWriter::forFolder(AppStore::storageDirectory()).schedule(QStringLiteral("slow"), [] {
        QThread::msleep(300);
    });
    first->upsertConnection(profile);
    second->saveDraft(QStringLiteral("SELECT 'last'"), profile.id);
    first.reset();  // another window still shows the data: no wait
    // Destroying a store while another store of the same folder lives does not wait for writes.
    EXPECT_FALSE(fileNow(QStringLiteral("drafts.json")));
    second.reset();
    // Destroying the last store waited, so both files are complete. value_or keeps a missing file
    // from dereferencing an empty optional.
    EXPECT_EQ(
        readArray<ConnectionConfig>(fileNow(QStringLiteral("connections.json")).value_or("[]")),
        QList{profile});
    EXPECT_EQ(json::parse(fileNow(QStringLiteral("drafts.json")).value_or("{}")),
              Json({{uuidText(profile.id).toStdString(), "SELECT 'last'"}}));
}

TEST_F(AppStoreTest, LoadingRemovesOnlyTheTemporaryFilesOfKilledWrites) {
    const struct {
        const char* name;
        bool leftover;
    } cases[] = {
        {"drafts.json.AbCdEf", true},   {"connections.json.qwerty", true},
        {"history.json.ZZZZZZ", true},  {"savedQueries.json.aBcDeF", true},
        {"drafts.json.AbCdE1", false},   // a digit
        {"drafts.json.AbCdEfg", false},  // seven letters
        {"drafts.json.AbCdE", false},    // five
        {"drafts.json-AbCdEf", false},   // no dot
        {"Drafts.json.AbCdEf", false},   // not one of the four files
        {"notes.json.AbCdEf", false},   {"drafts.json.unreadable-20260101T000000Z", false},
        {"history.json.bak", false},
    };
    QStringList expected = {QStringLiteral("drafts.json")};
    writeFile(QStringLiteral("drafts.json"), "{\"A\":\"SELECT 1\"}");
    for (const auto& c : cases) {
        writeFile(QString::fromLatin1(c.name), "{\"half\":");
        if (!c.leftover)
            expected << QString::fromLatin1(c.name);
        // isWriteLeftover judges the name alone.
        EXPECT_EQ(StoreCollections::isWriteLeftover(QString::fromLatin1(c.name)), c.leftover)
            << c.name;
    }
    // A folder with a leftover's name is not a file that a write left.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("connections.json.FolDer"))));
    expected << QStringLiteral("connections.json.FolDer");
    // Sorted, because the folder listing is compared in sorted order.
    std::sort(expected.begin(), expected.end());

    AppStore store;
    EXPECT_EQ(folderEntries(), expected);
    EXPECT_EQ(store.drafts().size(), 1);
}

TEST_F(AppStoreTest, AStorageFolderThatCannotBeMadeLeavesEveryChangeInMemory) {
    // A plain file where the folder should be: nothing can be read or written below it.
    writeFile(QStringLiteral("placeholder"), "");
    // The folder is replaced by an empty file of the same name.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AppStore store;
    const ConnectionConfig profile = makeProfile(QStringLiteral("kept"));
    store.upsertConnection(profile);
    store.saveDraft(QStringLiteral("SELECT 1"), profile.id);
    store.appendHistory(makeHistoryItem(QStringLiteral("SELECT 1")));
    // Every change still shows in memory even though no file can be written.
    EXPECT_EQ(store.connections(), QList{profile});
    EXPECT_EQ(store.draft(profile.id), QStringLiteral("SELECT 1"));
    EXPECT_EQ(store.history().size(), 1);
    EXPECT_TRUE(QFileInfo(folder()).isFile());
    // The store leaves the blocking file as it was: a file, and empty.
    EXPECT_EQ(QFileInfo(folder()).size(), 0);
}

TEST_F(AppStoreTest, StoresOfOneProcessShareTheCollectionsButNotTheWindowState) {
    const ConnectionConfig p1 = makeProfile(QStringLiteral("p1"));
    const ConnectionConfig p2 = makeProfile(QStringLiteral("p2"));
    {
        AppStore first(keyring());
        AppStore second(keyring());
        Spies spiesFirst(first), spiesSecond(second);

        first.upsertConnection(p1);
        second.upsertConnection(p2);
        const QList<ConnectionConfig> both = {p1, p2};
        EXPECT_EQ(first.connections(), both);
        EXPECT_EQ(second.connections(), both);
        EXPECT_EQ(readArray<ConnectionConfig>(*readFile(QStringLiteral("connections.json"))), both);
        // Both stores see each change, and each store emits a signal for every change, whichever
        // store made it.
        EXPECT_EQ(spiesFirst.connections.count(), 2);
        EXPECT_EQ(spiesSecond.connections.count(), 2);

        second.saveQuery(makeSavedQuery(QStringLiteral("q"), 1, p1.id));
        first.appendHistory(makeHistoryItem(QStringLiteral("SELECT 1"), p1.id));
        second.saveDraft(QStringLiteral("SELECT 'draft'"), p1.id);
        EXPECT_EQ(first.savedQueries().size(), 1);
        // The shared saved-query change signals twice, once for the upsert and once for the sort,
        // as in the sorting test above.
        EXPECT_EQ(spiesFirst.savedQueries.count(), 2);
        EXPECT_EQ(second.history().size(), 1);
        // A history append below the limit signals once.
        EXPECT_EQ(spiesSecond.history.count(), 1);
        EXPECT_EQ(first.draft(p1.id), QStringLiteral("SELECT 'draft'"));

        // Each window has its own open profile and its own secrets cache.
        first.setActiveConnectionID(p1.id);
        // The active ID and the credential cache belong to one store only.
        first.setCredentialCacheEntry(p1.id, AWSSecretCredentials{QStringLiteral("k"), {}});
        EXPECT_EQ(second.activeConnectionID(), std::nullopt);
        EXPECT_EQ(spiesSecond.active.count(), 0);
        EXPECT_FALSE(second.cachedCredentials(p1).has_value());
        second.deleteConnection(p1);
        // Deleting the profile through the other store leaves this store's active ID unchanged.
        EXPECT_EQ(first.activeConnectionID(), p1.id);
        EXPECT_EQ(first.connections(), QList{p2});
    }
    // A store made after both are gone reads what they wrote.
    AppStore later;
    EXPECT_EQ(later.connections(), QList{p2});
    EXPECT_EQ(later.history().size(), 1);
}

TEST_F(AppStoreTest, ActiveConnectionIdSignalsRealChangesThroughThePropertySystem) {
    AppStore store;
    QSignalSpy changed(&store, &AppStore::activeConnectionIDChanged);
    const QUuid id = newUuid();
    store.setActiveConnectionID(id);
    // Setting the same ID again emits nothing.
    store.setActiveConnectionID(id);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(
        store.setProperty("activeConnectionID", QVariant::fromValue(std::optional<QUuid>())));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store.activeConnectionID(), std::nullopt);

    store.upsertConnection(makeProfile(QStringLiteral("p")));
    // The connections list can also be read through the property system.
    const auto viaProperty = store.property("connections").value<QList<ConnectionConfig>>();
    EXPECT_EQ(viaProperty, store.connections());
}

}  // namespace
