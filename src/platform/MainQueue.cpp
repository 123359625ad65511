/*
 * Runs queue tasks with any exception caught and logged. RepeatingTimer works by posting one
 * delayed task per tick, and each task posts the next one before it calls the tick. The queued
 * tasks hold the timer's shared state only weakly, so a task still on the queue after the timer is
 * gone does nothing.
 */
#include "platform/MainQueue.h"

#include <exception>
#include <memory>

#include "platform/Log.h"

namespace ulvo {

void runGuarded(const MainQueue::Task& task) {
    try {
        task();
    } catch (const std::exception& e) {
        Log::format("main queue: task threw: {}", e.what());
    } catch (...) {
        Log::write("main queue: task threw an unknown exception");
    }
}

struct RepeatingTimer::State {
    MainQueue& queue;
    double interval;
    std::function<void()> tick;
    MainQueue::TimerId pending = 0;
    bool running = true;
};

RepeatingTimer::RepeatingTimer(MainQueue& queue, double intervalSeconds, std::function<void()> tick)
    : state_(std::make_shared<State>(State{queue, intervalSeconds, std::move(tick)})) {
    schedule(state_);
}

RepeatingTimer::~RepeatingTimer() {
    stop();
}

void RepeatingTimer::schedule(const std::shared_ptr<State>& state) {
    std::weak_ptr<State> weak = state;
    state->pending = state->queue.postAfter(state->interval, [weak] {
        const auto alive = weak.lock();
        if (!alive || !alive->running) return;
        // The next task is posted before the tick runs, so a tick that calls stop() cancels that
        // just-posted task and the timer ends.
        schedule(alive);
        alive->tick();
    });
}

void RepeatingTimer::stop() {
    if (!state_->running) return;
    state_->running = false;
    state_->queue.cancel(state_->pending);
}

bool RepeatingTimer::isRunning() const {
    return state_->running;
}

}  // namespace ulvo
