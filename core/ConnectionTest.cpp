/*
 * Tries a profile with the given secrets by running "SELECT 1" once, and turns every outcome into
 * a ConnectionTestStatus. Failures while building the service and failures of the query each go
 * through userErrorText, so the task never throws.
 */
#include "core/ConnectionTest.h"

#include <QList>
#include <exception>
#include <memory>

#include "core/CellValue.h"
#include "core/ErrorText.h"
#include "core/RDSDataService.h"

namespace tarnwick {

QCoro::Task<ConnectionTestStatus> testConnection(ConnectionConfig profile, QString secretAccessKey,
                                                 std::optional<QString> sessionToken) {
    // Owned by the coroutine frame, so the service lives across the suspension until the task
    // ends.
    std::unique_ptr<RDSDataService> service;
    try {
        service = std::make_unique<RDSDataService>(profile, secretAccessKey, sessionToken);
    } catch (...) {
        co_return ConnectionTestStatus::failure(userErrorText(std::current_exception()));
    }

    ConnectionTestStatus outcome = ConnectionTestStatus::success();
    try {
        // Built in a statement of its own: GCC 12 mishandles temporaries inside co_await.
        QCoro::Task<QList<QList<CellValue>>> check =
            service->executeRaw(QStringLiteral("SELECT 1"));
        // The rows are discarded; only whether the await throws decides the outcome.
        const QList<QList<CellValue>> rows = co_await check;
        Q_UNUSED(rows);
    } catch (...) {
        outcome = ConnectionTestStatus::failure(userErrorText(std::current_exception()));
    }
    co_return outcome;
}

}  // namespace tarnwick
