#pragma once

// The mains of the benchmarks with widgets: an offscreen Qt application on this thread, the
// benchmarks on a worker thread (they reach the views through bench::onUi). The view benchmarks'
// views are paced as the application paces them unless the named environment variable is set.

#include "BenchMain.h"

#include "blotter/base/FrameTick.h"

#include <QtWidgets/QApplication>

#include <chrono>
#include <functional>

namespace bench {

// An offscreen Qt application on this thread, `prepare` run once it exists, the benchmarks on a
// worker thread.
inline int offscreenBenchMain(int argc, char** argv, const std::function<void()>& prepare = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the benchmarks open and close their windows
    if (prepare)
        prepare();
    return runBesideEventLoop(app, argc, argv);
}

inline int viewBenchMain(int argc, char** argv, const char* unpacedVariable) {
    return offscreenBenchMain(argc, argv, [unpacedVariable] {
        if (!qEnvironmentVariableIsSet(unpacedVariable))
            FrameTick::setInterval(std::chrono::microseconds(16'667));
    });
}

}  // namespace bench
