#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

// Source-located logging: the main pattern shows the caller's line.
#define BLOG_TRACE(logger, ...) SPDLOG_LOGGER_CALL((logger), spdlog::level::trace, __VA_ARGS__)
#define BLOG_DEBUG(logger, ...) SPDLOG_LOGGER_CALL((logger), spdlog::level::debug, __VA_ARGS__)
#define BLOG_INFO(logger, ...) SPDLOG_LOGGER_CALL((logger), spdlog::level::info, __VA_ARGS__)
#define BLOG_WARN(logger, ...) SPDLOG_LOGGER_CALL((logger), spdlog::level::warn, __VA_ARGS__)
#define BLOG_ERROR(logger, ...) SPDLOG_LOGGER_CALL((logger), spdlog::level::err, __VA_ARGS__)

// Process-wide logging set-up: a console sink plus two daily rolling files kept for
// 30 days. Every class asks for its own named logger; all of them share the sinks.
class LogConfig {
public:
    // Name of the WebSocket client library's logger; it runs at WARN.
    static constexpr const char* kWebSocketClientLogger = "ws.client";
    static constexpr int kKeptDays = 30;
    // Lines below WARN reach the files at most this long after they are written.
    static constexpr std::chrono::seconds kFlushPeriod{1};

    // spdlog rendering of the main pattern and of the short pattern.
    static const char* mainPattern();
    static const char* shortPattern();

    // Sets up the console and the files under home/nq/Halvane/logs. A folder that cannot be
    // created or written leaves the console only; the program goes on. Returns whether the
    // files are in use. Safe to call again (for example with another home in tests).
    static bool init(const std::filesystem::path& home);
    // Console only (used before the home folder is known).
    static void initConsoleOnly();
    // Every logger, present and future, writes nowhere (fuzz targets: the error paths run,
    // formatting included, at full speed).
    static void initDiscarding();

    static std::filesystem::path logDirectory(const std::filesystem::path& home);
    static std::filesystem::path mainLogFile(const std::filesystem::path& home);
    static std::filesystem::path shortLogFile(const std::filesystem::path& home);

    // Deletes the daily files of the two logs in folder whose date (in their name) is more than
    // kKeptDays days before today; returns how many. The rolling files delete old ones only when
    // a day turns over while the program runs, and the terminal closes every morning.
    static int pruneOldLogs(const std::filesystem::path& folder, std::chrono::sys_days today);

    // The named logger, created on first use with the shared sinks.
    static std::shared_ptr<spdlog::logger> get(const std::string& name);

    static void flushAll();
    // Drops every sink (tests, shutdown): the loggers write nowhere until the next init.
    static void shutdown();

    // Abbreviates a dotted logger name the way a 36-character layout does: leading
    // package segments shrink to their first letter until the name fits.
    static std::string abbreviate(const std::string& name, std::size_t width);
};
