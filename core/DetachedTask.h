#pragma once

#include <QCoro/QCoroTask>
#include <utility>

namespace tarnwick {

namespace detail {
inline QCoro::Task<> awaitToEnd(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        // Every caller reports its failures itself (the workspace through its properties, the
        // screens through their state); nothing may leave a task that nobody awaits.
    }
}
}  // namespace detail

// Starts a task on the calling (GUI) thread and does not keep it: it runs up to its first wait
// at once, finishes by itself when its replies arrive, and its frame goes away when it ends.
// Nothing cancels it.
inline void startDetached(QCoro::Task<> task) {
    [[maybe_unused]] QCoro::Task<> dropped = detail::awaitToEnd(std::move(task));
}

}  // namespace tarnwick
