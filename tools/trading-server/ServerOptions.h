#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Settings of the local trading server.
struct ServerOptions {
    std::uint16_t port = 8094;  // 0: any free port (tests)
    std::string path = "/websocket/";
    std::map<std::string, std::string> users;  // user name -> password
    std::string cipherKey;                     // key of the "Authorization" header's cipher
    bool permessageDeflate = true;
    int updateIntervalMs = 0;  // periodic market data for subscriptions; 0: none
    bool help = false;

    // The demo users a server started without --user accepts.
    static std::map<std::string, std::string> demoUsers();
    // Command line: --port N, --path P, --user NAME:PASSWORD (repeatable), --updates-ms N,
    // --no-deflate, --help. No value
    // (and a message in error) for a bad argument.
    static std::optional<ServerOptions> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
    // The cipher key of the deployment setting (BLOTTER_CIPHER_KEY wins); empty when none.
    static std::string deploymentCipherKey();
};
