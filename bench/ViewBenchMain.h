#pragma once

// The main of the view benchmarks: an offscreen Qt application on this thread, the benchmarks on
// a worker thread (they reach the views through bench::onUi), views paced as the application paces
// them unless the named environment variable is set.

#include "BenchMain.h"

#include "blotter/base/FrameTick.h"

#include <QtWidgets/QApplication>

#include <chrono>

namespace bench {

inline int viewBenchMain(int argc, char** argv, const char* unpacedVariable) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the benchmarks open and close their windows
    if (!qEnvironmentVariableIsSet(unpacedVariable))
        FrameTick::setInterval(std::chrono::microseconds(16'667));
    return runBesideEventLoop(app, argc, argv);
}

}  // namespace bench
