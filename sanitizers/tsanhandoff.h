#pragma once

// Hand-offs through Qt's posted events, told to ThreadSanitizer.
//
// A queued call (a queued signal, QMetaObject::invokeMethod to an object of another thread)
// reaches its receiver through the receiving thread's posted-event list, which QtCore guards
// with a lock of its own. Qt comes uninstrumented, so the order that lock gives (whatever the
// sender did before queuing happens before the slot runs) is invisible to TSan and every value
// handed over looks raced. Senders call queued() right before they queue, the receiving slots
// call delivered() first. One mark stands for the main thread's list, where every receiver of a
// cross-thread call of ours lives; like the list's lock, a delivery takes in every hand-off
// queued before it. In any other build both are empty.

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
#else
inline void queued() { }
inline void delivered() { }
#endif

} // namespace TsanHandOff
