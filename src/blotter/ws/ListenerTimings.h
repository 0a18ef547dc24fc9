#pragma once

#include <chrono>
#include <cstdint>

// The server link's waits and periods; tests shorten them.
struct ListenerTimings {
    using ms = std::chrono::milliseconds;
    ms connectTimeout{5'000};  // wait for a connection to open
    // Reconnection waits: none before the first attempt of an outage, then retryPeriod,
    // doubling per failed attempt up to retryCeiling; each wait is shortened by a random part of
    // up to retryJitter of it, so terminals dropped together do not come back together. An
    // outage ends when the server answers the Connect or a connection stays up stableAfter.
    ms retryPeriod{7'000};
    ms retryCeiling{60'000};
    double retryJitter = 0.25;
    ms stableAfter{30'000};
    ms soundDelay{7'000};            // order sounds come on this long after a connection opens
    ms soundAfterReconnect{13'000};  // second sound schedule after an immediate reconnection
    ms soundFallback{5'000};         // when the sound timer is gone after a reconnection
    ms idleTimeout{600'000};         // a connection with no traffic this long is closed

    // The wait before the attempt that follows `failed` failed attempts of an outage; `unit`
    // is the random draw, in [0, 1).
    ms retryDelay(std::uint32_t failed, double unit) const;
};
