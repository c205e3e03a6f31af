#pragma once

#include <QMetaObject>
#include <QObject>

// Hand-offs through Qt's posted events, told to ThreadSanitizer: the worker's (and the
// converter's) support for their cross-thread calls.
//
// A queued call (a queued signal, QMetaObject::invokeMethod to an object of another thread)
// reaches its receiver through the receiving thread's posted-event list, which QtCore guards
// with a lock of its own. Qt comes uninstrumented, so the order that lock gives (whatever the
// sender did before queuing happens before the slot runs) is invisible to TSan and every value
// handed over looks raced. Senders call queued() right before they queue, the receiving slots
// call delivered() first. One mark stands for the main thread's list, where every receiver of a
// cross-thread call of ours lives; like the list's lock, a delivery takes in every hand-off
// queued before it. The same holds for work handed to a thread pool: whatever the starting
// thread did before QThreadPool::start happens before the work's run, which calls fromPool()
// first; the starter calls toPool() right before it starts the work. In any other build all of
// these are empty. A call queued by name goes through invoke(), which sets the mark itself.

#if defined(__SANITIZE_THREAD__)
#    define SUITE_TSAN_HANDOFF 1
#elif defined(__has_feature)
#    if __has_feature(thread_sanitizer)
#        define SUITE_TSAN_HANDOFF 1
#    endif
#endif

#ifdef SUITE_TSAN_HANDOFF
#    include <sanitizer/tsan_interface.h>
#endif

namespace TsanHandOff {

#ifdef SUITE_TSAN_HANDOFF
inline char mainThreadQueue = 0;

inline void queued()
{
    __tsan_release(&mainThreadQueue);
}

inline void delivered()
{
    __tsan_acquire(&mainThreadQueue);
}

inline void toPool(const void *work)
{
    __tsan_release(const_cast<void *>(work));
}

inline void fromPool(const void *work)
{
    __tsan_acquire(const_cast<void *>(work));
}
#else
inline void queued() { }
inline void delivered() { }
inline void toPool(const void *) { }
inline void fromPool(const void *) { }
#endif

/*!
    Invokes \a method (a slot or invokable, by name) of \a receiver with automatic connection:
    queued, with the hand-off marked, when called from another thread than the receiver's; at
    once otherwise. The receiving slot calls delivered() first.
*/
template<typename... Arguments>
bool invoke(QObject *receiver, const char *method, Arguments... arguments)
{
    queued();
    return QMetaObject::invokeMethod(receiver, method, Qt::AutoConnection, arguments...);
}

} // namespace TsanHandOff
