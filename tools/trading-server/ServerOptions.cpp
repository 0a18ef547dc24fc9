#include "ServerOptions.h"

#include "crypt/CipherKey.h"

#include <algorithm>
#include <cctype>

std::map<std::string, std::string> ServerOptions::demoUsers() {
    return {{"demo", "demo"}, {"operador", "operador1"}, {"trader", "trader1"}};
}

std::string ServerOptions::deploymentCipherKey() {
    const auto key = CipherKey::resolve(CipherKey::fromFile(CipherKey::settingFile()));
    return key ? *key : std::string();
}

std::optional<ServerOptions> ServerOptions::parse(const std::vector<std::string>& args, std::string& error) {
    ServerOptions o;
    o.updateIntervalMs = 1000;
    bool usersGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--port") {
            if (!value(v))
                return std::nullopt;
            if (v.empty() || v.size() > 5 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }) ||
                std::stoi(v) > 65535) {
                error = "bad port: " + v;
                return std::nullopt;
            }
            o.port = static_cast<std::uint16_t>(std::stoi(v));
        } else if (a == "--path") {
            if (!value(v))
                return std::nullopt;
            if (v.empty() || v[0] != '/') {
                error = "the path must begin with '/': " + v;
                return std::nullopt;
            }
            o.path = v;
        } else if (a == "--updates-ms") {
            if (!value(v))
                return std::nullopt;
            if (v.empty() || v.size() > 7 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); })) {
                error = "bad interval: " + v;
                return std::nullopt;
            }
            o.updateIntervalMs = std::stoi(v);
        } else if (a == "--no-deflate") {
            o.permessageDeflate = false;
        } else if (a == "--user") {
            if (!value(v))
                return std::nullopt;
            const auto colon = v.find(':');
            if (colon == std::string::npos || colon == 0) {
                error = "--user wants NAME:PASSWORD";
                return std::nullopt;
            }
            if (!usersGiven)
                o.users.clear();
            usersGiven = true;
            o.users[v.substr(0, colon)] = v.substr(colon + 1);
        } else {
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    if (!usersGiven)
        o.users = demoUsers();
    return o;
}

std::string ServerOptions::usage() {
    std::string text =
        "trading-server: local trading server on 127.0.0.1 for tests and demos\n"
        "  --port N              port (default 8094)\n"
        "  --path P              WebSocket path (default /websocket/)\n"
        "  --user NAME:PASSWORD  accepted user (repeatable; replaces the demo users)\n"
        "  --updates-ms N        market data every N ms for each subscription (default 1000, 0: none)\n"
        "  --no-deflate          refuse permessage-deflate\n"
        "  --help                this text\n"
        "Demo users (loopback test accounts, NAME:PASSWORD):";
    for (const auto& [name, password] : demoUsers())
        text += " " + name + ":" + password;
    text += "\nThe login header's cipher key comes from the deployment setting or BLOTTER_CIPHER_KEY.\n";
    return text;
}
