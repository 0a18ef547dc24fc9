#pragma once

#include <optional>

namespace ProcessAge {
// How long ago this process started (its fork, so the program's loading counts), in
// milliseconds, from the kernel's record (10 ms steps on most systems). Absent where the
// system keeps no such record.
std::optional<double> milliseconds();
}  // namespace ProcessAge
