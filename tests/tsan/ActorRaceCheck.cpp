// A deliberate data race between two actors of the kind the terminal runs: each one's handler
// writes the same plain counter, and nothing orders the two but the hand-off edges every such
// actor has with its own senders. The thread sanitizer build runs this with the project's
// suppression file and counts the reports: a suppression that covers actor code reports none,
// and an ordering that joins every actor with every other reports only a handful.
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/scoped_actor.hpp>
#include <caf/spawn_options.hpp>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

long counter = 0;  // deliberately unguarded

constexpr int kMessages = 400;
constexpr int kBumpsPerMessage = 20;

// Messages each actor has handled. Relaxed, so they order nothing for the checker: they only
// make the two take turns, so that a loaded machine cannot run one's whole share before the
// other starts (each would then race only once or twice).
std::atomic<int> handled[2];

caf::behavior bumper(HandoffOrderedActor*, int which) {
    return {[which](int times) {
        const int other = 1 - which;
        while (handled[other].load(std::memory_order_relaxed) < handled[which].load(std::memory_order_relaxed))
            std::this_thread::yield();
        for (int i = 0; i < times; ++i)
            ++counter;
        handled[which].fetch_add(1, std::memory_order_relaxed);
        return times;
    }};
}

}  // namespace

int main() {
    caf::actor_system_config config;
    caf::actor_system system{config};
    // Each on a thread of its own: two actors that happened to share one worker would be
    // ordered by that thread alone, so on a busy machine the race could go unseen.
    const auto first = system.spawn<caf::detached>(bumper, 0);
    const auto second = system.spawn<caf::detached>(bumper, 1);
    caf::scoped_actor self{system};
    // Every request is out before any answer is waited for, so the two mailboxes fill together
    // and the handlers run on the workers in any interleaving.
    std::vector<decltype(self->request(first, caf::infinite, 0))> pending;
    pending.reserve(2 * kMessages);
    for (int i = 0; i < kMessages; ++i) {
        pending.push_back(self->request(first, caf::infinite, kBumpsPerMessage));
        pending.push_back(self->request(second, caf::infinite, kBumpsPerMessage));
    }
    int done = 0;
    for (auto& answer : pending)
        answer.receive([&](int) { ++done; }, [](caf::error&) {});
    std::printf("handlers done: %d\n", done);
    return done == 2 * kMessages ? 0 : 1;
}
