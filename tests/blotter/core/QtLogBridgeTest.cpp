#include "support/TempDir.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/utils/QtLogBridge.h"

#include <gtest/gtest.h>

#include <QtCore/QtGlobal>

TEST(QtLogBridge, QtWarningsReachTheMainLogFile) {
    TempDir home;
    ASSERT_TRUE(LogConfig::init(home.path()));
    QtLogBridge::install();
    qWarning("aviso de Qt %d", 7);
    LogConfig::flushAll();
    std::string text;
    for (auto& entry : std::filesystem::directory_iterator(LogConfig::logDirectory(home.path())))
        text += readFile(entry.path());
    EXPECT_NE(text.find("[WARN] [org.qt:"), std::string::npos) << text;
    EXPECT_NE(text.find("aviso de Qt 7"), std::string::npos) << text;
    qInstallMessageHandler(nullptr);
    LogConfig::shutdown();
}
