#pragma once

// The main of the view benchmarks: an offscreen Qt application on this thread, the benchmarks on
// a worker thread (they reach the views through bench::onUi), views paced as the application paces
// them unless the named environment variable is set.

#include "blotter/Repository.h"
#include "blotter/model/FrameTick.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

namespace bench {

inline int viewBenchMain(int argc, char** argv, const char* unpacedVariable) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the benchmarks open and close their windows
    spdlog::set_level(spdlog::level::warn);
    MessageUtils::registerAllSchemas();
    if (!qEnvironmentVariableIsSet(unpacedVariable))
        FrameTick::setInterval(std::chrono::microseconds(16'667));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::thread worker([&app] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    benchmark::Shutdown();
    Repository::resetForTests();
    return 0;
}

}  // namespace bench
