// SIGTERM and SIGINT reach the event loop as a callback instead of killing the process.
#include "blotter/utils/ShutdownSignals.h"
#include "blotter/utils/Platform.h"

#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// Installs the handlers, raises `sig` and runs the event loop until the callback ends it:
// what the callback received.
std::vector<int> raiseAndWait(int sig) {
    QEventLoop loop;
    std::vector<int> received;
    std::unique_ptr<ShutdownSignals> handlers(ShutdownSignals::install([&](int s) {
        received.push_back(s);
        loop.exit(0);
    }));
    EXPECT_TRUE(handlers);
    if (!handlers)
        return received;
    // Without the handlers the process would end here.
    EXPECT_EQ(std::raise(sig), 0);
    EXPECT_TRUE(received.empty()) << "the handler itself runs nothing";
    // Only a bound so that a fault fails instead of hanging; the loop ends on the callback.
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
    return received;
}

}  // namespace

TEST(ShutdownSignals, TermAndIntRunTheCallbackOnTheEventLoop) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        EXPECT_EQ(raiseAndWait(sig), std::vector<int>{sig});
    }
    // One at a time: a second set of handlers is refused while the first is there.
    std::unique_ptr<ShutdownSignals> first(ShutdownSignals::install([](int) {}));
    ASSERT_TRUE(first);
    EXPECT_EQ(ShutdownSignals::install([](int) {}), nullptr);
}

// Starting a program first must not leave the process deaf to the signals (the race-checking build
// once lost every signal, and the thread's locks, after the first program it started).
TEST(ShutdownSignals, ASignalStillArrivesAfterAProgramWasStarted) {
    Platform::ProcessRequest request;
    request.program = "/bin/true";
    request.timeoutMs = 10000;
    ASSERT_TRUE(Platform().runProcess(request).started);
    EXPECT_EQ(raiseAndWait(SIGTERM), std::vector<int>{SIGTERM});
}
