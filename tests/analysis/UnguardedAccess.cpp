// Must not compile under clang's thread-safety analysis: each function
// breaks one rule of base/Mutex.h. The test that compiles it expects each
// diagnostic below, so it fails if the annotations stop being checked.
#include "base/CondVar.h"
#include "base/Mutex.h"

namespace {

class Counter {
  public:
    // "writing variable 'count_' requires holding mutex 'mutex_'"
    void incrementUnlocked() { ++count_; }

    // "calling function 'incrementLocked' requires holding mutex 'mutex_'"
    void callHelperUnlocked() { incrementLocked(); }

    // "cannot call function 'increment' while mutex 'mutex_' is held"
    void reenter() {
        const ulvo::MutexLock lock(mutex_);
        increment();
    }

    void increment() EXCLUDES(mutex_) {
        const ulvo::MutexLock lock(mutex_);
        incrementLocked();
    }

    // "reading variable 'count_' requires holding mutex 'mutex_'": a
    // predicate runs under the lock only if it says so.
    void waitUnannotated() {
        const ulvo::MutexLock lock(mutex_);
        changed_.wait(mutex_, [this] { return count_ > 0; });
    }

  private:
    void incrementLocked() REQUIRES(mutex_) { ++count_; }

    ulvo::Mutex mutex_;
    ulvo::CondVar changed_;
    int count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace

int main() {
    Counter counter;
    counter.incrementUnlocked();
    counter.callHelperUnlocked();
    counter.reenter();
    counter.waitUnannotated();
}
