#pragma once

#include "MarketCatalog.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Settings of the local trading server. The defaults of the struct suit tests (no periodic
// traffic); the command line's defaults suit a demo.
struct ServerOptions {
    std::uint16_t port = 8094;  // 0: any free port (tests)
    std::string path = "/websocket/";
    std::map<std::string, std::string> users;         // user name -> password
    std::set<std::string> plainUsers = {"operador"};  // users without the "avanzado" profile
    std::string cipherKey;                            // key of the "Authorization" header's cipher
    bool permessageDeflate = true;
    int updateIntervalMs = 0;                            // market steps for subscriptions; 0: none
    std::uint64_t seed = 1;                              // of the simulated market
    std::vector<MarketCatalog::Instrument> instruments;  // empty: the demo instruments
    std::string forexSymbol = "USD/CLP";                 // the dollar instrument, always quoted
    int newsIntervalMs = 0;                              // one News every N ms to every session; 0: none
    bool tradeGenerals = false;                          // market-wide tape: one of the local exchange's prints a step
    bool help = false;

    // Bounds. Frames received, kept for received() (the oldest go first); 0 frames: none kept.
    std::size_t keptFrames = 10'000;
    std::size_t keptBytes = 16u << 20;
    // A session's write queue: a session that lets more wait (it stops reading) is dropped.
    std::size_t maxQueuedFrames = 200'000;
    std::size_t maxQueuedBytes = 64u << 20;
    // The replay of a user's orders to a new session goes in pages of at most this many reports
    // and a quarter of maxQueuedBytes (16 MB at most), each once the one before has nearly gone.
    std::size_t replayPageReports = 50'000;
    // The market waits a step while a session whose socket takes all it is given has more than
    // this many frames queued: then the server's own writing (its deflate above all) is what
    // lags, and a terminal that keeps up must not be cut as a slow reader for it. A session whose
    // socket is full is slow itself and makes nobody wait. 0: the market never waits.
    std::size_t paceAboveFrames = 20'000;
    // Frames a session may send: a token bucket per session, refilled at `inboundPerSecond` up
    // to `inboundBurst`; frames beyond it are dropped unread.
    double inboundPerSecond = 5'000;
    double inboundBurst = 20'000;
    // Connections at once, sessions and upgrades alike, in all and from one address, and
    // sessions of one user; each cap below the one above it, so that one address or one user
    // that fills its share keeps nobody else out. A user's share shrinks as others fill the
    // room (half of what they leave, two at least), so no two or more heavy users fill it. Of them at most
    // `maxUpgrading` still in their upgrade (the oldest beyond it is closed, so that unfinished upgrades never hold a
    // login out); an upgrade not done within `upgradeTimeoutMs` is closed. Open sessions are never closed to make room:
    // a connection beyond the caps is answered 503 (at most `maxUpgrading` such answers at once; beyond them it is
    // closed). Well under the usual limit of 1,024 open files a process.
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerAddress = 384;
    std::size_t maxSessionsPerUser = 256;
    std::size_t maxUpgrading = 64;
    int upgradeTimeoutMs = 5'000;
    // The clock that spaces the server's repeated log lines (one a second, one a burst); empty:
    // the steady clock. Tests hand their own to say when a second has passed.
    std::function<std::chrono::steady_clock::time_point()> logClock;

    // The demo users a server started without --user accepts.
    static std::map<std::string, std::string> demoUsers();
    // Command line: --port N, --path P, --user NAME:PASSWORD (repeatable), --plain-user NAME
    // (repeatable), --updates-ms N, --seed N, --instruments FILE, --forex-symbol S, --news-ms N,
    // --no-trade-general, --no-deflate, --help. No value (and a message in error) for a bad
    // argument or an unreadable instrument list.
    static std::optional<ServerOptions> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
    // The cipher key of the deployment setting (BLOTTER_CIPHER_KEY wins); empty when none.
    static std::string deploymentCipherKey();
    // The "forex-symbol" of the localhost deployment's settings; empty when none.
    static std::string deploymentForexSymbol();
    static std::string deploymentForexSymbol(const std::filesystem::path& settings);
};
