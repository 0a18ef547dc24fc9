#pragma once

// A value that one thread writes many times a second while others read what lies beside it
// gets a cache line to itself: otherwise each write takes the whole line from every other core,
// and their reads of the neighbours miss.
template <typename T>
struct alignas(64) OwnLine {
    T value{};
};
