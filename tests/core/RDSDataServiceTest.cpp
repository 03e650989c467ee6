// The query service without a database: its requests and its behaviour around calls in flight
// (with a client double that holds or fails calls).

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "RDSDataServiceTestSupport.h"
#include "core/RDSDataService.h"
#include "core/internal/ServiceClient.h"

namespace tarnwick {
namespace {

using client::ExecuteStatementResponse;
using client::Field;
using testing::awaitTask;
using testing::ScriptedClient;

using testing::utf8;

// --- Calls in flight, held on their worker threads by a client double ------------------------

ConnectionConfig profile() {
    ConnectionConfig c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Test");
    c.region = QStringLiteral("eu-west-1");
    c.clusterArn = QStringLiteral("arn:aws:rds:eu-west-1:123456789012:cluster:c1");
    c.secretArn = QStringLiteral("arn:aws:secretsmanager:eu-west-1:123456789012:secret:s1");
    c.database = QStringLiteral("app");
    c.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    return c;
}

ExecuteStatementResponse recordsOf(int count) {
    ExecuteStatementResponse r;
    r.columnMetadata.resize(1);
    r.columnMetadata[0].name = "n";
    for (int i = 1; i <= count; ++i)
        r.records.push_back({Field{std::int64_t{i}}});
    return r;
}

TEST(ServiceWithDouble, RequestsCarryTheProfileAndTheFixedOptions) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(1)});
    RDSDataService service(profile(), ServiceClient{client});
    ASSERT_TRUE(awaitTask(service.runPage(QStringLiteral("select n from t"), 0, 10)).ok());
    ASSERT_TRUE(awaitTask(service.executeRaw(QStringLiteral(" select n from t; "))).ok());
    ConnectionConfig blank = profile();
    blank.clusterArn.clear();
    blank.secretArn.clear();
    blank.database.clear();
    RDSDataService blankService(blank, ServiceClient{client});
    ASSERT_TRUE(awaitTask(blankService.executeRaw(QStringLiteral("select 1"))).ok());

    const auto requests = client->requests();
    ASSERT_EQ(requests.size(), 3u);
    const auto& page = requests[0];
    EXPECT_EQ(page.resourceArn, utf8(profile().clusterArn));
    EXPECT_EQ(page.secretArn, utf8(profile().secretArn));
    EXPECT_EQ(page.database, std::optional<std::string>("app"));
    EXPECT_EQ(page.sql, std::optional<std::string>(
                            "SELECT * FROM (select n from t) AS _trnwk_page LIMIT 11 OFFSET 0"));
    EXPECT_EQ(page.includeResultMetadata, std::optional<bool>(true));
    EXPECT_EQ(page.continueAfterTimeout, std::optional<bool>(false));
    const auto& raw = requests[1];
    EXPECT_EQ(raw.sql, std::optional<std::string>(" select n from t; "));
    EXPECT_EQ(raw.includeResultMetadata, std::optional<bool>(false));
    EXPECT_EQ(raw.continueAfterTimeout, std::optional<bool>(false));
    // Empty profile fields are still sent, as empty texts.
    EXPECT_EQ(requests[2].resourceArn, std::optional<std::string>(""));
    EXPECT_EQ(requests[2].secretArn, std::optional<std::string>(""));
    EXPECT_EQ(requests[2].database, std::optional<std::string>(""));
}

TEST(ServiceWithDouble, TwoCallsInFlightBothComplete) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(3)});
    RDSDataService service(profile(), ServiceClient{client});
    client->closeGate();
    auto first = service.runPage(QStringLiteral("select n from t"), 0, 2);
    auto second = service.executeRaw(QStringLiteral("select n from t"));
    // Both requests are on worker threads at the same time.
    client->waitForHeldCalls(2);
    client->openGate();
    const auto page = awaitTask(std::move(first));
    const auto rows = awaitTask(std::move(second));
    ASSERT_TRUE(page.ok());
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(page.value->result.rows.size(), 2);
    EXPECT_TRUE(page.value->hasMore);
    EXPECT_EQ(rows.value->size(), 3);
}

TEST(ServiceWithDouble, ServiceDroppedMidCallLeavesTheCallIntact) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(2)});
    auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    client->reportDestructionTo(destroyedOn);
    std::weak_ptr<ScriptedClient> watch = client;
    auto service = std::make_unique<RDSDataService>(profile(), ServiceClient{client});
    client->closeGate();
    auto columnsTask = service->loadColumns(QStringLiteral("public"), QStringLiteral("t"));
    auto pageTask = service->runPage(QStringLiteral("select n from t"), 0, 10);
    client->waitForHeldCalls(2);

    // Drop every reference but the ones the calls in flight hold.
    ScriptedClient* raw = client.get();
    service.reset();
    client.reset();
    EXPECT_FALSE(watch.expired());
    raw->openGate();

    // The columns load still runs its second statement after the service is gone.
    const auto columns = awaitTask(std::move(columnsTask));
    const auto page = awaitTask(std::move(pageTask));
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.value->result.rows.size(), 2);
    ASSERT_TRUE(columns.ok());
    // Once the calls are over nothing keeps the client.
    EXPECT_TRUE(watch.expired());
    EXPECT_NE(destroyedOn->load(), nullptr);
}

TEST(ServiceWithDouble, ClientOfADroppedServiceEndsOnTheGuiThread) {
    for (bool raw : {false, true}) {
        auto client = std::make_shared<ScriptedClient>(
            std::vector<client::ExecuteStatementOutcome>{recordsOf(1)});
        auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        client->reportDestructionTo(destroyedOn);
        auto service = std::make_unique<RDSDataService>(profile(), ServiceClient{client});
        client->closeGate();
        auto task = raw ? service->executeRaw(QStringLiteral("select 1"))
                              .then([](const QList<QList<CellValue>>&) { return QueryPage(); })
                        : service->runPage(QStringLiteral("select 1"), 0, 10);
        client->waitForHeldCalls(1);
        ScriptedClient* held = client.get();
        service.reset();
        client.reset();
        held->openGate();
        ASSERT_TRUE(awaitTask(std::move(task)).ok());
        // The worker let go of its copy before the reply was reported, so the client ended
        // with the reply, here, and not on the worker thread.
        EXPECT_EQ(destroyedOn->load(), QThread::currentThread()) << raw;
    }
}

TEST(ServiceWithDouble, DroppedTaskAndServiceDoNotCrash) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(2)});
    auto service = std::make_unique<RDSDataService>(profile(), ServiceClient{client});
    client->closeGate();
    {
        // Started and not kept, as a fire-and-forget task of the workspace.
        auto task = service->runPage(QStringLiteral("select n from t"), 0, 10);
    }
    client->waitForHeldCalls(1);
    service.reset();
    client->openGate();
    RDSDataService next(profile(), ServiceClient{client});
    EXPECT_TRUE(awaitTask(next.executeRaw(QStringLiteral("select 1"))).ok());
    // The dropped task ran to its end and let go of the client: only this test and `next`
    // still hold it.
    EXPECT_TRUE(testing::spinUntil([&] { return client.use_count() == 2; }));
}

}  // namespace
}  // namespace tarnwick
