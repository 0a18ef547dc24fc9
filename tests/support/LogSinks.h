#pragma once
// A test's sink on a logger, added and taken out. A logger keeps its sinks in a plain vector
// that the periodic flush (LogConfig) walks with the registry's lock held; a change made under
// that same lock (spdlog::apply_all) is ordered with it, where a bare push_back races with it.
// Threads that log through the logger meanwhile are not ordered with the change: make it while
// none does.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace logsinks {

inline void change(const std::shared_ptr<spdlog::logger>& logger,
                   const std::function<void(std::vector<spdlog::sink_ptr>&)>& edit) {
    bool registered = false;
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
        if (l == logger) {
            registered = true;
            edit(l->sinks());
        }
    });
    // One the registry does not hold is never flushed by it.
    if (!registered)
        edit(logger->sinks());
}

inline void add(const std::shared_ptr<spdlog::logger>& logger, spdlog::sink_ptr sink) {
    change(logger, [&](std::vector<spdlog::sink_ptr>& sinks) { sinks.push_back(std::move(sink)); });
}

inline void remove(const std::shared_ptr<spdlog::logger>& logger, const spdlog::sink_ptr& sink) {
    change(logger, [&](std::vector<spdlog::sink_ptr>& sinks) {
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    });
}

}  // namespace logsinks
