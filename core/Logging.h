#pragma once

// The logging categories of the layers: "tarnwick.client", "tarnwick.core" and "tarnwick.ui".
// Warnings show by default; the rest is switched on through QT_LOGGING_RULES, e.g.
// QT_LOGGING_RULES="tarnwick.*=true".

#include <QLoggingCategory>

namespace tarnwick {

Q_DECLARE_LOGGING_CATEGORY(lcClient)
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcUi)

// Sends the client's diagnostics (client/Log.h) to lcClient. Safe to call any number of times,
// from any thread.
void installClientLogging();

}  // namespace tarnwick
