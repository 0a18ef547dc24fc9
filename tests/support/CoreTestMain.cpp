// Test entry of the core: a QCoreApplication only, so nothing here can need Widgets.
#include "blotter/utils/NumberLocale.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    NumberLocale::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
