#pragma once

#include <atomic>

class SessionSettings;

// Where a floor below the facade keeps the session it was handed: the facade hands it once, while
// the program's static objects are made, and it stays for the run. Null before that (a program
// that never links the facade): the floor then reads the values a fresh session starts with.
// Keep one as a function-local static, so that it exists whichever file is made first. Read from
// any thread.
class SessionSlot {
public:
    constexpr SessionSlot() = default;
    SessionSlot(const SessionSlot&) = delete;
    SessionSlot& operator=(const SessionSlot&) = delete;

    void hand(SessionSettings& session) { session_.store(&session, std::memory_order_release); }
    SessionSettings* get() const { return session_.load(std::memory_order_acquire); }

private:
    std::atomic<SessionSettings*> session_{nullptr};
};
