#pragma once

// Orders that ThreadSanitizer cannot see for itself. Qt is not built with it, so the lock inside
// Qt's event queue (a futex) is invisible to it: what a thread did before it posted a call is
// ordered before the call runs, but the sanitizer takes the two for unordered. Where our code
// relies on such an order, these calls state it: everything a thread did before
// HappensBefore(token) is ordered before what a thread does after a later HappensAfter(token).
// Every access stays checked. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define ZELVO_THREAD_CHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELVO_THREAD_CHECK 1
#endif
#endif

#ifdef ZELVO_THREAD_CHECK
#include <sanitizer/tsan_interface.h>
#endif

namespace threadcheck {

inline void HappensBefore([[maybe_unused]] const void *token)
{
#ifdef ZELVO_THREAD_CHECK
    __tsan_release(const_cast<void *>(token));
#endif
}

inline void HappensAfter([[maybe_unused]] const void *token)
{
#ifdef ZELVO_THREAD_CHECK
    __tsan_acquire(const_cast<void *>(token));
#endif
}

} // namespace threadcheck
