// What the store costs the GUI thread, and what its writer thread does instead.
//
// The console stores its text as the profile's draft at every keystroke, and the saved-queries
// list saves a query among many; both run on the GUI thread, which must stay responsive. The
// store hands the encoding and the atomic rewrite (temporary file, flush to disk, rename) to the
// storage folder's writer thread, so the GUI thread pays only for changing the collection and
// queueing the rewrite.
//
//   BM_DraftKeystroke       one saveDraft with 200 drafts of 2 KB, data folder on disk
//   BM_SaveQueryWith1000    one saveQuery among 1,000 saved queries, data folder on disk
// report the GUI thread's time per call as counters gui_median_ms and gui_p99_ms. The others
// show where the writer's time goes: one atomic rewrite of the drafts file on disk, the same
// without the flush, and the encoding of all 200 drafts and of 1,000 saved queries.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/AppStore.h"
#include "core/JsonRecord.h"
#include "core/StoreCollections.h"
#include "core/StoreWriter.h"
#include "core/Uuid.h"

namespace {

constexpr int kDrafts = 200;
constexpr int kDraftBytes = 2048;
constexpr int kSavedQueries = 1000;

QString draftText(int n) {
    QString text = QStringLiteral("SELECT * FROM orders /* %1 */ WHERE customer_id = 42\n").arg(n);
    while (text.size() < kDraftBytes)
        text += QStringLiteral("  AND note <> 'keystroke/benchmark' -- filler\n");
    text.truncate(kDraftBytes);
    return text;
}

tarnwick::SavedQuery savedQuery(int n) {
    tarnwick::SavedQuery q;
    q.id = tarnwick::newUuid();
    q.name = QStringLiteral("Saved query %1").arg(n);
    q.sql = QStringLiteral(
                "SELECT id, name, created_at FROM customers WHERE region = 'eu-%1' "
                "ORDER BY created_at DESC")
                .arg(n);
    if (n % 3 != 0)
        q.connectionID = tarnwick::newUuid();
    q.updatedAt = 700000000.0 + n;
    return q;
}

// On the disk of the build tree, not in a /tmp that may live in memory.
const QString kDiskFolder = QStringLiteral(TARNWICK_BENCH_SCRATCH_DIR);

// A storage folder of its own below the build tree, with a store in it.
struct StoreOnDisk {
    QTemporaryDir home{kDiskFolder + QStringLiteral("/tarnwick-bench-XXXXXX")};
    std::unique_ptr<tarnwick::AppStore> store;

    StoreOnDisk() {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        store = std::make_unique<tarnwick::AppStore>();
    }
    ~StoreOnDisk() {
        store.reset();  // waits for the writes still queued
    }
};

struct StoreWithDrafts : StoreOnDisk {
    QList<QUuid> ids;
    StoreWithDrafts() {
        for (int i = 0; i < kDrafts; ++i) {
            ids << tarnwick::newUuid();
            store->saveDraft(draftText(i), ids.last());
        }
        tarnwick::AppStore::waitForWrites(std::chrono::minutes(1));
    }
};

struct Figures {
    double median;
    double p99;
};

Figures figures(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2],
            values[std::min(values.size() - 1, values.size() * 99 / 100)]};
}

// Times each call on the calling (GUI) thread; with a pause, waits that long (not counted)
// before every call but the first.
template <typename F>
std::vector<double> timedMicros(benchmark::State& state, std::chrono::milliseconds pause,
                                F&& once) {
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        if (n > 0 && pause.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        once(n++);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    return micros;
}

template <typename F>
std::vector<double> timedMicros(benchmark::State& state, F&& once) {
    return timedMicros(state, std::chrono::milliseconds(0), std::forward<F>(once));
}

void reportGui(benchmark::State& state, std::vector<double> micros, const char* what) {
    if (micros.empty())
        return;
    const Figures f = figures(micros);
    state.counters["gui_median_ms"] = benchmark::Counter(f.median / 1000.0);
    state.counters["gui_p99_ms"] = benchmark::Counter(f.p99 / 1000.0);
    std::fprintf(stderr, "%s: %zu calls, GUI thread median %.3f ms, p99 %.3f ms\n", what,
                 micros.size(), f.median / 1000.0, f.p99 / 1000.0);
}

void reportMicros(benchmark::State& state, std::vector<double> micros, const char* what) {
    if (micros.empty())
        return;
    const Figures f = figures(micros);
    state.counters["median_us"] = f.median;
    state.counters["p99_us"] = f.p99;
    std::fprintf(stderr, "%s: %zu calls, median %.1f us, p99 %.1f us\n", what, micros.size(),
                 f.median, f.p99);
}

void BM_DraftKeystroke(benchmark::State& state) {
    StoreWithDrafts s;
    QString typing = draftText(0);
    std::vector<double> micros = timedMicros(state, [&](int n) {
        typing[n % kDraftBytes] = QChar(u'a' + static_cast<char16_t>(n % 26));  // one keystroke
        s.store->saveDraft(typing, s.ids.first());
    });
    tarnwick::AppStore::waitForWrites(std::chrono::minutes(1));  // after the timed loop
    reportGui(state, std::move(micros), "keystroke (saveDraft, 200 drafts of 2 KB, on disk)");
}
BENCHMARK(BM_DraftKeystroke)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SaveQueryWith1000(benchmark::State& state) {
    StoreOnDisk s;
    QList<tarnwick::SavedQuery> queries;
    for (int i = 0; i < kSavedQueries; ++i)
        queries << savedQuery(i);
    for (const tarnwick::SavedQuery& q : queries)
        s.store->saveQuery(q);
    tarnwick::AppStore::waitForWrites(std::chrono::minutes(1));

    double now = 800000000.0;
    // A user saves far less often than every 4 ms; the pause lets the writer thread finish the
    // previous rewrite, so that the figures are the GUI thread's own and not those of a machine
    // whose cores the writer keeps busy.
    const std::chrono::milliseconds pause(4);
    std::vector<double> micros = timedMicros(state, pause, [&](int n) {
        // The user edits one of the queries and saves it: it moves to the top.
        tarnwick::SavedQuery edited = queries[(n * 7919) % kSavedQueries];
        edited.sql += QStringLiteral(" -- edited");
        edited.updatedAt = now += 1.0;
        s.store->saveQuery(edited);
    });
    tarnwick::AppStore::waitForWrites(std::chrono::minutes(1));  // after the timed loop
    reportGui(state, std::move(micros), "saveQuery among 1,000 (on disk)");
}
BENCHMARK(BM_SaveQueryWith1000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// ---- The writer thread's side

void BM_AtomicRewriteOfTheDraftsFile(benchmark::State& state) {
    StoreWithDrafts s;
    const QByteArray bytes = tarnwick::StoreCollections::encodeDrafts(s.store->drafts());
    const QString target = tarnwick::AppStore::storageDirectory() + QStringLiteral("/drafts.json");
    reportMicros(state,
                 timedMicros(state,
                             [&](int) {
                                 if (!tarnwick::StoreWriter::writeAtomically(target, bytes))
                                     state.SkipWithError("cannot write");
                             }),
                 "atomic rewrite of drafts.json on disk (writer thread)");
}
BENCHMARK(BM_AtomicRewriteOfTheDraftsFile)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_WriteAndRenameWithoutFlush(benchmark::State& state) {
    StoreWithDrafts s;
    const QByteArray bytes = tarnwick::StoreCollections::encodeDrafts(s.store->drafts());
    const QString target = tarnwick::AppStore::storageDirectory() + QStringLiteral("/drafts.json");
    const QString temp = target + QStringLiteral(".bench");
    reportMicros(state,
                 timedMicros(state,
                             [&](int) {
                                 QFile f(temp);
                                 if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                                     f.write(bytes) != bytes.size())
                                     state.SkipWithError("cannot write");
                                 f.close();
                                 ::rename(QFile::encodeName(temp).constData(),
                                          QFile::encodeName(target).constData());
                             }),
                 "write + rename on disk, no flush");
}
BENCHMARK(BM_WriteAndRenameWithoutFlush)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_EncodeAllDrafts(benchmark::State& state) {
    StoreWithDrafts s;
    reportMicros(state,
                 timedMicros(state,
                             [&](int) {
                                 benchmark::DoNotOptimize(
                                     tarnwick::StoreCollections::encodeDrafts(s.store->drafts()));
                             }),
                 "encoding all 200 drafts");
}
BENCHMARK(BM_EncodeAllDrafts)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_Encode1000SavedQueries(benchmark::State& state) {
    QList<tarnwick::SavedQuery> queries;
    for (int i = 0; i < kSavedQueries; ++i)
        queries << savedQuery(i);
    reportMicros(state,
                 timedMicros(state,
                             [&](int) {
                                 tarnwick::json::Json j = tarnwick::json::Json::array();
                                 for (const tarnwick::SavedQuery& q : queries)
                                     j.push_back(q.toJson());
                                 benchmark::DoNotOptimize(tarnwick::json::writeCompact(j));
                             }),
                 "encoding 1,000 saved queries (writer thread)");
}
BENCHMARK(BM_Encode1000SavedQueries)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
