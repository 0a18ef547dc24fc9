#pragma once

#include "module/protocolbuff/utils/SanitizerHandoff.h"

#include "module/protocolbuff/utils/CafActors.h"

#include <cstddef>

// An event-based actor whose mailbox and scheduling are ordered for the thread sanitizer. The
// runtime hands each message (and the actor itself, from the spawning thread and between its
// workers) over with atomics inside a library the sanitizer does not see, so without this every
// field written on one side looks unordered with the code that reads it on the other. The actor's
// own address is the channel: each enqueue, on the sender's thread once the message is built,
// and the launch release it; a worker acquires it before it runs the actor and before each
// message, and releases it when it is done, for the worker that runs the actor next and for the
// thread that finally destroys it. The edges are per actor, as the mailbox's are: two senders,
// and two actors, stay unordered with each other. Nothing at all in builds without the sanitizer.
class HandoffOrderedActor : public caf::event_based_actor {
public:
    using caf::event_based_actor::event_based_actor;

#if defined(BLOTTER_THREAD_SANITIZER)
    void enqueue(caf::mailbox_element_ptr ptr, caf::execution_unit* eu) override {
        SanitizerHandoff::release(this);
        caf::event_based_actor::enqueue(std::move(ptr), eu);
    }

    void launch(caf::execution_unit* eu, bool lazy, bool hide) override {
        SanitizerHandoff::release(this);
        caf::event_based_actor::launch(eu, lazy, hide);
    }

    resume_result resume(caf::execution_unit* eu, std::size_t maxThroughput) override {
        SanitizerHandoff::acquire(this);
        const auto result = caf::event_based_actor::resume(eu, maxThroughput);
        SanitizerHandoff::release(this);
        return result;
    }

    caf::invoke_message_result consume(caf::mailbox_element& x) override {
        SanitizerHandoff::acquire(this);
        const auto result = caf::event_based_actor::consume(x);
        SanitizerHandoff::release(this);
        return result;
    }

    // Before the destructors, on whichever thread drops the last reference.
    void on_destroy() override {
        SanitizerHandoff::acquire(this);
        caf::event_based_actor::on_destroy();
    }
#endif
};
