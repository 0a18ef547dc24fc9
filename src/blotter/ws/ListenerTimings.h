#pragma once

#include <chrono>

// The server link's waits and periods; tests shorten them.
struct ListenerTimings {
    using ms = std::chrono::milliseconds;
    ms connectTimeout{5'000};        // wait for a connection to open
    ms retryPeriod{7'000};           // between the end of one retry and the next
    ms soundDelay{7'000};            // order sounds come on this long after a connection opens
    ms soundAfterReconnect{13'000};  // second sound schedule after an immediate reconnection
    ms soundFallback{5'000};         // when the sound timer is gone after a reconnection
    ms idleTimeout{600'000};         // a connection with no traffic this long is closed
};
