#include "core/DetachedTask.h"

#include <utility>

namespace tarnwick {

namespace {

// Kept out of the header: clang builds an inline coroutine into a section of its own, which its
// coverage instrumentation (the fuzz build) cannot describe.
QCoro::Task<> awaitToEnd(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        // Nothing may leave a task that nobody awaits.
    }
}

}  // namespace

void startDetached(QCoro::Task<> task) {
    [[maybe_unused]] QCoro::Task<> dropped = awaitToEnd(std::move(task));
}

}  // namespace tarnwick
