#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/StoreWriter.h"

namespace tarnwick::testing {

// Holds a store writer's thread inside a job until opened, so that a test can queue work
// behind it. The job keeps its own share of the gate's state, so the gate may go (it opens
// when it does) while the writer thread is still on its way out of the job.
class WriterGate {
public:
    WriterGate() = default;
    WriterGate(const WriterGate&) = delete;
    WriterGate& operator=(const WriterGate&) = delete;
    ~WriterGate() { open(); }

    StoreWriter::Job job() const {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&state] { return state->open; });
        };
    }

    void waitUntilEntered() const {
        std::unique_lock lock(state_->mutex);
        ASSERT_TRUE(state_->changed.wait_for(lock, std::chrono::seconds(10), [this] {
            return state_->entered;
        })) << "the writer never ran the gate";
    }

    void open() const {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tarnwick::testing
