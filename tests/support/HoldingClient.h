#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "client/DataApiClient.h"

namespace tarnwick::testing {

// Passes every call on to a real client, except calls whose SQL contains a chosen text: those
// wait on their worker thread, before they are sent, until release(). Lets a test keep a request
// in flight, or make one reply arrive after another.
class HoldingClient : public client::DataApiClient {
public:
    explicit HoldingClient(std::shared_ptr<client::DataApiClient> real) : real_(std::move(real)) {}

    client::ExecuteStatementOutcome executeStatement(
        const client::ExecuteStatementRequest& request) override {
        {
            std::unique_lock lock(mutex_);
            if (!pattern_.empty() && request.sql &&
                request.sql->find(pattern_) != std::string::npos) {
                ++held_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
        }
        return real_->executeStatement(request);
    }

    // Holds every later call whose SQL contains `sqlPart`.
    void hold(std::string sqlPart) {
        std::lock_guard lock(mutex_);
        pattern_ = std::move(sqlPart);
        released_ = false;
    }
    // Calls held so far, in all.
    int heldCount() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Waits (blocking this thread) until `count` calls have been held in all.
    void waitForHeld(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ >= count; });
    }
    // Lets the held calls go and holds nothing more.
    void release() {
        std::lock_guard lock(mutex_);
        pattern_.clear();
        released_ = true;
        changed_.notify_all();
    }

private:
    std::shared_ptr<client::DataApiClient> real_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pattern_;
    bool released_ = true;
    int held_ = 0;
};

}  // namespace tarnwick::testing
