/*
 * Keeps one process-wide sink pointer in an atomic: installLogSink stores it with release order
 * and each call loads it with acquire order, so a newly installed sink's function pointers are
 * seen.
 */
#include "client/Log.h"

#include <atomic>

namespace tarnwick::client {

namespace {

std::atomic<const LogSink*> installedSink{nullptr};

}  // namespace

void installLogSink(const LogSink* sink) {
    installedSink.store(sink, std::memory_order_release);
}

bool logEnabled(LogLevel level) {
    const LogSink* sink = installedSink.load(std::memory_order_acquire);
    return sink != nullptr && sink->enabled(level);
}

void logWrite(LogLevel level, std::string_view message) {
    const LogSink* sink = installedSink.load(std::memory_order_acquire);
    if (sink != nullptr && sink->enabled(level)) {
        sink->write(level, message);
    }
}

}  // namespace tarnwick::client
