// The console stores its text as the profile's draft at every keystroke, on the GUI thread, so
// one AppStore::saveDraft (rewriting "drafts.json" whole and atomically, with its flush to disk)
// is the cost of a keystroke. The store holds 200 drafts of 2 KB. Prints the median and the 99th
// percentile of one call, and, to show where the time goes: the same call with the folder in
// memory (/dev/shm, where the flush costs nothing), the bytes written to a temporary file and
// renamed over the target without a flush, and the encoding of all 200 drafts at once.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "AppStore.h"
#include "StoreCollections.h"
#include "Uuid.h"

namespace {

constexpr int kDrafts = 200;
constexpr int kDraftBytes = 2048;

QString draftText(int n) {
    QString text = QStringLiteral("SELECT * FROM orders /* %1 */ WHERE customer_id = 42\n").arg(n);
    while (text.size() < kDraftBytes)
        text += QStringLiteral("  AND note <> 'keystroke/benchmark' -- filler\n");
    text.truncate(kDraftBytes);
    return text;
}

// A storage folder below `parent` holding 200 drafts.
struct StoreWithDrafts {
    QTemporaryDir home;
    std::unique_ptr<tarnwick::AppStore> store;
    QList<QUuid> ids;

    explicit StoreWithDrafts(const QString& parent)
        : home(parent + QStringLiteral("/tarnwick-bench-XXXXXX")) {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        store = std::make_unique<tarnwick::AppStore>();
        for (int i = 0; i < kDrafts; ++i) {
            ids << tarnwick::newUuid();
            store->saveDraft(draftText(i), ids.last());
        }
    }
};

// On the disk of the build tree, not in a /tmp that may live in memory.
const QString kDiskFolder = QStringLiteral(TARNWICK_BENCH_SCRATCH_DIR);
const QString kMemoryFolder = QStringLiteral("/dev/shm");

void report(benchmark::State& state, std::vector<double>& micros, const QString& what) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    std::printf("%s: %zu calls, median %.1f us, p99 %.1f us\n", qPrintable(what), micros.size(),
                median, p99);
}

template <typename F>
void timed(benchmark::State& state, const QString& what, F&& once) {
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        once(n++);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    report(state, micros, what);
}

void saveDraftIn(benchmark::State& state, const QString& parent, const QString& label) {
    if (!QDir(parent).exists()) {
        state.SkipWithError("no such folder");
        return;
    }
    StoreWithDrafts s(parent);
    QString typing = draftText(0);
    timed(state, label + QStringLiteral(" (") + parent + u')', [&](int n) {
        typing[n % kDraftBytes] = QChar(u'a' + static_cast<char16_t>(n % 26));  // one keystroke
        s.store->saveDraft(typing, s.ids.first());
    });
}

void BM_SaveDraft(benchmark::State& state) {
    saveDraftIn(state, kDiskFolder, QStringLiteral("saveDraft, 200 drafts of 2 KB, on disk"));
}
BENCHMARK(BM_SaveDraft)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SaveDraftInMemory(benchmark::State& state) {
    saveDraftIn(state, kMemoryFolder, QStringLiteral("saveDraft, folder in memory"));
}
BENCHMARK(BM_SaveDraftInMemory)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_WriteAndRenameWithoutFlush(benchmark::State& state) {
    StoreWithDrafts s(kDiskFolder);
    const QByteArray bytes = tarnwick::StoreCollections::encodeDrafts(s.store->drafts());
    const QString target = tarnwick::AppStore::storageDirectory() + QStringLiteral("/drafts.json");
    const QString temp = target + QStringLiteral(".bench");
    timed(state, QStringLiteral("write + rename on disk, no flush"), [&](int) {
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            state.SkipWithError("cannot write");
        f.close();
        ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData());
    });
}
BENCHMARK(BM_WriteAndRenameWithoutFlush)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_EncodeAllDrafts(benchmark::State& state) {
    StoreWithDrafts s(kDiskFolder);
    timed(state, QStringLiteral("encoding all 200 drafts"), [&](int) {
        benchmark::DoNotOptimize(tarnwick::StoreCollections::encodeDrafts(s.store->drafts()));
    });
}
BENCHMARK(BM_EncodeAllDrafts)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
