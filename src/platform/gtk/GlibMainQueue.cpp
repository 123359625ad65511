/*
 * Runs the application's tasks and timers on the default GLib main context, from any thread.
 * Posted tasks gather in a deque in the shared State, and one idle source at a time drains them in
 * batches. Each timer is its own GLib timeout source, recorded by id so it can be cancelled. The
 * GLib callbacks own a shared_ptr to the State, so a source that runs after the queue object is
 * gone still finds the State and sees that it is no longer alive. hold() and release() pause
 * draining and timers, and the after-tasks hook runs once each batch or timer is done.
 */
#include "platform/gtk/GlibMainQueue.h"

#include <glib.h>

#include <chrono>
#include <deque>
#include <unordered_map>

#include "base/Mutex.h"

namespace ulvo {

// Everything the queue and its GLib callbacks share, guarded by one mutex.
struct GlibMainQueue::State {
    Mutex mutex;
    std::deque<Task> tasks GUARDED_BY(mutex);
    // Pending timers and their GLib sources.
    std::unordered_map<TimerId, guint> timers GUARDED_BY(mutex);
    // Ids start at 1 and only grow, so an id is never reused within a run.
    TimerId nextId GUARDED_BY(mutex) = 1;
    // True while an idle source for drain() is pending, which keeps the count of pending drain
    // sources at one or fewer.
    bool drainScheduled GUARDED_BY(mutex) = false;
    // The hold depth: two hold() calls need two release() calls before tasks run again.
    int holds GUARDED_BY(mutex) = 0;
    // Cleared by shutdown(); after that nothing new is queued and no pending source runs its work.
    bool alive GUARDED_BY(mutex) = true;
    std::function<void()> afterTasks GUARDED_BY(mutex);

    void scheduleDrainLocked(const std::shared_ptr<State>& self) REQUIRES(mutex);
    static gboolean drain(gpointer data);
    static gboolean fire(gpointer data);
    void runAfterTasks() EXCLUDES(mutex);
};

namespace {

struct TimerData {
    std::shared_ptr<GlibMainQueue::State> state;
    MainQueue::TimerId id;
    MainQueue::Task task;
};

// Destroy-notify for the idle source: it frees the heap shared_ptr once GLib drops the source,
// which lets go of the State.
void deleteState(gpointer data) {
    delete static_cast<std::shared_ptr<GlibMainQueue::State>*>(data);
}

}  // namespace

// Adds no source when one is already pending, while held, or with nothing queued; release() and
// post() call it again later.
void GlibMainQueue::State::scheduleDrainLocked(const std::shared_ptr<State>& self) {
    if (drainScheduled || holds > 0 || tasks.empty()) return;
    drainScheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &State::drain, new std::shared_ptr<State>(self),
                    deleteState);
}

gboolean GlibMainQueue::State::drain(gpointer data) {
    const auto& self = *static_cast<std::shared_ptr<State>*>(data);
    std::deque<Task> batch;
    {
        const MutexLock lock(self->mutex);
        self->drainScheduled = false;
        if (!self->alive || self->holds > 0) return G_SOURCE_REMOVE;
        // Swapping out the whole deque means tasks posted by this batch wait for the next idle
        // call, so GLib can draw and take input in between.
        batch.swap(self->tasks);
    }
    for (const auto& task : batch)
        runGuarded(task);
    self->runAfterTasks();
    const MutexLock lock(self->mutex);
    // Schedules the next batch if tasks arrived while this one ran.
    self->scheduleDrainLocked(self);
    return G_SOURCE_REMOVE;
}

gboolean GlibMainQueue::State::fire(gpointer data) {
    auto* timer = static_cast<TimerData*>(data);
    const auto& self = timer->state;
    {
        const MutexLock lock(self->mutex);
        // Cancelled, or the queue is gone: the task does not run.
        if (!self->alive || self->timers.erase(timer->id) == 0) return G_SOURCE_REMOVE;
        // While held, the due task goes to the back of the task queue, behind what was posted
        // before it, and release() schedules the drain.
        if (self->holds > 0) {
            self->tasks.push_back(std::move(timer->task));
            return G_SOURCE_REMOVE;
        }
    }
    runGuarded(timer->task);
    self->runAfterTasks();
    return G_SOURCE_REMOVE;
}

// The hook is copied under the lock and run without it, because a hook that posts or sets the hook
// takes the lock again.
void GlibMainQueue::State::runAfterTasks() {
    std::function<void()> hook;
    {
        const MutexLock lock(mutex);
        hook = afterTasks;
    }
    if (hook) runGuarded(hook);
}

GlibMainQueue::GlibMainQueue()
    : state_(std::make_shared<State>()), owner_(std::this_thread::get_id()) {}

GlibMainQueue::~GlibMainQueue() {
    shutdown();
}

// Sets alive to false first, so post, postAfter, drain and fire all do nothing from here on. The
// swapped-out tasks and hook are destroyed when this function returns.
void GlibMainQueue::shutdown() {
    std::deque<Task> tasks;
    std::unordered_map<TimerId, guint> timers;
    std::function<void()> hook;
    {
        const MutexLock lock(state_->mutex);
        state_->alive = false;
        tasks.swap(state_->tasks);
        timers.swap(state_->timers);
        hook.swap(state_->afterTasks);
    }
    // Outside the lock: dropping a task may destroy a page that posts.
    for (const auto& [id, source] : timers)
        g_source_remove(source);
}

void GlibMainQueue::post(Task task) {
    const MutexLock lock(state_->mutex);
    if (!state_->alive) return;
    state_->tasks.push_back(std::move(task));
    state_->scheduleDrainLocked(state_);
}

// Rounds to whole milliseconds: 1.2345 s becomes 1235 ms, and a zero or negative delay becomes 0.
// After shutdown the id is still handed out, but no timer exists behind it.
MainQueue::TimerId GlibMainQueue::postAfter(double seconds, Task task) {
    const auto milliseconds = static_cast<guint>(seconds > 0 ? seconds * 1000 + 0.5 : 0);
    const MutexLock lock(state_->mutex);
    const TimerId id = state_->nextId++;
    if (!state_->alive) return id;
    auto* data = new TimerData{state_, id, std::move(task)};
    const guint source =
        g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &State::fire, data,
                           [](gpointer timer) { delete static_cast<TimerData*>(timer); });
    state_->timers.emplace(id, source);
    return id;
}

// Unknown, fired or already cancelled ids are ignored.
void GlibMainQueue::cancel(TimerId id) {
    const MutexLock lock(state_->mutex);
    const auto it = state_->timers.find(id);
    if (it == state_->timers.end()) return;
    // Still pending (fire() erases first), so the source still exists.
    g_source_remove(it->second);
    state_->timers.erase(it);
}

bool GlibMainQueue::isCurrentThread() const {
    return std::this_thread::get_id() == owner_;
}

void GlibMainQueue::setAfterTasksHook(std::function<void()> hook) {
    const MutexLock lock(state_->mutex);
    state_->afterTasks = std::move(hook);
}

void GlibMainQueue::hold() {
    const MutexLock lock(state_->mutex);
    ++state_->holds;
}

// Extra releases leave the depth at 0. Scheduling a drain here runs the tasks and held timers that
// piled up during the hold.
void GlibMainQueue::release() {
    const MutexLock lock(state_->mutex);
    if (state_->holds > 0) --state_->holds;
    state_->scheduleDrainLocked(state_);
}

// A blocking iteration sleeps until some source is ready. The timeout source wakes it at the
// deadline even if nothing else happens, and the steady-clock check ends the loop if the flag
// source has not run. Once it has fired, the flag source has removed itself, so it is removed by
// hand only when it has not fired.
bool GlibMainQueue::iterateUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(timeoutSeconds));
    bool timedOut = false;
    const guint timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(timeoutSeconds * 1000),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    while (!done() && !timedOut && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timedOut) g_source_remove(timeout);
    return done();
}

}  // namespace ulvo
