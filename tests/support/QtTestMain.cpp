// Test entry: a QApplication exists for every test (offscreen unless the caller chose a platform).
#include "blotter/utils/NumberLocale.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <QtWidgets/QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
