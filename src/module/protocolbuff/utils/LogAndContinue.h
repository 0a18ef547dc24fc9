#pragma once

#include "module/protocolbuff/utils/LogConfig.h"

#include <exception>
#include <memory>
#include <string_view>

// Runs fn and swallows what it throws, logged at error level with `where`: for slots, actor
// handlers and callbacks, where nothing may escape to the event loop or the actor runtime.
// True when fn returned normally.
template <typename Fn>
bool logAndContinue(const std::shared_ptr<spdlog::logger>& log, std::string_view where, Fn&& fn) noexcept {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        try {
            BLOG_ERROR(log, "{}: {}", where, e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            BLOG_ERROR(log, "{}: error desconocido", where);
        } catch (...) {
        }
    }
    return false;
}
