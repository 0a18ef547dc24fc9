/*
 * Computes the process's age as the time since boot minus the start time that the kernel lists in
 * /proc/self/stat. Each step that fails returns an absent value rather than a wrong age.
 */
#include "blotter/utils/ProcessAge.h"

#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <ctime>
#include <unistd.h>
#endif

std::optional<double> ProcessAge::milliseconds() {
#if defined(__linux__)
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return std::nullopt;
    char buffer[1024] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // Field 22, counted after the command's closing parenthesis (field 2 may hold blanks).
    const char* p = std::strrchr(buffer, ')');
    if (read == 0 || !p)
        return std::nullopt;
    unsigned long long startTicks = 0;
    bool found = false;
    // Counting starts at 2, the name's field; each blank opens the next, so the 20th blank leads
    // to field 22.
    int field = 2;
    for (const char* c = p + 1; *c && field < 22; ++c)
        if (*c == ' ' && ++field == 22)
            found = std::sscanf(c + 1, "%llu", &startTicks) == 1;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!found || ticksPerSecond <= 0)
        return std::nullopt;
    timespec boot{};
    if (clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return std::nullopt;
    // With 100 ticks per second, a start at tick 12000 is 120000 ms; at 125.5 s since boot the age
    // is 5500 ms.
    const double nowMs = static_cast<double>(boot.tv_sec) * 1e3 + static_cast<double>(boot.tv_nsec) / 1e6;
    return nowMs - static_cast<double>(startTicks) * 1e3 / static_cast<double>(ticksPerSecond);
#else
    return std::nullopt;
#endif
}
