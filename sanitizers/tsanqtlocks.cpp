// QMutex, QWaitCondition and QThread::wait as ThreadSanitizer sees them.
//
// Qt comes uninstrumented, and QMutex locks with a futex of its own, so TSan sees no order
// between the threads that share a QMutex: every access it guards looks like a race. This
// library, linked into every program of the thread-sanitizer build ahead of QtCore, takes the
// calls our code makes to QMutex and QWaitCondition, passes them on to Qt and tells TSan what
// they did: a lock acquires what the last unlock released, a wait releases the mutex while it
// sleeps and acquires it again on waking. Likewise a QThread that our code starts releases
// everything it did when it finishes, and a wait on it that returns true acquires that: Qt
// orders the two through its own lock. Qt's calls inside QtCore stay its own (it binds them to
// itself), so only what our code calls is modelled here.

#include <sanitizer/tsan_interface.h>

#include <QThread>
#include <QVariant>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

template<typename Function>
Function next(const char *name)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "tsanqtlocks: %s not found in QtCore\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

using Lock = void (*)(void *);
using TryLock = bool (*)(void *, int);
using Wait = bool (*)(void *, void *, unsigned long);
// QDeadlineTimer as it travels by value: two integer words, so in registers.
struct Deadline
{
    long long t1;
    unsigned t2;
    int type;
};
using WaitUntil = bool (*)(void *, void *, Deadline);

// While Qt sleeps in a wait the mutex is free for others; it is held again on waking.
void releasedWhileWaiting(void *mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void heldAgain(void *mutex)
{
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}

} // namespace

extern "C" {

// QMutex::lock()
void _ZN6QMutex4lockEv(void *mutex)
{
    static const Lock real = next<Lock>("_ZN6QMutex4lockEv");
    __tsan_mutex_pre_lock(mutex, 0);
    real(mutex);
    __tsan_mutex_post_lock(mutex, 0, 0);
}

// QMutex::tryLock(int)
bool _ZN6QMutex7tryLockEi(void *mutex, int timeout)
{
    static const TryLock real = next<TryLock>("_ZN6QMutex7tryLockEi");
    __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
    const bool locked = real(mutex, timeout);
    __tsan_mutex_post_lock(mutex, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0);
    return locked;
}

// QMutex::unlock()
void _ZN6QMutex6unlockEv(void *mutex)
{
    static const Lock real = next<Lock>("_ZN6QMutex6unlockEv");
    __tsan_mutex_pre_unlock(mutex, 0);
    real(mutex);
    __tsan_mutex_post_unlock(mutex, 0);
}

// QWaitCondition::wait(QMutex *, unsigned long)
bool _ZN14QWaitCondition4waitEP6QMutexm(void *condition, void *mutex, unsigned long time)
{
    static const Wait real = next<Wait>("_ZN14QWaitCondition4waitEP6QMutexm");
    releasedWhileWaiting(mutex);
    const bool woken = real(condition, mutex, time);
    heldAgain(mutex);
    return woken;
}

// QWaitCondition::wait(QMutex *, QDeadlineTimer), the one a wait without time-out calls
bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void *condition, void *mutex,
                                                       Deadline deadline)
{
    static const WaitUntil real = next<WaitUntil>(
            "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    releasedWhileWaiting(mutex);
    const bool woken = real(condition, mutex, deadline);
    heldAgain(mutex);
    return woken;
}

// QThread::start(QThread::Priority): the thread's finished signal, emitted by the thread itself
// once its run has returned and before a wait on it can return, marks its end.
void _ZN7QThread5startENS_8PriorityE(QThread *thread, QThread::Priority priority)
{
    using Start = void (*)(QThread *, QThread::Priority);
    static const Start real = next<Start>("_ZN7QThread5startENS_8PriorityE");
    static const char marked[] = "_tsan_end_marked";
    if (!thread->property(marked).toBool()) {
        thread->setProperty(marked, true);
        QObject::connect(
                thread, &QThread::finished, thread, [thread] { __tsan_release(thread); },
                Qt::DirectConnection);
    }
    real(thread, priority);
}

// QThread::wait(QDeadlineTimer)
bool _ZN7QThread4waitE14QDeadlineTimer(QThread *thread, Deadline deadline)
{
    using ThreadWait = bool (*)(QThread *, Deadline);
    static const ThreadWait real = next<ThreadWait>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(thread, deadline);
    if (ended)
        __tsan_acquire(thread);
    return ended;
}

// QThread::wait(unsigned long)
bool _ZN7QThread4waitEm(QThread *thread, unsigned long time)
{
    using ThreadWait = bool (*)(QThread *, unsigned long);
    static const ThreadWait real = next<ThreadWait>("_ZN7QThread4waitEm");
    const bool ended = real(thread, time);
    if (ended)
        __tsan_acquire(thread);
    return ended;
}

} // extern "C"
