/*
 * Derives each size from the one before, starting at the usable cores: 7 cores give 5 workers, 4
 * client actors and 32 batches.
 */
#include "module/protocolbuff/utils/PoolSizes.h"

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace PoolSizes {

std::size_t usableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    // hardware_concurrency() may answer 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t actorThreads() {
    const std::size_t cores = usableCores();
    // Compared before subtracting because std::size_t is unsigned: 1 - 2 would wrap to a huge
    // number and be clamped to 8.
    return std::clamp<std::size_t>(cores > 2 ? cores - 2 : 2, 2, 8);
}

std::size_t clientActors() { return std::max<std::size_t>(2, actorThreads() - 1); }

std::size_t batchesInFlight() { return 8 * clientActors(); }

}  // namespace PoolSizes
