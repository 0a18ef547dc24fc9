#include "support/TempDir.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

namespace {

class LogConfigTest : public ::testing::Test {
protected:
    void TearDown() override { LogConfig::shutdown(); }
};

TEST_F(LogConfigTest, WritesBothPatternsToRollingFilesUnderHome) {
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    auto log = LogConfig::get("cl.nq.blotter.MainApp");
    BLOG_INFO(log, "hola {}", 42);
    BLOG_DEBUG(log, "no se escribe en INFO");
    LogConfig::flushAll();

    auto dir = LogConfig::logDirectory(home.path());
    EXPECT_EQ(dir, home.path() / "nq" / "Halvane" / "logs");
    std::string mainText, shortText;
    for (auto& entry : std::filesystem::directory_iterator(dir)) {
        auto name = entry.path().filename().string();
        if (name.rfind("blotter-resumen", 0) == 0)
            shortText += readFile(entry.path());
        else if (name.rfind("blotter", 0) == 0)
            mainText += readFile(entry.path());
    }
    // [2026-12-19 10:11:12,345] [INFO] [cl.nq.blotter.MainApp:20] [1234] - hola 42 {}
    std::regex mainLine(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\] \[INFO\] \[cl\.nq\.blotter\.MainApp:\d+\] \[\d+\] - hola 42 \{\}\n)");
    EXPECT_TRUE(std::regex_search(mainText, mainLine)) << mainText;
    std::regex shortLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO  cl\.nq\.blotter\.MainApp - hola 42\n)");
    EXPECT_TRUE(std::regex_search(shortText, shortLine)) << shortText;
    EXPECT_EQ(mainText.find("no se escribe"), std::string::npos);
}

TEST_F(LogConfigTest, InfoLinesReachTheFileWithoutAnExplicitFlush) {
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    BLOG_INFO(LogConfig::get("cl.nq.blotter.MainApp"), "linea de un proceso que termina por una señal");
    // No flush here: a process ended by a signal never gets to one.
    const auto file = LogConfig::mainLogFile(home.path());
    const auto dir = LogConfig::logDirectory(home.path());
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
    EXPECT_TRUE(written()) << file;
}

TEST_F(LogConfigTest, UnwritableFolderFallsBackToConsole) {
    TempDir home;
    // A file where the company folder should be: the log folder cannot be made.
    { std::ofstream(home.path() / "nq") << "x"; }
    EXPECT_FALSE(LogConfig::init(home.path()));
    auto log = LogConfig::get("cl.nq.blotter.Repository");
    BLOG_ERROR(log, "sigue funcionando");
    SUCCEED();
}

TEST_F(LogConfigTest, WebSocketClientLoggerRunsAtWarn) {
    TempDir home;
    LogConfig::init(home.path());
    EXPECT_EQ(LogConfig::get(LogConfig::kWebSocketClientLogger)->level(), spdlog::level::warn);
    EXPECT_EQ(LogConfig::get("cl.nq.blotter.ws.SimpleWebSocketListener")->level(), spdlog::level::info);
}

TEST(LogConfigAbbreviate, ShrinksLeadingSegmentsToFit) {
    struct Case {
        const char* in;
        std::size_t width;
        const char* out;
    };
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
