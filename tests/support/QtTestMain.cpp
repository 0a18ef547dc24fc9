// Test entry: a QApplication exists for every test (offscreen unless the caller chose a platform).
// The offscreen screen is a desktop's, 1920x1080, or BLOTTER_TEST_SCREEN=WxH.
#include "blotter/utils/NumberLocale.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The plain offscreen platform has an 800x600 screen, smaller than any the terminal runs on.
    const QTemporaryDir screenDir;
    if (std::string(std::getenv("QT_QPA_PLATFORM")) == "offscreen" && screenDir.isValid()) {
        int width = 1920, height = 1080;
        if (const char* size = std::getenv("BLOTTER_TEST_SCREEN"))
            std::sscanf(size, "%dx%d", &width, &height);
        const std::string config = screenDir.filePath(QStringLiteral("screen.json")).toStdString();
        if (FILE* f = std::fopen(config.c_str(), "w")) {
            std::fprintf(f,
                         "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": %d, "
                         "\"height\": %d, \"logicalDpi\": 96}]}\n",
                         width, height);
            std::fclose(f);
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        }
    }
    // Nor the files the terminal keeps in the user's home (column settings, removed basket orders).
    const QTemporaryDir home;
    if (home.isValid())
        setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    NumberLocale::install();
    // Each test process keeps its settings to itself: tests run side by side, and none may read
    // what another saved meanwhile, nor touch the user's own.
    const QTemporaryDir settings;
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
