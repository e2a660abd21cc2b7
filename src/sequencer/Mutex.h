#pragma once
// A mutex and its scoped lock that clang's thread-safety analysis (-Wthread-safety) can follow:
// members marked GUARDED_BY(m) fail the build when read or written without m held, functions
// marked REQUIRES(m) when called without it. Other compilers see plain std::mutex and no attributes.
// Wait on a condition with std::condition_variable_any and the MutexLock, in a loop whose test is
// written in the function that holds the lock (a predicate lambda is a function of its own, which
// the analysis cannot see holding it).

#include <mutex>

#if defined(__clang__)
#define JUKEBOX_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define JUKEBOX_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) JUKEBOX_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY JUKEBOX_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) JUKEBOX_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) JUKEBOX_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) JUKEBOX_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) JUKEBOX_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) JUKEBOX_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) JUKEBOX_THREAD_ATTRIBUTE(lock_returned(x))
#define EXCLUDES(...) JUKEBOX_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS JUKEBOX_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace seq {

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

/// Holds a Mutex from construction to destruction; unlock() and lock() let go of it for a while
/// (a condition variable's wait does the same).
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex)
        : mutex_(mutex)
    {
        mutex_.lock();
    }
    ~MutexLock() RELEASE()
    {
        if (held_)
            mutex_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ACQUIRE()
    {
        mutex_.lock();
        held_ = true;
    }
    void unlock() RELEASE()
    {
        held_ = false;
        mutex_.unlock();
    }

private:
    Mutex& mutex_;
    bool held_ = true;
};

} // namespace seq
