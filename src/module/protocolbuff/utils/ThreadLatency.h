#pragma once

#include <chrono>
#include <optional>

// The threads a frame passes on its way from the socket to the models (the link's reader, the
// actor system's workers) each sleep between bursts and must run again at once when the next
// one comes. On a busy machine the kernel's fair scheduler lets a woken thread wait for the
// running one's whole time slice (a few milliseconds), once per hand-off; a thread that asks for
// a short slice is run ahead of threads with long ones when it wakes, and gives the core back
// as soon, so its share of the machine stays the same. Nothing changes where the system has no
// such request (it then reports false).
namespace ThreadLatency {

// What the pipeline's threads ask for.
inline constexpr std::chrono::microseconds kPipelineSlice{100};

// The calling thread asks for time slices of this length, keeping its policy and niceness. False
// where the system cannot (not Linux, a kernel without the request, a real-time or idle thread).
bool requestShortSlice(std::chrono::microseconds slice = kPipelineSlice);

// The calling thread's time slice as the kernel reports it (its default one until it asks for
// another); none where the system cannot tell.
std::optional<std::chrono::microseconds> slice();

}  // namespace ThreadLatency
