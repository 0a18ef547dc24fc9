// A deliberate data race between two actors: each one's handler writes the same plain counter,
// with nothing ordering the two. The thread sanitizer build runs this with the project's
// suppression file and expects the race reported, so the file cannot hide races in actor code.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/event_based_actor.hpp>
#include <caf/scoped_actor.hpp>

#include <cstdio>

namespace {

long counter = 0;  // deliberately unguarded

caf::behavior bumper(caf::event_based_actor*) {
    return {[](int times) {
        for (int i = 0; i < times; ++i)
            ++counter;
        return times;
    }};
}

}  // namespace

int main() {
    caf::actor_system_config config;
    caf::actor_system system{config};
    const auto first = system.spawn(bumper);
    const auto second = system.spawn(bumper);
    caf::scoped_actor self{system};
    // Both requests are out before either answer is waited for, so the handlers may overlap.
    auto a = self->request(first, caf::infinite, 100000);
    auto b = self->request(second, caf::infinite, 100000);
    int done = 0;
    a.receive([&](int) { ++done; }, [](caf::error&) {});
    b.receive([&](int) { ++done; }, [](caf::error&) {});
    std::printf("handlers done: %d, counter %ld\n", done, counter);
    return done == 2 ? 0 : 1;
}
