// How long the results grid takes from receiving a page to showing it, on the offscreen
// platform: each figure covers setting the result, laying the window out and painting it once.
// Goals: a first 1000 × 20 page ≤ 30 ms, a next page with the same columns ≤ 10 ms, a page with
// one 1 MB cell ≤ 100 ms, an unpaged result of 30,000 short rows ≤ 150 ms, the inspector open on
// a 1 MB value ≤ 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QWidget>
#include <random>

#include "core/Uuid.h"
#include "ui/CellInspector.h"
#include "ui/CopyableTableView.h"
#include "ui/ResultsTableView.h"
#include "ui/platform/Popover.h"

using namespace tarnwick;

namespace {

// A realistic page: 20 columns of mixed kinds (ints, doubles, texts with non-ASCII letters,
// blobs, nulls, booleans, timestamps), about 0.7 M characters of display text per 1000 rows.
QueryResult realisticResult(int rows, unsigned seed, const QString& columnSuffix = {}) {
    static const QStringList names = {
        "id",   "uuid",   "email",      "full_name",  "city",   "country", "amount",
        "qty",  "active", "created_at", "updated_at", "avatar", "notes",   "description",
        "tags", "score",  "ip",         "user_agent", "status", "payload"};
    static const QStringList people = {"Zoë Łukasiewicz", "Björn Ångström",  "Хорхе Смирнов",
                                       "李小龍",          "Chloé Dubois",    "Ayşe Öztürk",
                                       "José Ñúñez",      "Søren Kierkegård"};
    static const QStringList cities = {"København", "Zürich",    "Kraków", "東京",
                                       "São Paulo", "Reykjavík", "Москва", "Montréal"};
    std::mt19937 rng(seed);
    auto pick = [&](const QStringList& list) { return list[rng() % list.size()]; };
    QueryResult r;
    for (const QString& n : names)
        r.columns.append(QueryColumn{newUuid(), n + columnSuffix, QStringLiteral("text")});
    for (int i = 0; i < rows; ++i) {
        QList<CellValue> c;
        c.reserve(20);
        c << CellValue::integer(100000 + i) << CellValue::string(uuidText(newUuid()).toLower())
          << CellValue::string(QStringLiteral("user%1@example.org").arg(rng() % 100000))
          << CellValue::string(pick(people)) << CellValue::string(pick(cities))
          << CellValue::string(QStringLiteral("DK"))
          << CellValue::real(static_cast<double>(rng() % 10000000) / 100.0)
          << CellValue::integer(rng() % 500) << CellValue::boolean(rng() % 2)
          << CellValue::other(QStringLiteral("2024-03-%1 12:%2:07.123+00")
                                  .arg(10 + rng() % 18)
                                  .arg(10 + rng() % 50))
          << (rng() % 3 ? CellValue::other(QStringLiteral("2024-05-01 08:00:00+00"))
                        : CellValue::null())
          << CellValue::blob(QByteArray(static_cast<int>(rng() % 4096), '\x7f'))
          << (rng() % 4 ? CellValue::string(
                              QStringLiteral("Called about the renewal; wants the Pro plan with "
                                             "three seats, invoice to the Zürich office — "
                                             "follow up after the quarter closes. Ref #%1.")
                                  .arg(rng()))
                        : CellValue::null())
          << CellValue::string(QStringLiteral("Ergonomic chair, walnut finish, delivered "
                                              "flat-packed with tools; warranty 5 years (ref %1)")
                                   .arg(i))
          << CellValue::string(QStringLiteral("vip,nordic,renewal,q%1").arg(1 + rng() % 4))
          << CellValue::real(std::ldexp(static_cast<double>(rng()), -20))
          << CellValue::string(
                 QStringLiteral("10.%1.%2.%3").arg(rng() % 256).arg(rng() % 256).arg(rng() % 256))
          << CellValue::string(QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 "
                                              "(KHTML, like Gecko) Chrome/120.0 Safari/537.36"))
          << CellValue::string(rng() % 5 ? QStringLiteral("active") : QStringLiteral("suspended"))
          << CellValue::other(QStringLiteral("{\"plan\":\"pro\",\"seats\":%1,\"region\":\"eu\","
                                             "\"flags\":[\"a\",\"b\"]}")
                                  .arg(rng() % 20));
        r.rows.append(QueryRow{newUuid(), c});
    }
    return r;
}

// A shown window of desktop size holding one results view.
struct Window {
    QWidget window;
    ResultsTableView* view;
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ResultsTableView(&window);
        layout->addWidget(view);
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
    }

    // Sets the result and returns the seconds until the window is laid out and painted.
    double show(const QueryResult& r) {
        QElapsedTimer timer;
        timer.start();
        view->setResult(r);
        QApplication::sendPostedEvents();  // layout requests, pending resize and show events
        window.repaint();                  // one complete, synchronous paint
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
};

void addBudget(benchmark::State& state, double milliseconds) {
    state.counters["budget_ms"] = milliseconds;
}

// The first page of a statement: the pane had no grid, now a new one is built and measured.
void BM_FirstPage1000x20(benchmark::State& state) {
    Window w;
    const QueryResult page = realisticResult(1000, 1);
    for (auto _ : state) {
        w.view->setResult(QueryResult{});
        QApplication::sendPostedEvents();
        state.SetIterationTime(w.show(page));
    }
    addBudget(state, 30);
}
BENCHMARK(BM_FirstPage1000x20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Paging: the same columns, other rows; nothing is measured again.
void BM_NextPageSameColumns(benchmark::State& state) {
    Window w;
    const QueryResult pages[2] = {realisticResult(1000, 1), realisticResult(1000, 2)};
    w.show(pages[0]);
    int i = 1;
    for (auto _ : state) {
        state.SetIterationTime(w.show(pages[i]));
        i ^= 1;
    }
    addBudget(state, 10);
}
BENCHMARK(BM_NextPageSameColumns)->UseManualTime()->Unit(benchmark::kMillisecond);

// An unpaged statement near the reply's 1 MiB cap: 30,000 short rows (an id, a short code, a
// name and an amount), shown for the first time, so every cell is measured.
QueryResult shortRows(int rows, unsigned seed) {
    static const QStringList names = {"Zoë",   "Björn", "Ayşe",     "José",  "Søren",
                                      "Chloé", "Anna",  "Wolfgang", "Tomás", "Li"};
    std::mt19937 rng(seed);
    QueryResult r;
    for (const char* n : {"id", "code", "name", "amount"})
        r.columns.append(QueryColumn{newUuid(), QString::fromLatin1(n), QStringLiteral("text")});
    for (int i = 0; i < rows; ++i) {
        QList<CellValue> c;
        c << CellValue::integer(100000 + i)
          << CellValue::string(QStringLiteral("AB-%1").arg(rng() % 100000, 5, 10, QLatin1Char('0')))
          << CellValue::string(names[rng() % names.size()])
          << CellValue::real(static_cast<double>(rng() % 100000) / 100.0);
        r.rows.append(QueryRow{newUuid(), c});
    }
    return r;
}

void BM_FirstShowUnpaged30k(benchmark::State& state) {
    Window w;
    const QueryResult result = shortRows(30000, 1);
    for (auto _ : state) {
        w.view->setResult(QueryResult{});
        QApplication::sendPostedEvents();
        state.SetIterationTime(w.show(result));
    }
    addBudget(state, 150);
}
BENCHMARK(BM_FirstShowUnpaged30k)->UseManualTime()->Unit(benchmark::kMillisecond);

// A page with one cell of 1 MB of text, in view, on a grid that measures it.
void BM_PageWithOneMegabyteCell(benchmark::State& state) {
    Window w;
    QueryResult pages[2] = {realisticResult(1000, 1, "_a"), realisticResult(1000, 2, "_b")};
    QString huge;
    while (huge.size() < 1'000'000)
        huge += QStringLiteral("lorem ipsum dolor sit amet, consectetur adipiscing elit ");
    for (QueryResult& p : pages)
        p.rows[3].cells[12] = CellValue::string(huge);
    int i = 0;
    for (auto _ : state) {
        state.SetIterationTime(w.show(pages[i]));  // a new column set every time
        i ^= 1;
    }
    addBudget(state, 100);
}
BENCHMARK(BM_PageWithOneMegabyteCell)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opening the inspector on a cell of 1 MB of text (one line, as a minified document or a dump
// would be): from the double click's action until the popover has been painted once.
void BM_InspectOneMegabyteValue(benchmark::State& state) {
    Window w;
    QueryResult page = realisticResult(200, 1);
    QString huge;
    while (huge.size() < 1'000'000)
        huge += QStringLiteral("lorem ipsum dolor sit amet, consectetur adipiscing elit ");
    page.rows[0].cells[12] = CellValue::string(huge);
    w.show(page);
    CopyableTableView* grid = w.view->tableView();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        grid->showInspector(0, 12);
        QApplication::sendPostedEvents();
        platform::Popover* popover = grid->inspectorPopover();
        popover->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        popover->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    addBudget(state, 100);
}
BENCHMARK(BM_InspectOneMegabyteValue)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// For information: copying all 1000 selected rows.
void BM_CopyThousandRows(benchmark::State& state) {
    Window w;
    w.show(realisticResult(1000, 1));
    CopyableTableView* grid = w.view->tableView();
    grid->selectAll();
    for (auto _ : state)
        grid->copySelection();
}
BENCHMARK(BM_CopyThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
