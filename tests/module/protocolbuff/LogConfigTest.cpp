/*
 * Checks the logging set-up on real files. Apart from the tests of abbreviate() and
 * pruneOldLogs(), each one starts LogConfig in a temporary home folder, and most then log through
 * loggers fetched by name and look at the files or the console. LogConfig is used through static
 * calls, so its state is shared by the whole test program and has to be shut down between tests.
 * Lines may be buffered, so a test that reads them back either calls flushAll() first or waits for
 * the periodic flush.
 */
#include "support/FifoGuard.h"
#include "support/TempDir.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <thread>

namespace {

class LogConfigTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, so the next test does not begin with loggers
    // that still write to this one's folder.
    void TearDown() override { LogConfig::shutdown(); }
};

TEST_F(LogConfigTest, WritesBothPatternsToRollingFilesUnderHome) {
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    auto log = LogConfig::get("cl.nq.blotter.MainApp");
    BLOG_INFO(log, "hola {}", 42);
    // Loggers run at info unless told otherwise, so this line must not reach the files.
    BLOG_DEBUG(log, "no se escribe en INFO");
    LogConfig::flushAll();

    auto dir = LogConfig::logDirectory(home.path());
    EXPECT_EQ(dir, home.path() / "nq" / "Halvane" / "logs");
    std::string mainText, shortText;
    for (auto& entry : std::filesystem::directory_iterator(dir)) {
        auto name = entry.path().filename().string();
        // rfind with position 0 tests for a prefix. The longer prefix has to come first: a
        // blotter-resumen name also begins with "blotter" and would otherwise land in the main
        // text.
        if (name.rfind("blotter-resumen", 0) == 0)
            shortText += readFile(entry.path());
        else if (name.rfind("blotter", 0) == 0)
            mainText += readFile(entry.path());
    }
    // [2026-12-19 10:11:12,345] [INFO] [cl.nq.blotter.MainApp:20] [1234] - hola 42 {}
    std::regex mainLine(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\] \[INFO\] \[cl\.nq\.blotter\.MainApp:\d+\] \[\d+\] - hola 42 \{\}\n)");
    EXPECT_TRUE(std::regex_search(mainText, mainLine)) << mainText;
    // The summary line leaves out the milliseconds, the source line and the closing braces of the
    // main one, and has two blanks after INFO.
    std::regex shortLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO  cl\.nq\.blotter\.MainApp - hola 42\n)");
    EXPECT_TRUE(std::regex_search(shortText, shortLine)) << shortText;
    EXPECT_EQ(mainText.find("no se escribe"), std::string::npos);
}

// A line that quotes a received text without escaping it still writes one line to each file.
TEST_F(LogConfigTest, AMessageCannotBreakOrForgeALineInTheFiles) {
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    // The text holds a line feed followed by a forged header, a terminal escape sequence and the
    // UTF-8 bytes of U+202E, the right-to-left override.
    BLOG_WARN(LogConfig::get("cl.nq.blotter.MainApp"), "recibido: {}",
              "A\n[2099-01-01 00:00:00,000] [ERROR] linea falsa\x1B[2K\xE2\x80\xAE");
    LogConfig::flushAll();
    std::string text;
    for (auto& entry : std::filesystem::directory_iterator(LogConfig::logDirectory(home.path())))
        text += readFile(entry.path());
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos);
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 2u) << text;  // one in the main file, one in the summary
    EXPECT_NE(text.find("recibido: A\\x0A[2099-01-01 00:00:00,000] [ERROR] linea falsa\\x1B[2K\\u202E"),
              std::string::npos)
        << text;
}

TEST_F(LogConfigTest, InfoLinesReachTheFileWithoutAnExplicitFlush) {
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    BLOG_INFO(LogConfig::get("cl.nq.blotter.MainApp"), "linea de un proceso que termina por una señal");
    // No flush here: a process ended by a signal never gets to one.
    const auto file = LogConfig::mainLogFile(home.path());
    const auto dir = LogConfig::logDirectory(home.path());
    // Reads the files afresh on each call, so it sees what was flushed since the last one. Finding
    // the line in either log is enough.
    const auto written = [&] {
        for (auto& entry : std::filesystem::directory_iterator(dir))
            if (readFile(entry.path()).find("termina por una señal") != std::string::npos)
                return true;
        return false;
    };
    // Waits for the line itself; the bound is only there so a fault fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10 * LogConfig::kFlushPeriod;
    while (!written() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Looks once more after the loop, so a line that arrives just at the deadline still counts.
    EXPECT_TRUE(written()) << file;
}

TEST_F(LogConfigTest, UnwritableFolderFallsBackToConsole) {
    TempDir home;
    // A file where the company folder should be: the log folder cannot be made.
    { std::ofstream(home.path() / "nq") << "x"; }
    // False says only that the files are not in use. get() must still return a logger that can be
    // written to, and reaching the end of the test is the check.
    EXPECT_FALSE(LogConfig::init(home.path()));
    auto log = LogConfig::get("cl.nq.blotter.Repository");
    BLOG_ERROR(log, "sigue funcionando");
    SUCCEED();
}

// A FIFO in place of a day's file: the start does not wait on it; it is set aside and the logs
// go to a plain file.
TEST_F(LogConfigTest, ADayFileThatIsNoPlainFileIsSetAsideWithoutWaiting) {
    TempDir home;
    const auto dir = LogConfig::logDirectory(home.path());
    // Room for a date such as 2026-03-15, ten characters and the closing zero. The file names
    // carry the local date, hence localtime_r.
    char day[16] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    const std::vector<std::filesystem::path> fifos = {dir / ("blotter_" + std::string(day) + ".log"),
                                                      dir / ("blotter-resumen_" + std::string(day) + ".log")};
    // The pipes must be in place before init() opens the day's files, since opening a FIFO for
    // writing normally blocks until someone reads from it.
    ASSERT_TRUE(FifoGuard::lay(fifos));
    bool started = false;
    EXPECT_FALSE(FifoGuard::run(fifos, [&] { started = LogConfig::init(home.path()); }))
        << "the start waited on a FIFO";
    // Checked apart from the waiting: a start that gave up on the files would not wait either.
    EXPECT_TRUE(started);
    auto log = LogConfig::get("cl.nq.blotter.MainApp");
    BLOG_INFO(log, "sigue {}", 1);
    LogConfig::flushAll();
    for (const auto& file : fifos) {
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        EXPECT_NE(readFile(file).find("sigue 1"), std::string::npos) << file;
        // symlink_status looks at the name itself and opens nothing, so the pipe that was set
        // aside cannot block the test.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".bad"))) << file;
    }
}

TEST_F(LogConfigTest, WebSocketClientLoggerRunsAtWarn) {
    TempDir home;
    LogConfig::init(home.path());
    EXPECT_EQ(LogConfig::get(LogConfig::kWebSocketClientLogger)->level(), spdlog::level::warn);
    // The warn level goes with that one logger name. Another logger of the ws package stays at
    // info.
    EXPECT_EQ(LogConfig::get("cl.nq.blotter.ws.SimpleWebSocketListener")->level(), spdlog::level::info);
}

TEST(LogConfigAbbreviate, ShrinksLeadingSegmentsToFit) {
    struct Case {
        const char* in;
        std::size_t width;
        const char* out;
    };
    // Segments shrink to one letter from the left until the name fits. The second name has 44
    // characters; shortening cl, nq and blotter gives 43, 42 and then 36, so controller stays
    // whole. The third starts at 52 and is still 44 after those three, so controller shrinks too
    // and leaves 35. The last segment is kept even when it alone exceeds the width.
    const Case cases[] = {
        {"cl.nq.blotter.MainApp", 36, "cl.nq.blotter.MainApp"},
        {"cl.nq.blotter.controller.PrincipalController", 36, "c.n.b.controller.PrincipalController"},
        {"cl.nq.blotter.controller.OrdersBlotterControllerLong", 36, "c.n.b.c.OrdersBlotterControllerLong"},
        {"NoPackagesButVeryLongNameBeyondTheWidth", 10, "NoPackagesButVeryLongNameBeyondTheWidth"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogConfig::abbreviate(c.in, c.width), c.out) << c.in;
}

}  // namespace

namespace {

// Collects the paths first, so a caller can remove or replace the files without disturbing a
// directory iterator. Their order is unspecified.
std::vector<std::filesystem::path> logFiles(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> out;
    for (auto& entry : std::filesystem::directory_iterator(LogConfig::logDirectory(home)))
        out.push_back(entry.path());
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count as well.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

// The logs hold accounts and orders: only their owner reads them, new files and ones an older
// version left readable by everyone alike.
TEST_F(LogConfigTest, LogFilesAreReadableByTheirOwnerOnly) {
    using std::filesystem::perms;
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    BLOG_INFO(LogConfig::get("cl.nq.blotter.MainApp"), "cuenta CTA102");
    LogConfig::flushAll();
    const auto files = logFiles(home.path());
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) {
        EXPECT_EQ(std::filesystem::status(f).permissions() & perms::all, perms::owner_read | perms::owner_write) << f;
        // Opens the files up to group and others, as an older file might be. The second start has
        // to narrow them again.
        std::filesystem::permissions(f,
                                     perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    }
    // Closes the files, so that the next init() opens the same ones as existing files.
    LogConfig::shutdown();
    ASSERT_TRUE(LogConfig::init(home.path()));
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::status(f).permissions() & perms::all, perms::owner_read | perms::owner_write) << f;
}

// A full disk (the files lead to /dev/full): every line fails to reach them, and the console
// says so once, in Spanish, not once a line.
TEST_F(LogConfigTest, AFullDiskIsToldOnceOnTheConsole) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    // This first run only creates the day's files, so the test learns their names without building
    // them itself.
    BLOG_INFO(LogConfig::get("cl.nq.blotter.MainApp"), "antes");
    const auto files = logFiles(home.path());
    ASSERT_EQ(files.size(), 2u);
    LogConfig::shutdown();
    for (const auto& f : files) {
        std::filesystem::remove(f);
        std::filesystem::create_symlink("/dev/full", f);
    }
    // Capturing starts before init(), so that anything written during the start is seen too.
    testing::internal::CaptureStderr();
    const bool inUse = LogConfig::init(home.path());
    const auto log = LogConfig::get("cl.nq.blotter.Repository");
    for (int i = 0; i < 20; ++i)
        BLOG_WARN(log, "línea {} que no cabe", i);  // each flushed at once
    LogConfig::flushAll();
    const std::string console = testing::internal::GetCapturedStderr();
    // Asserted only after the capture has ended. Leaving the test earlier would keep stderr
    // captured.
    ASSERT_TRUE(inUse);
    EXPECT_EQ(occurrences(console, "No se pudo escribir en los archivos de log"), 1u) << console;
    // spdlog's built-in error handler marks its output with "LOG ERROR", so none of it may appear
    // beside the Spanish notice.
    EXPECT_EQ(occurrences(console, "LOG ERROR"), 0u) << console;
    // /dev/full is left as it was.
    EXPECT_EQ(std::filesystem::status("/dev/full").permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::others_write);
}

namespace {

// The file gets the present time as its modification time, so pruning by file time instead of by
// name would remove nothing.
void touch(const std::filesystem::path& file) { std::ofstream(file) << "x\n"; }

}  // namespace

// Old daily files go at start, not only when a day turns over while the program runs.
TEST_F(LogConfigTest, DailyFilesOlderThanTheKeptDaysArePrunedByDateInTheirName) {
    TempDir dir;
    using namespace std::chrono;
    // A fixed day keeps the limit exact whenever the test runs: a file 30 days old stays and one
    // 31 days old goes.
    const sys_days today{2026y / March / 15};
    struct Case {
        const char* name;
        bool kept;
    } cases[] = {
        {"blotter_2026-02-12.log", false},          // 31 days before
        {"blotter_2026-02-13.log", true},           // 30 days before
        {"blotter-resumen_2025-12-01.log", false},  // the brief log too
        {"blotter-resumen_2026-03-15.log", true},
        {"blotter_2026-03-15.log", true},
        {"blotter_2026-13-01.log", true},      // not a date
        {"blotter_2020-01-01.log.bak", true},  // not a daily file
        {"other_2020-01-01.log", true},
        {"notas.txt", true},
    };
    for (const auto& c : cases)
        touch(dir.path() / c.name);

    // The result is the number of files removed, here the two rows marked false.
    EXPECT_EQ(LogConfig::pruneOldLogs(dir.path(), today), 2);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.path() / c.name), c.kept) << c.name;
    // A folder that does not exist counts as nothing to remove.
    EXPECT_EQ(LogConfig::pruneOldLogs(dir.path() / "no-existe", today), 0);
}

TEST_F(LogConfigTest, StartingPrunesOldDailyFiles) {
    TempDir home;
    const auto dir = LogConfig::logDirectory(home.path());
    // init() has not run yet, so the folder is made here. The files date from 2000 because the
    // start goes by the real clock.
    std::filesystem::create_directories(dir);
    touch(dir / "blotter_2000-01-01.log");
    touch(dir / "blotter-resumen_2000-01-01.log");
    ASSERT_TRUE(LogConfig::init(home.path()));
    EXPECT_FALSE(std::filesystem::exists(dir / "blotter_2000-01-01.log"));
    EXPECT_FALSE(std::filesystem::exists(dir / "blotter-resumen_2000-01-01.log"));
}
