// The real process starter on this machine: argument vectors reach the program untouched,
// values travel in the environment, and the time limit ends a hung program.
#include <gtest/gtest.h>

#include "blotter/utils/Platform.h"

TEST(Platform, ArgumentsAndEnvironmentArriveVerbatim) {
    Platform platform;
    Platform::ProcessRequest request;
    request.program = "/bin/sh";
    // A fixed script; the value with quotes and a command substitution arrives as data.
    request.arguments = {"-c", "printf '%s|%s' \"$1\" \"$BLOTTER_VALUE\"", "sh", "O’Brien 'x' $(id) \"y\""};
    request.environment = {{"BLOTTER_VALUE", "Mis ‘Apps’ `id`"}};
    request.timeoutMs = 10000;
    const auto result = platform.runProcess(request);
    ASSERT_TRUE(result.started) << result.error.toStdString();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(result.output), "O’Brien 'x' $(id) \"y\"|Mis ‘Apps’ `id`");
}

TEST(Platform, TimeLimitEndsAHungProgramAndMissingProgramsReportNotStarted) {
    Platform platform;
    Platform::ProcessRequest hung;
    hung.program = "/bin/sleep";
    hung.arguments = {"30"};
    hung.timeoutMs = 200;
    const auto result = platform.runProcess(hung);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);

    Platform::ProcessRequest missing;
    missing.program = "/nonexistent/powershell";
    EXPECT_FALSE(platform.runProcess(missing).started);
}

TEST(Platform, BranchTestsOnTheLowerCasedName) {
    struct Fixed : Platform {
        QString name;
        QString osName() const override { return name; }
    } p;
    struct Case {
        const char* os;
        bool mac, unixOnly;
    } cases[] = {{"Mac OS X", true, false},
                 {"Linux", false, true},
                 {"Windows 10", false, false},
                 {"FreeBSD", false, false},
                 {"Darwin", false, false}};
    for (const Case& c : cases) {
        p.name = c.os;
        EXPECT_EQ(p.isMac(), c.mac) << c.os;
        EXPECT_EQ(p.isUnixWithoutUpdates(), c.unixOnly) << c.os;
    }
}
