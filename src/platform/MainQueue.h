// The main queue: where everything visible runs. On the desktop it is the
// GLib main loop; headless runs use platform/headless/HeadlessMainQueue,
// which tests drive step by step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ulvo {

class MainQueue {
  public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~MainQueue() = default;

    // Queues a task to run on the main thread. Callable from any thread.
    virtual void post(Task task) = 0;
    // Runs the task once, `seconds` from now (by the platform's clock).
    // Callable from any thread. Returns an id for cancel().
    virtual TimerId postAfter(double seconds, Task task) = 0;
    // Cancels a pending postAfter; a no-op once it ran. Callable from any thread.
    virtual void cancel(TimerId id) = 0;
    // True on the thread that runs this queue's tasks.
    virtual bool isCurrentThread() const = 0;
};

// Runs a queue's task: an exception it throws is logged and dropped, so
// nothing escapes a queue boundary.
void runGuarded(const MainQueue::Task& task);

// A repeating timer on a main queue; stops when destroyed. Main thread only.
class RepeatingTimer {
  public:
    RepeatingTimer(MainQueue& queue, double intervalSeconds, std::function<void()> tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void stop();
    bool isRunning() const;

  private:
    struct State;
    static void schedule(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace ulvo
