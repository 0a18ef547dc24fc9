// The local trading server as a program: scripts/run starts it for the "localhost" deployment.
#include "ServerOptions.h"
#include "TradingServer.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ServerOptions::parse(args, error);
    if (!options) {
        std::cerr << "trading-server: " << error << "\n\n" << ServerOptions::usage();
        return 2;
    }
    if (options->help) {
        std::cout << ServerOptions::usage();
        return 0;
    }
    LogConfig::initConsoleOnly();
    MessageUtils::registerAllSchemas();
    options->cipherKey = ServerOptions::deploymentCipherKey();
    if (options->cipherKey.empty()) {
        std::cerr << "trading-server: no valid cipher key (deployment setting or BLOTTER_CIPHER_KEY)\n";
        return 2;
    }

    // Signals are taken synchronously by this thread, so block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);  // a request for the count of frames sent (benchmarks read it)
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    TradingServer server(*options);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "trading-server: " << e.what() << "\n";
        return 1;
    }
    std::cout << "trading-server listening on " << server.url() << " (" << options->users.size() << " users, "
              << server.catalog().instruments().size() << " instruments, dollar " << options->forexSymbol << ", seed "
              << options->seed << ")" << std::endl;
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGUSR1)
        std::cout << "trading-server: " << server.framesSent() << " frames sent" << std::endl;
    std::cout << "trading-server: stopping" << std::endl;
    server.stop();
    LogConfig::flushAll();
    return 0;
}
