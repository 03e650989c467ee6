#include "core/StoreCollections.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "core/AppStore.h"
#include "core/JsonRecord.h"
#include "core/Logging.h"
#include "core/StoreWriter.h"

namespace tarnwick {

namespace {

using Registry = QHash<QString, std::weak_ptr<StoreCollections>>;

// Never destroyed, so a store that outlives static destruction still finds it.
Registry& registry() {
    static auto* folders = new Registry;
    return *folders;
}

template <typename T>
QList<T> decodeArray(const json::Json& j) {
    if (!j.is_array())
        throw JsonDecodeError("not a JSON array");
    QList<T> list;
    list.reserve(static_cast<qsizetype>(j.size()));
    for (const json::Json& element : j)
        list.append(T::fromJson(element));
    return list;
}

QMap<QString, QString> decodeDrafts(const json::Json& j) {
    if (!j.is_object())
        throw JsonDecodeError("not a JSON object");
    QMap<QString, QString> drafts;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it.value().is_string())
            throw JsonDecodeError("a draft is not a string");
        const std::string& sql = it.value().get_ref<const std::string&>();
        drafts.insert(QString::fromStdString(it.key()), QString::fromStdString(sql));
    }
    return drafts;
}

// The file content of a list; nothing when a record cannot be encoded.
template <typename T>
std::optional<QByteArray> encodeArray(const QList<T>& list) {
    try {
        json::Json j = json::Json::array();
        for (const T& element : list)
            j.push_back(element.toJson());
        return json::writeCompact(j);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// How many bytes each byte of UTF-8 text takes inside a JSON string of the stored files.
constexpr std::array<unsigned char, 256> kEscapedLength = [] {
    std::array<unsigned char, 256> length{};
    for (int c = 0; c < 256; ++c)
        length[c] = c < 0x20 ? 6 : 1;
    for (unsigned char c : {'\b', '\f', '\n', '\r', '\t', '"', '\\', '/'})
        length[c] = 2;
    return length;
}();

// The drafts file is encoded by hand rather than through a JSON tree: the console rewrites it
// at every keystroke, and the tree costs several times the writing of the bytes.
//
// Appends the text as a JSON string in the stored files' form (json::writeCompact's): UTF-8,
// '"' and '\' escaped, '/' written as "\/", control characters as short escapes or \u00xx.
void appendJsonString(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    const auto* const begin = reinterpret_cast<const unsigned char*>(utf8.constData());
    const auto* const end = begin + utf8.size();
    qsizetype length = 2;
    for (const unsigned char* p = begin; p != end; ++p)
        length += kEscapedLength[*p];

    const qsizetype start = out.size();
    out.resize(start + length);
    char* w = out.data() + start;
    *w++ = '"';
    const unsigned char* run = begin;
    for (const unsigned char* p = begin; p != end; ++p) {
        if (kEscapedLength[*p] == 1)
            continue;
        std::memcpy(w, run, static_cast<size_t>(p - run));
        w += p - run;
        run = p + 1;
        *w++ = '\\';
        switch (const unsigned char c = *p) {
            case '\b':
                *w++ = 'b';
                break;
            case '\f':
                *w++ = 'f';
                break;
            case '\n':
                *w++ = 'n';
                break;
            case '\r':
                *w++ = 'r';
                break;
            case '\t':
                *w++ = 't';
                break;
            case '"':
            case '\\':
            case '/':
                *w++ = static_cast<char>(c);
                break;
            default:
                *w++ = 'u';
                *w++ = '0';
                *w++ = '0';
                *w++ = hex[c >> 4];
                *w++ = hex[c & 0xf];
        }
    }
    std::memcpy(w, run, static_cast<size_t>(end - run));
    w += end - run;
    *w = '"';
}

// One member of the drafts object: "key":"text".
QByteArray draftMember(const QString& key, const QString& sql) {
    QByteArray member;
    member.reserve(key.size() + sql.size() + sql.size() / 8 + 8);
    appendJsonString(member, key);
    member.append(':');
    appendJsonString(member, sql);
    return member;
}

QByteArray joinDraftMembers(const QMap<QString, QByteArray>& members) {
    qsizetype size = 2;
    for (const QByteArray& member : members)
        size += member.size() + 1;
    QByteArray out;
    out.reserve(size);
    out.append('{');
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        if (it != members.constBegin())
            out.append(',');
        out.append(*it);
    }
    out.append('}');
    return out;
}

// Before the first write over a file that existed but did not decode, renames it to
// "<name>.unreadable-<UTC time>" so that its records survive. False when it is still there.
bool moveAsideIfUnreadable(bool& unreadable, const QString& path) {
    if (!unreadable)
        return true;
    if (!QFileInfo(path).isFile()) {
        // Gone (or no longer a file) since it was read: nothing left to keep.
        unreadable = false;
        return true;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'");
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, aside)) {
        qCWarning(lcCore).noquote()
            << QStringLiteral(
                   "could not move the unreadable store file %1 aside; it is not written over")
                   .arg(path);
        return false;
    }
    qCWarning(lcCore).noquote()
        << QStringLiteral("moved the unreadable store file %1 aside to %2").arg(path, aside);
    unreadable = false;
    return true;
}

// Removes what killed writes left beside the four files.
void removeWriteLeftovers(const QString& folder) {
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (StoreCollections::isWriteLeftover(name))
            dir.remove(name);
    }
}

}  // namespace

std::shared_ptr<StoreCollections> StoreCollections::forFolder(const QString& folder) {
    Registry& folders = registry();
    if (std::shared_ptr<StoreCollections> shared = folders.value(folder).lock())
        return shared;
    std::shared_ptr<StoreCollections> shared(new StoreCollections(folder));
    folders.insert(folder, shared);
    shared->load();
    return shared;
}

StoreCollections::StoreCollections(QString folder)
    : folder_(std::move(folder)), writer_(StoreWriter::forFolder(folder_)) {}

StoreCollections::~StoreCollections() {
    Registry& folders = registry();
    const auto it = folders.constFind(folder_);
    // A newer object for the same folder may already stand in the registry.
    if (it != folders.constEnd() && it->expired())
        folders.erase(it);
    // The last window of the folder closes (or the application quits): what it changed must
    // reach the disk before the process may end.
    writer_.finish(writeWaitLimit);
}

bool StoreCollections::isWriteLeftover(const QString& name) {
    // QSaveFile writes "<file>" through a temporary "<file>.XXXXXX" in the same folder, the six
    // X replaced by ASCII letters; nothing else of ours is named like that.
    const qsizetype dot = name.size() - 7;
    if (dot <= 0 || name[dot] != u'.')
        return false;
    const QStringView base = QStringView(name).first(dot);
    bool ours = false;
    for (File file : {File::connections, File::savedQueries, File::history, File::drafts})
        ours = ours || base == fileName(file);
    if (!ours)
        return false;
    const QStringView suffix = QStringView(name).sliced(dot + 1);
    return std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

QByteArray StoreCollections::encodeDrafts(const QMap<QString, QString>& drafts) {
    QMap<QString, QByteArray> members;
    for (auto it = drafts.constBegin(); it != drafts.constEnd(); ++it)
        members.insert(it.key(), draftMember(it.key(), it.value()));
    return joinDraftMembers(members);
}

void StoreCollections::setDraft(const QString& key, const QString& sql) {
    drafts_.insert(key, sql);
    draftMembers_.insert(key, draftMember(key, sql));
}

QString StoreCollections::fileName(File file) {
    switch (file) {
        case File::connections:
            return QStringLiteral("connections.json");
        case File::savedQueries:
            return QStringLiteral("savedQueries.json");
        case File::history:
            return QStringLiteral("history.json");
        case File::drafts:
            return QStringLiteral("drafts.json");
    }
    return {};
}

void StoreCollections::load() {
    // Each file on its own: a file that is missing or does not decode as a whole gives an empty
    // collection and is left as it is.
    std::array<bool, 4>& unreadable = *unreadable_;
    const auto loadFile = [&](File file, auto decode) {
        const QString path = AppStore::storageDirectory() + u'/' + fileName(file);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            unreadable[static_cast<size_t>(file)] = QFileInfo(path).isFile();
            return;
        }
        const QByteArray bytes = f.readAll();
        const bool readWhole = f.error() == QFileDevice::NoError;
        f.close();
        try {
            if (!readWhole)
                throw JsonDecodeError("read failed");
            decode(json::parse(bytes));
        } catch (const std::exception&) {
            unreadable[static_cast<size_t>(file)] = true;
        }
    };
    loadFile(File::connections,
             [this](const json::Json& j) { connections = decodeArray<ConnectionConfig>(j); });
    loadFile(File::savedQueries,
             [this](const json::Json& j) { savedQueries = decodeArray<SavedQuery>(j); });
    loadFile(File::history,
             [this](const json::Json& j) { history = decodeArray<QueryHistoryItem>(j); });
    loadFile(File::drafts, [this](const json::Json& j) {
        const QMap<QString, QString> loaded = decodeDrafts(j);
        for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it)
            setDraft(it.key(), it.value());
    });
    // Queued ahead of every write of this store, so it never takes the temporary file of a
    // write in progress for a leftover.
    writer_.schedule(QString(), [folder = folder_] { removeWriteLeftovers(folder); });
}

void StoreCollections::notifyChanged(File file) {
    switch (file) {
        case File::connections:
            Q_EMIT connectionsChanged();
            break;
        case File::savedQueries:
            Q_EMIT savedQueriesChanged();
            break;
        case File::history:
            Q_EMIT historyChanged();
            break;
        case File::drafts:
            break;
    }
}

void StoreCollections::write(File file) {
    // The snapshot is taken here; encoding and writing happen on the writer thread, which only
    // reads the snapshot (the GUI thread's next change copies the data it changes).
    std::function<std::optional<QByteArray>()> encode;
    switch (file) {
        case File::connections:
            encode = [list = connections] { return encodeArray(list); };
            break;
        case File::savedQueries:
            encode = [list = savedQueries] { return encodeArray(list); };
            break;
        case File::history:
            encode = [list = history] { return encodeArray(list); };
            break;
        case File::drafts:
            encode = [members = draftMembers_] {
                return std::optional<QByteArray>(joinDraftMembers(members));
            };
            break;
    }
    const QString name = fileName(file);
    writer_.schedule(name, [folder = folder_, name, encode = std::move(encode),
                            unreadable = unreadable_, index = static_cast<size_t>(file)] {
        const std::optional<QByteArray> bytes = encode();
        if (!bytes)
            return;             // nothing is written when encoding fails
        QDir().mkpath(folder);  // a failure shows in the write that follows
        const QString path = folder + u'/' + name;
        // The old file's records must not be lost: when it cannot be moved aside, skip this write.
        if (!moveAsideIfUnreadable((*unreadable)[index], path))
            return;
        StoreWriter::writeAtomically(path, *bytes);
    });
}

}  // namespace tarnwick
