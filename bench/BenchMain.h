#pragma once

// What every benchmark main with a Qt event loop shares: the application's event loop on this
// thread, the benchmarks on a worker thread that quits the loop when they are done.

#include "blotter/Repository.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace bench {

// The machine is shared: its one-minute load average goes beside the figures (-1 when unknown).
inline double loadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// `afterRun` runs on the worker once the benchmarks are done, before the loop quits.
inline int runBesideEventLoop(QCoreApplication& app, int& argc, char** argv,
                              const std::function<void()>& afterRun = {}) {
    spdlog::set_level(spdlog::level::warn);
    MessageUtils::registerAllSchemas();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::thread worker([&app, &afterRun] {
        benchmark::RunSpecifiedBenchmarks();
        if (afterRun)
            afterRun();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    benchmark::Shutdown();
    Repository::resetForTests();
    return 0;
}

}  // namespace bench
