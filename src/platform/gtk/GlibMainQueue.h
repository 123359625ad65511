// The main queue on the desktop: the GLib main loop of the process (the
// default main context), which GTK and WebKit run on too. Tasks run in the
// order they were posted, a batch at a time so that drawing and input go on
// between batches. A hook runs after every batch and timer, so the shell can
// bring the screen in step with what the tasks changed.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/MainQueue.h"

namespace ulvo {

class GlibMainQueue final : public MainQueue {
  public:
    // The creating thread becomes the main thread; it must run the default
    // GLib main context.
    GlibMainQueue();
    ~GlibMainQueue() override;
    GlibMainQueue(const GlibMainQueue&) = delete;
    GlibMainQueue& operator=(const GlibMainQueue&) = delete;

    void post(Task task) override;
    TimerId postAfter(double seconds, Task task) override;
    void cancel(TimerId id) override;
    bool isCurrentThread() const override;

    // Drops every queued task and pending timer, and runs none from now on:
    // the end of a run, so that work still queued (which may hold pages)
    // neither outlives the run nor runs into the next. Main thread only.
    void shutdown();

    // Runs after each batch of tasks and each timer, on the main thread.
    void setAfterTasksHook(std::function<void()> hook);

    // While held, queued tasks and due timers wait (timers keep their order
    // in the queue), so that a nested wait for the toolkit (a snapshot) does
    // not run the application's work underneath the caller. Nests.
    void hold();
    void release();

    // Iterates the default main context until `done` holds or `timeoutSeconds`
    // pass. Main thread only. Returns whether `done` held.
    static bool iterateUntil(const std::function<bool()>& done, double timeoutSeconds);

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::thread::id owner_;
};

}  // namespace ulvo
