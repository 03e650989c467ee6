/*
 * Defines the three logging categories with warnings enabled by default, and routes the client's
 * diagnostics into lcClient. It does this through one static sink of two functions: one answers
 * whether a level is enabled, the other writes a line at that level.
 */
#include "core/Logging.h"

#include <QString>

#include "client/Log.h"

namespace tarnwick {

// QtWarningMsg enables warnings and above unless QT_LOGGING_RULES says otherwise.
Q_LOGGING_CATEGORY(lcClient, "tarnwick.client", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCore, "tarnwick.core", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "tarnwick.ui", QtWarningMsg)

namespace {

// Answers from lcClient's current settings, so a change to the rules takes effect at once.
bool clientLevelEnabled(client::LogLevel level) {
    switch (level) {
        case client::LogLevel::Debug:
            return lcClient().isDebugEnabled();
        case client::LogLevel::Info:
            return lcClient().isInfoEnabled();
        case client::LogLevel::Warning:
            return lcClient().isWarningEnabled();
    }
    // Reached only for a level value outside the three named cases.
    return false;
}

void writeClientLine(client::LogLevel level, std::string_view message) {
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    switch (level) {
        case client::LogLevel::Debug:
            // noquote keeps the message from being printed in quotes.
            qCDebug(lcClient).noquote() << text;
            break;
        case client::LogLevel::Info:
            qCInfo(lcClient).noquote() << text;
            break;
        case client::LogLevel::Warning:
            qCWarning(lcClient).noquote() << text;
            break;
    }
}

// A constant with static lifetime, so installing its address any number of times is fine.
constexpr client::LogSink kClientSink{&clientLevelEnabled, &writeClientLine};

}  // namespace

void installClientLogging() {
    client::installLogSink(&kClientSink);
}

}  // namespace tarnwick
