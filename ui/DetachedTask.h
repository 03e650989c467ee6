#pragma once

#include <QCoro/QCoroTask>
#include <utility>

namespace tarnwick {

namespace detail {
inline QCoro::Task<> awaitToEnd(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        // The workspace reports failures through its properties; nothing may leave a task that
        // nobody awaits.
    }
}
}  // namespace detail

// Starts a task on the GUI thread and does not keep it: it runs up to its first wait at once
// and finishes by itself when its replies arrive. Nothing cancels it.
inline void startDetached(QCoro::Task<> task) {
    [[maybe_unused]] QCoro::Task<> dropped = detail::awaitToEnd(std::move(task));
}

}  // namespace tarnwick
