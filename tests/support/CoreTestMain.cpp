// Test entry of the core: a QCoreApplication only, so nothing here can need Widgets.
#include "blotter/utils/NumberLocale.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <QtCore/QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    NumberLocale::install();
    // Each test process keeps its settings to itself: tests run side by side, and none may read
    // what another saved meanwhile, nor touch the user's own.
    const QTemporaryDir settings;
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
