#pragma once

#include <atomic>
#include <cstdint>

// Hand-offs between threads through libraries the thread sanitizer cannot see (the actor
// runtime's mailboxes, Qt's event queue): the sender releases just before it hands data over and
// the receiver acquires before it reads it, so the sanitizer sees the order those libraries give.
// Nothing at all in builds without the thread sanitizer.
namespace SanitizerHandoff {

#if defined(__SANITIZE_THREAD__)
#define BLOTTER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BLOTTER_THREAD_SANITIZER 1
#endif
#endif

#if defined(BLOTTER_THREAD_SANITIZER)
inline std::atomic<std::uint64_t>& counter() {
    static std::atomic<std::uint64_t> value{0};
    return value;
}
inline void release() { counter().fetch_add(1, std::memory_order_release); }
inline void acquire() { (void)counter().load(std::memory_order_acquire); }
#else
inline void release() {}
inline void acquire() {}
#endif

}  // namespace SanitizerHandoff
