/*
 * Reads and shortens the calling thread's time slice through the Linux sched_getattr and
 * sched_setattr system calls. Both public functions first fetch the thread's current attributes
 * and go on only under the SCHED_OTHER or SCHED_BATCH policy. Where the system calls are not
 * defined, stubs report false and no value.
 */
#include "module/protocolbuff/utils/ThreadLatency.h"

#include <cstdint>

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ThreadLatency {

#if defined(__linux__) && defined(SYS_sched_setattr) && defined(SYS_sched_getattr)
namespace {

// The kernel's struct sched_attr (not in every libc's headers).
struct Attr {
    std::uint32_t size = sizeof(Attr);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;  // for a fair thread: the slice it asks for, in nanoseconds
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
    std::uint32_t utilMin = 0;
    std::uint32_t utilMax = 0;
};

// Pid 0 means the calling thread.
bool current(Attr& attr) { return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0; }

bool fair(const Attr& attr) { return attr.policy == SCHED_OTHER || attr.policy == SCHED_BATCH; }

}  // namespace

bool requestShortSlice(std::chrono::microseconds slice) {
    Attr attr;
    // The count is checked first: a negative one would turn into a huge value in the unsigned
    // runtime field.
    if (slice.count() <= 0 || !current(attr) || !fair(attr))
        return false;
    attr.size = sizeof attr;
    // The policy and niceness just read go back unchanged, because the call sets them together
    // with the slice.
    attr.flags = 0;
    attr.runtime = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

std::optional<std::chrono::microseconds> slice() {
    Attr attr;
    if (!current(attr) || !fair(attr) || attr.runtime == 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(attr.runtime));
}
#else
bool requestShortSlice(std::chrono::microseconds) { return false; }
std::optional<std::chrono::microseconds> slice() { return std::nullopt; }
#endif

}  // namespace ThreadLatency
