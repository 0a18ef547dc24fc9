// CAF before Qt: Qt's keyword macros (slots, emit) clash with CAF's headers.
#include <caf/actor_system.hpp>
#include <caf/atom.hpp>
#include <caf/scoped_actor.hpp>
#include <caf/send.hpp>

#include "blotter/service/LinkShutdown.h"

#include "blotter/ws/SimpleWebSocketListener.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <optional>
#include <vector>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.service.LinkShutdown");
    return l;
}

// The pool and its workers, each monitored by self: the pool ends before its workers do.
std::vector<caf::actor> watch(caf::scoped_actor& self, const caf::actor& pool) {
    std::vector<caf::actor> actors;
    if (!pool)
        return actors;
    self->request(pool, caf::infinite, caf::sys_atom_v, caf::get_atom_v)
        .receive([&](std::vector<caf::actor>& workers) { actors = std::move(workers); }, [](const caf::error&) {});
    actors.push_back(pool);
    for (const auto& a : actors)
        self->monitor(a);
    return actors;
}

// Waits for the down message of every actor watched; false when the limit passed first.
bool awaitDown(caf::scoped_actor& self, std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t i = 0; i < count; ++i) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        bool late = false;
        self->receive([](const caf::down_msg&) {},
                      caf::after(std::max(left, std::chrono::milliseconds(0))) >> [&] { late = true; });
        if (late)
            return false;
    }
    return true;
}

}  // namespace

void LinkShutdown::stop(std::shared_ptr<SimpleWebSocketListener> listener, const caf::actor& clientPool,
                        std::chrono::milliseconds limit) {
    const caf::actor parsePool = listener ? listener->parseRouter() : caf::actor{};
    // The waiting is done in the pools' own system; with neither pool there is nothing to wait for.
    std::optional<caf::scoped_actor> self;
    if (const caf::actor& pool = clientPool ? clientPool : parsePool)
        self.emplace(pool.home_system());
    const auto parsers = self ? watch(*self, parsePool) : std::vector<caf::actor>{};
    if (listener) {
        listener->setReconnectDisabled(true);
        // No frame arrives after this; the parse pool is told to end behind the ones it holds.
        listener->shutdown();
        listener.reset();
    }
    if (self && !awaitDown(*self, parsers.size(), limit))
        BLOG_WARN(log(), "El grupo de actores de lectura no terminó en {} ms", limit.count());
    const auto clients = self ? watch(*self, clientPool) : std::vector<caf::actor>{};
    if (clientPool)
        caf::anon_send_exit(clientPool, caf::exit_reason::user_shutdown);
    if (self && !awaitDown(*self, clients.size(), limit))
        BLOG_WARN(log(), "El grupo de actores cliente no terminó en {} ms", limit.count());
    BLOG_INFO(log(), "Enlace y actores detenidos");
}
