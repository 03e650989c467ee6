#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "core/ConnectionConfig.h"
#include "core/ConnectionTestStatus.h"

namespace tarnwick {

// Tries a profile as typed, before anything is stored: builds a service of its own for
// `profile` with the given secrets (the session token only when given and not empty), sends
// "SELECT 1" once and answers success, or failure with the text the user sees for what went
// wrong (a client that cannot be built, the service's own error). Never throws.
//
// A coroutine on the GUI thread; the call itself runs on the service's worker pool. The task
// holds everything it needs, so whoever started it may be gone when it ends.
QCoro::Task<ConnectionTestStatus> testConnection(ConnectionConfig profile, QString secretAccessKey,
                                                 std::optional<QString> sessionToken);

}  // namespace tarnwick
