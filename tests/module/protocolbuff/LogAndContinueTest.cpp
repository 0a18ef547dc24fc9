/*
 * Checks that logAndContinue runs a callable and returns true, or turns whatever it throws into
 * false and one error line.
 */
#include "module/protocolbuff/utils/LogAndContinue.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <stdexcept>

namespace {

struct Captured {
    // Declared before the logger and so destroyed after it, because the sink keeps a reference to
    // this stream.
    std::ostringstream out;
    std::shared_ptr<spdlog::logger> log;
    Captured() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        sink->set_pattern("%l %v");
        log = std::make_shared<spdlog::logger>("log-and-continue-test", sink);
    }
};

TEST(LogAndContinue, FailuresAreLoggedWithTheirPlaceAndSwallowed) {
    Captured c;
    EXPECT_FALSE(logAndContinue(c.log, "guardar", [] { throw std::runtime_error("disco lleno"); }));
    // An int has no what(), so the line carries a fixed text.
    EXPECT_FALSE(logAndContinue(c.log, "enviar", [] { throw 42; }));
    EXPECT_EQ(c.out.str(), "error guardar: disco lleno\nerror enviar: error desconocido\n");
}

TEST(LogAndContinue, ANormalRunLogsNothing) {
    Captured c;
    int runs = 0;
    EXPECT_TRUE(logAndContinue(c.log, "contar", [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(c.out.str().empty());
}

}  // namespace
