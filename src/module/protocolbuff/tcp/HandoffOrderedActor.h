#pragma once

#include "module/protocolbuff/utils/SanitizerHandoff.h"

#include "module/protocolbuff/utils/CafActors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// An event-based actor whose mailbox and scheduling are ordered for the thread sanitizer. The
// runtime hands each message (and the actor itself, from the spawning thread and between its
// workers) over with atomics inside a library the sanitizer does not see, so without this every
// field written on one side looks unordered with the code that reads it on the other. Each enqueue,
// on the sender's thread once the message is built, releases this actor's own counter; a worker
// acquires it before it runs the actor and before each message, and releases it after building
// the behaviour and after each message, for the worker that runs the actor next. The edges are
// per actor, as the mailbox's are: two senders stay unordered with each other. Nothing at all in
// builds without the thread sanitizer.
class HandoffOrderedActor : public caf::event_based_actor {
public:
    using caf::event_based_actor::event_based_actor;

#if defined(BLOTTER_THREAD_SANITIZER)
    void enqueue(caf::mailbox_element_ptr ptr, caf::execution_unit* eu) override {
        handoffs_.fetch_add(1, std::memory_order_release);
        caf::event_based_actor::enqueue(std::move(ptr), eu);
    }

    void launch(caf::execution_unit* eu, bool lazy, bool hide) override {
        handoffs_.fetch_add(1, std::memory_order_release);
        caf::event_based_actor::launch(eu, lazy, hide);
    }

    resume_result resume(caf::execution_unit* eu, std::size_t maxThroughput) override {
        (void)handoffs_.load(std::memory_order_acquire);
        return caf::event_based_actor::resume(eu, maxThroughput);
    }

    void initialize() override {
        caf::event_based_actor::initialize();
        handoffs_.fetch_add(1, std::memory_order_release);
    }

    caf::invoke_message_result consume(caf::mailbox_element& x) override {
        (void)handoffs_.load(std::memory_order_acquire);
        const auto result = caf::event_based_actor::consume(x);
        handoffs_.fetch_add(1, std::memory_order_release);
        return result;
    }

private:
    std::atomic<std::uint64_t> handoffs_{0};
#endif
};
