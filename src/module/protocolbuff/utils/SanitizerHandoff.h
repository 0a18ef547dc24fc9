#pragma once

// Hand-offs between threads through libraries the thread sanitizer cannot see (the actor
// runtime's mailboxes, Qt's event queue). Each hand-off has its own channel, named by the address
// of what is handed over or of who receives it: the sender releases that channel just before it
// hands data over and the receiver acquires it before it reads, so the sanitizer sees exactly the
// order those libraries give that one hand-off and nothing more. Threads that share no channel stay
// unordered, and a race between them is reported. Nothing at all in builds without the sanitizer.

#if defined(__SANITIZE_THREAD__)
#define BLOTTER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BLOTTER_THREAD_SANITIZER 1
#endif
#endif

#if defined(BLOTTER_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace SanitizerHandoff {

#if defined(BLOTTER_THREAD_SANITIZER)
// Edges only, no memory access: a channel's first use is never itself a report.
inline void release(const void* channel) { __tsan_release(const_cast<void*>(channel)); }
inline void acquire(const void* channel) { __tsan_acquire(const_cast<void*>(channel)); }
#else
inline void release(const void*) {}
inline void acquire(const void*) {}
#endif

}  // namespace SanitizerHandoff
