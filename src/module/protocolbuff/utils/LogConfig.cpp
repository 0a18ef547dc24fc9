#include "module/protocolbuff/utils/LogConfig.h"

#include "module/protocolbuff/utils/LogText.h"

#include <google/protobuf/stubs/logging.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::vector<spdlog::sink_ptr> g_sinks;
bool g_initialised = false;
// A failed write (a full disk) is told once a set-up, not once a line.
std::atomic<bool> g_writeFailureTold{false};

void reportLogError(const std::string& what) {
    // spdlog's words for a file it could not open, write or flush.
    const bool writeFailure = what.rfind("Failed writing", 0) == 0 || what.rfind("Failed flush", 0) == 0 ||
                              what.rfind("Failed opening", 0) == 0;
    if (!writeFailure) {
        std::fprintf(stderr, "Error al registrar en el log: %s\n", what.c_str());
        return;
    }
    if (g_writeFailureTold.exchange(true))
        return;
    std::fprintf(stderr,
                 "No se pudo escribir en los archivos de log (¿disco lleno?): %s. Lo que siga puede perderse; "
                 "este aviso no se repite.\n",
                 what.c_str());
    std::fflush(stderr);
}

// The logs hold account numbers and orders: only their owner reads them. The file is made
// 0600 before spdlog opens it, and one left by an older version with wider rights is narrowed.
spdlog::file_event_handlers privateFiles() {
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t& name) {
        // spdlog's own open blocks on a FIFO with no reader: one in the log's place is moved out
        // of the way first, or the file is not used. (A device takes its bytes or refuses them
        // without waiting.)
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            const std::string aside = name + ".bad";
            struct stat was {};
            if (::lstat(aside.c_str(), &was) == 0 && (S_ISREG(was.st_mode) || S_ISLNK(was.st_mode)))
                ::unlink(aside.c_str());
            if (::rename(name.c_str(), aside.c_str()) != 0)
                throw spdlog::spdlog_ex("El log " + name + " no es un archivo común y no se pudo apartar", errno);
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd >= 0)
            ::close(fd);
    };
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        struct stat st {};
        const int fd = ::fileno(file);
        // Only a plain file: a link to a device is not this program's to change.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600)
            ::fchmod(fd, 0600);
    };
    return handlers;
}

// %U: level in upper case, as "INFO", "WARN", "ERROR".
class UpperLevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        static constexpr const char* names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};
        std::string_view text = names[static_cast<int>(msg.level)];
        padded(text, dest);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }

protected:
    void padded(std::string_view text, spdlog::memory_buf_t& dest) const {
        std::size_t width = padinfo_.width_;
        std::size_t pad = width > text.size() ? width - text.size() : 0;
        if (padinfo_.side_ == spdlog::details::padding_info::pad_side::left)
            dest.append(std::string(pad, ' '));
        dest.append(text.data(), text.data() + text.size());
        if (padinfo_.side_ == spdlog::details::padding_info::pad_side::right)
            dest.append(std::string(pad, ' '));
    }
};

// %N: logger name shortened to 36 characters.
class ShortLoggerFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string name = LogConfig::abbreviate(std::string(msg.logger_name.data(), msg.logger_name.size()), 36);
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<ShortLoggerFlag>(); }
};

// %v: the message, with what LogText escapes escaped. The lines that quote received text escape
// it themselves; this keeps one that does not from breaking or forging a line in the files.
class EscapedMessageFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const std::string_view text(msg.payload.data(), msg.payload.size());
        if (LogText::clean(text)) {
            dest.append(text.data(), text.data() + text.size());
            return;
        }
        const std::string escaped = LogText::escaped(text);
        dest.append(escaped.data(), escaped.data() + escaped.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedMessageFlag>(); }
};

std::unique_ptr<spdlog::formatter> makeFormatter(const char* pattern) {
    auto f = std::make_unique<spdlog::pattern_formatter>();
    f->add_flag<UpperLevelFlag>('U').add_flag<ShortLoggerFlag>('N').add_flag<EscapedMessageFlag>('v').set_pattern(
        pattern);
    return f;
}

spdlog::level::level_enum levelFor(const std::string& name) {
    return name == LogConfig::kWebSocketClientLogger ? spdlog::level::warn : spdlog::level::info;
}

void protobufLogHandler(google::protobuf::LogLevel level, const char* filename, int line, const std::string& message) {
    auto log = LogConfig::get("google.protobuf");
    spdlog::level::level_enum lvl = spdlog::level::info;
    switch (level) {
    case google::protobuf::LOGLEVEL_INFO:
        lvl = spdlog::level::info;
        break;
    case google::protobuf::LOGLEVEL_WARNING:
        lvl = spdlog::level::warn;
        break;
    default:
        lvl = spdlog::level::err;
        break;
    }
    log->log(spdlog::source_loc{filename, line, ""}, lvl, "{}", message);
}

// Rebinds every registered logger to the current sinks (after a re-init).
void rebindAll() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->sinks() = g_sinks; });
}

bool writable(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir))
        return false;
    auto probe = dir / ".write-probe";
    {
        std::ofstream out(probe, std::ios::app);
        if (!out)
            return false;
    }
    std::filesystem::remove(probe, ec);
    return true;
}

spdlog::sink_ptr consoleSink() {
    auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    console->set_formatter(makeFormatter(LogConfig::mainPattern()));
    return console;
}

void installHandlersLocked() {
    if (!g_initialised) {
        google::protobuf::SetLogHandler(&protobufLogHandler);
        spdlog::flush_on(spdlog::level::warn);
        // A run ended by a signal or a crash keeps what it logged up to the last period.
        spdlog::flush_every(LogConfig::kFlushPeriod);
        g_initialised = true;
    }
}

}  // namespace

const char* LogConfig::mainPattern() {
    // [date ISO8601] [level] [logger:line] [thread] - message {mdc}
    return "[%Y-%m-%d %H:%M:%S,%e] [%U] [%n:%#] [%t] - %v {}";
}

const char* LogConfig::shortPattern() { return "%Y-%m-%d %H:%M:%S %-5U %N - %v"; }

std::filesystem::path LogConfig::logDirectory(const std::filesystem::path& home) {
    return home / "nq" / "Halvane" / "logs";
}
std::filesystem::path LogConfig::mainLogFile(const std::filesystem::path& home) {
    return logDirectory(home) / "blotter.log";
}
std::filesystem::path LogConfig::shortLogFile(const std::filesystem::path& home) {
    return logDirectory(home) / "blotter-resumen.log";
}

void LogConfig::initConsoleOnly() {
    std::lock_guard lock(g_mutex);
    g_sinks = {consoleSink()};
    rebindAll();
    installHandlersLocked();
}

void LogConfig::initDiscarding() {
    std::lock_guard lock(g_mutex);
    g_sinks = {std::make_shared<spdlog::sinks::null_sink_mt>()};
    rebindAll();
}

int LogConfig::pruneOldLogs(const std::filesystem::path& folder, std::chrono::sys_days today) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    const std::string stems[] = {mainLogFile({}).stem().string(), shortLogFile({}).stem().string()};
    // Stepped with the error code: a folder that fails mid-way ends the pruning, not the start.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        // <stem>_YYYY-MM-DD.log, as the daily files are named.
        for (const auto& stem : stems) {
            if (name.size() != stem.size() + 15 || name.compare(0, stem.size() + 1, stem + "_") != 0 ||
                name.compare(name.size() - 4, 4, ".log") != 0)
                continue;
            const std::string date = name.substr(stem.size() + 1, 10);
            int y = 0;
            unsigned m = 0, d = 0;
            char tail = 0;
            if (std::sscanf(date.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
                continue;
            const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
            if (!ymd.ok())
                continue;
            if (today - std::chrono::sys_days{ymd} > std::chrono::days{kKeptDays} && fs::remove(entry.path(), ec))
                ++removed;
        }
    }
    return removed;
}

bool LogConfig::init(const std::filesystem::path& home) {
    std::vector<spdlog::sink_ptr> sinks{consoleSink()};
    bool files = false;
    std::string failure;
    if (writable(logDirectory(home))) {
        pruneOldLogs(logDirectory(home), std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
        try {
            auto main = std::make_shared<spdlog::sinks::daily_file_sink_mt>(
                mainLogFile(home).string(), 0, 0, false, static_cast<uint16_t>(kKeptDays), privateFiles());
            main->set_formatter(makeFormatter(mainPattern()));
            auto brief = std::make_shared<spdlog::sinks::daily_file_sink_mt>(
                shortLogFile(home).string(), 0, 0, false, static_cast<uint16_t>(kKeptDays), privateFiles());
            brief->set_formatter(makeFormatter(shortPattern()));
            sinks.push_back(main);
            sinks.push_back(brief);
            files = true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    } else {
        failure = "folder not writable";
    }
    {
        std::lock_guard lock(g_mutex);
        g_sinks = std::move(sinks);
        rebindAll();
        installHandlersLocked();
        g_writeFailureTold = false;
    }
    if (!files) {
        auto log = get("cl.nq.blotter.LogConfig");
        BLOG_WARN(log, "No se pudo usar la carpeta de logs {}: {}; se registra solo en consola",
                  logDirectory(home).string(), failure);
    }
    return files;
}

std::shared_ptr<spdlog::logger> LogConfig::get(const std::string& name) {
    std::lock_guard lock(g_mutex);
    if (auto existing = spdlog::get(name))
        return existing;
    if (g_sinks.empty())
        g_sinks = {consoleSink()};
    auto logger = std::make_shared<spdlog::logger>(name, g_sinks.begin(), g_sinks.end());
    logger->set_level(levelFor(name));
    logger->flush_on(spdlog::level::warn);
    logger->set_error_handler(&reportLogError);
    spdlog::register_logger(logger);
    return logger;
}

void LogConfig::flushAll() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
}

void LogConfig::shutdown() {
    std::lock_guard lock(g_mutex);
    // The loggers stay registered, writing nowhere and at their first level until the next
    // init rebinds them: a class keeps the logger it looked up once, and a re-init must reach it.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) {
        l->flush();
        l->sinks().clear();
        l->set_level(levelFor(l->name()));
    });
    g_sinks.clear();
}

std::string LogConfig::abbreviate(const std::string& name, std::size_t width) {
    if (name.size() <= width)
        return name;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(name.substr(start, dot - start));
    parts.push_back(name.substr(start));
    auto joined = [&] {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i)
                out += '.';
            out += parts[i];
        }
        return out;
    };
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!parts[i].empty())
            parts[i] = parts[i].substr(0, 1);
        std::string candidate = joined();
        if (candidate.size() <= width)
            return candidate;
    }
    return joined();
}
