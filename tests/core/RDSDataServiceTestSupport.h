#pragma once

// Helpers for the query-service suites: drive a task to its end under the test's
// QCoreApplication, and client doubles that inject faults.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "QtTestSupport.h"
#include "client/DataApiClient.h"
#include "core/RDSDataError.h"

namespace tarnwick::testing {

// What a task ended with: its value or the message of the RDSDataError it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<QString> error;

    bool ok() const { return value.has_value(); }
};

template <typename T>
QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task) {
    Outcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const RDSDataError& e) {
        out.error = e.message();
    }
    co_return out;
}

// Runs the event loop until the task ends. RDSDataError is caught here (a coroutine that
// throws into QCoro::waitFor directly would never let the loop quit).
template <typename T>
Outcome<T> awaitTask(QCoro::Task<T> task) {
    return QCoro::waitFor(captured(std::move(task)));
}

inline client::ClientError serviceError(std::string code,
                                        std::optional<std::string> message = std::nullopt) {
    client::ClientError e;
    e.kind = client::ClientError::Kind::Service;
    e.code = code;
    e.typeName = code;
    e.message = std::move(message);
    e.httpStatus = 400;
    e.description = "The service answered " + code + ".";
    return e;
}

// Answers calls from a script, in order (the last answer repeats), and records every request.
// A gate, when closed, holds each call on its worker thread until it is opened.
class ScriptedClient : public client::DataApiClient {
public:
    explicit ScriptedClient(std::vector<client::ExecuteStatementOutcome> answers)
        : answers_(answers.begin(), answers.end()) {}
    ~ScriptedClient() override {
        if (destroyedOn_)
            destroyedOn_->store(QThread::currentThread());
    }

    // Where the client ends: the thread that destroys it is written to `slot`.
    void reportDestructionTo(std::shared_ptr<std::atomic<QThread*>> slot) {
        destroyedOn_ = std::move(slot);
    }

    client::ExecuteStatementOutcome executeStatement(
        const client::ExecuteStatementRequest& request) override {
        std::unique_lock lock(mutex_);
        requests_.push_back(request);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        client::ExecuteStatementOutcome answer = answers_.front();
        if (answers_.size() > 1)
            answers_.pop_front();
        return answer;
    }

    std::vector<client::ExecuteStatementRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    void closeGate() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void openGate() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Blocks until `count` calls are held at the closed gate.
    void waitForHeldCalls(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<client::ExecuteStatementOutcome> answers_;
    std::vector<client::ExecuteStatementRequest> requests_;
    bool open_ = true;
    int waiting_ = 0;
    std::shared_ptr<std::atomic<QThread*>> destroyedOn_;
};

}  // namespace tarnwick::testing
