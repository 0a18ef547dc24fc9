// Deliberate data races in the sending code, not in an actor: one thread rewrites a string while
// another hands it to an actor, in a message (`text`) or as an argument of its spawn
// (`argument`), so the copy the runtime makes reads what the other thread writes, with nothing
// ordering the two. The stack of that read passes through the runtime's inline code that builds
// the message or the actor's start; a suppression that matches any frame of that code (rather
// than only the innermost one) hides it. The thread sanitizer build runs this with the project's
// settings and counts the reports on each string.
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/send.hpp>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Longer than the short-string buffer, and always the same length: the writer rewrites the
// characters in place, so the race is on the length and the bytes, never on a freed buffer.
std::string text(64, 'a');      // deliberately unguarded
std::string argument(64, 'a');  // deliberately unguarded

constexpr int kRounds = 400;

std::atomic<int> received{0};

caf::behavior reader(HandoffOrderedActor*) {
    return {[](const std::string& s) { received.fetch_add(s.empty() ? 0 : 1, std::memory_order_relaxed); }};
}

caf::behavior started(HandoffOrderedActor* self, const std::string& s) {
    received.fetch_add(s.empty() ? 0 : 1, std::memory_order_relaxed);
    self->quit();
    return {[](int) {}};
}

// Runs `write` on a thread of its own and `hand` on this one, taking turns: every round has one
// write and one hand-over whatever the machine's load. The turns are relaxed atomics, so they
// order nothing for the checker.
template <typename Write, typename Hand>
void race(Write write, Hand hand) {
    std::atomic<int> written{0};
    std::atomic<int> handed{0};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (handed.load(std::memory_order_relaxed) < written.load(std::memory_order_relaxed))
                std::this_thread::yield();
            write(static_cast<char>('a' + i % 26));
            written.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        while (written.load(std::memory_order_relaxed) <= handed.load(std::memory_order_relaxed))
            std::this_thread::yield();
        hand();
        handed.fetch_add(1, std::memory_order_relaxed);
    }
    writer.join();
}

}  // namespace

int main() {
    caf::actor_system_config config;
    caf::actor_system system{config};
    const auto actor = system.spawn(reader);
    race([](char c) { text.assign(text.size(), c); }, [&] { caf::anon_send(actor, text); });
    race([](char c) { argument.assign(argument.size(), c); }, [&] { system.spawn(started, argument); });
    while (received.load(std::memory_order_relaxed) < 2 * kRounds)
        std::this_thread::yield();
    caf::anon_send_exit(actor, caf::exit_reason::user_shutdown);
    std::printf("strings handed over: %d\n", 2 * kRounds);
    return 0;
}
