// Clang's thread-safety attributes, checked by -Wthread-safety: data marked
// GUARDED_BY(m) is touched only with m held, a REQUIRES(m) function is
// called only with it held, an EXCLUDES(m) one only without it. Other
// compilers see nothing. The mutexes to use them with are in base/Mutex.h.
#pragma once

#if defined(__clang__)
#define ULVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ULVO_THREAD_ANNOTATION(x)
#endif

// On a class: it is a lock ("mutex") the analysis follows.
#define CAPABILITY(x) ULVO_THREAD_ANNOTATION(capability(x))
// On a class: it holds a lock for its scope.
#define SCOPED_CAPABILITY ULVO_THREAD_ANNOTATION(scoped_lockable)

// On data: read or written only with the lock held.
#define GUARDED_BY(x) ULVO_THREAD_ANNOTATION(guarded_by(x))
// On a pointer: what it points to is read or written only with the lock held.
#define PT_GUARDED_BY(x) ULVO_THREAD_ANNOTATION(pt_guarded_by(x))

// On a lock member: the order in which locks nest.
#define ACQUIRED_BEFORE(...) ULVO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) ULVO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// On a function: the caller holds the locks.
#define REQUIRES(...) ULVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// On a function: the caller must not hold the locks (the function takes them).
#define EXCLUDES(...) ULVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function: it takes or lets go of the locks (no argument: `this`).
#define ACQUIRE(...) ULVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ULVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function: it checks at run time that the lock is held.
#define ASSERT_CAPABILITY(x) ULVO_THREAD_ANNOTATION(assert_capability(x))
// On a function: it returns a reference to this lock.
#define RETURN_CAPABILITY(x) ULVO_THREAD_ANNOTATION(lock_returned(x))

// On a function: not checked. Say at each use why the rules hold anyway.
#define NO_THREAD_SAFETY_ANALYSIS ULVO_THREAD_ANNOTATION(no_thread_safety_analysis)
