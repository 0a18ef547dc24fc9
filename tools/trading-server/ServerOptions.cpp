/*
 * Turns the server's command line into a filled ServerOptions, or into an error message when an
 * argument can't be used. Demo defaults are laid down first, then the forex symbol of the
 * deployment settings, then the arguments in the order given, so each layer overrides the one
 * before it. The demo users come last, because only the end of the list shows whether any user was
 * named. The same demo table feeds the help text, which keeps the two in step. The cipher key is
 * looked up by a function of its own; parsing does not set it.
 */
#include "ServerOptions.h"

#include "module/protocolbuff/crypt/CipherKey.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#ifndef TRADING_SERVER_LOCALHOST_SETTINGS
#define TRADING_SERVER_LOCALHOST_SETTINGS ""
#endif

namespace {
// The length cap is what makes the later std::stoi and std::stoull calls safe from overflow
// exceptions, so each caller picks it to suit its target type. Signs, spaces and an empty string
// fail, so "-1" is refused.
bool digits(const std::string& v, std::size_t maxLength) {
    return !v.empty() && v.size() <= maxLength &&
           std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); });
}
}  // namespace

std::map<std::string, std::string> ServerOptions::demoUsers() {
    return {{"admin", "admin1"}, {"demo", "demo"}, {"operador", "operador1"}, {"trader", "trader1"}};
}

std::string ServerOptions::deploymentCipherKey() {
    // A missing key is flattened to an empty string, so a caller can't tell it from a key that is
    // itself empty.
    const auto key = CipherKey::resolve(CipherKey::fromFile(CipherKey::settingFile()));
    return key ? *key : std::string();
}

std::string ServerOptions::deploymentForexSymbol() { return deploymentForexSymbol(TRADING_SERVER_LOCALHOST_SETTINGS); }

std::string ServerOptions::deploymentForexSymbol(const std::filesystem::path& settings) {
    if (settings.empty())
        return {};
    // A file that can't be opened is no error: the first getline fails and the symbol stays empty.
    std::ifstream in(settings);
    std::string line, symbol;
    while (std::getline(in, line)) {
        // getline splits at the newline only, and the trimming below knows just spaces and tabs,
        // so a CRLF file would otherwise leave the carriage return in the symbol.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        constexpr std::string_view key = "forex-symbol";
        // The size test also guards line[at] below: a line holding the bare key has no separator
        // to look at.
        if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size())
            continue;
        // "key=value", "key: value", "key = value" or "key value".
        std::size_t at = key.size();
        // Rejects longer names that merely start with the key, such as "forex-symbols=X".
        if (line[at] != '=' && line[at] != ':' && line[at] != ' ' && line[at] != '\t')
            continue;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        // At most one separator is skipped, so a second '=' or ':' becomes part of the value.
        if (at < line.size() && (line[at] == '=' || line[at] == ':'))
            ++at;
        const std::string v = line.substr(at);
        const auto b = v.find_first_not_of(" \t");
        const auto e = v.find_last_not_of(" \t");
        // For "forex-symbol = USD/CLP " the value part is " USD/CLP ": b is 1, e is 7, and
        // substr(1, 7) gives "USD/CLP". A later line with a blank value resets the symbol to
        // empty.
        symbol = b == std::string::npos ? std::string() : v.substr(b, e - b + 1);  // the last one wins
    }
    return symbol;
}

std::optional<ServerOptions> ServerOptions::parse(const std::vector<std::string>& args, std::string& error) {
    ServerOptions o;
    o.updateIntervalMs = 1000;
    o.newsIntervalMs = 120000;
    o.tradeGenerals = true;
    o.keptFrames = 0;  // nobody reads them in a demo
    // Must run before the loop so that --forex-symbol can override it; an empty result keeps the
    // struct's default.
    if (const auto deployed = deploymentForexSymbol(); !deployed.empty())
        o.forexSymbol = deployed;
    bool usersGiven = false;
    bool plainGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        // Advances the loop's own index, so the value isn't read again as an option. Whatever
        // follows is taken, even another option: "--port --help" ends as a bad port.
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
            // Parsing goes on after this, so a bad argument later in the list still returns an
            // error instead of the help flag.
            o.help = true;
        } else if (a == "--port") {
            if (!value(v))
                return std::nullopt;
            // digits runs first, so std::stoi sees one to five digits: 65535 passes, 65536 is
            // refused, and 0 is allowed.
            if (!digits(v, 5) || std::stoi(v) > 65535) {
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
        } else if (a == "--updates-ms" || a == "--news-ms") {
            if (!value(v))
                return std::nullopt;
            // Seven digits allow up to 9,999,999 ms, about 2 h 46 min, which fits an int.
            if (!digits(v, 7)) {
                error = "bad interval: " + v;
                return std::nullopt;
            }
            (a == "--updates-ms" ? o.updateIntervalMs : o.newsIntervalMs) = std::stoi(v);
        } else if (a == "--seed") {
            if (!value(v))
                return std::nullopt;
            // The largest 19-digit number is below 2^64 (about 1.8e19); a 20-digit one might not
            // fit.
            if (!digits(v, 19)) {
                error = "bad seed: " + v;
                return std::nullopt;
            }
            o.seed = std::stoull(v);
        } else if (a == "--instruments") {
            if (!value(v))
                return std::nullopt;
            // load receives the same error string, so its failure is passed on without a message
            // added here. A repeated option replaces the earlier list.
            auto list = MarketCatalog::load(v, error);
            if (!list)
                return std::nullopt;
            o.instruments = std::move(*list);
        } else if (a == "--forex-symbol") {
            if (!value(v))
                return std::nullopt;
            if (v.empty() ||
                std::any_of(v.begin(), v.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); })) {
                error = "bad forex symbol: " + v;
                return std::nullopt;
            }
            o.forexSymbol = v;
        } else if (a == "--no-trade-general") {
            o.tradeGenerals = false;
        } else if (a == "--no-deflate") {
            o.permessageDeflate = false;
        } else if (a == "--user") {
            if (!value(v))
                return std::nullopt;
            // The first colon splits, so "ana:x:y" is user "ana" with password "x:y". A name can't
            // contain a colon, and a repeated name keeps its last password.
            const auto colon = v.find(':');
            if (colon == std::string::npos || colon == 0) {
                error = "--user wants NAME:PASSWORD";
                return std::nullopt;
            }
            if (!usersGiven)
                o.users.clear();
            usersGiven = true;
            o.users[v.substr(0, colon)] = v.substr(colon + 1);
        } else if (a == "--plain-user") {
            if (!value(v))
                return std::nullopt;
            // Only the first --plain-user drops the struct's default; later ones add to the set.
            if (!plainGiven)
                o.plainUsers.clear();
            plainGiven = true;
            o.plainUsers.insert(v);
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
        "  --plain-user NAME     user without the \"avanzado\" profile: compact layout\n"
        "                        (repeatable; default: operador)\n"
        "  --updates-ms N        one market step every N ms: books, trades and statistics of the\n"
        "                        subscribed instruments (default 1000, 0: none)\n"
        "  --seed N              seed of the simulated market (default 1; same seed, same prices)\n"
        "  --instruments FILE    instruments to quote instead of the demo ones, one a line:\n"
        "                        SYMBOL;SOURCE;SETTLEMENT;TYPE;PRICE[;TICK[;CURRENCY[;NAME]]]\n"
        "                        e.g. SQM-B;BCS;T2;CS;41250;5 (see tools/trading-server/instruments.txt)\n"
        "  --forex-symbol S      the dollar instrument (DATATEC_XBCL, T2, CS), added when not listed\n"
        "                        (default: forex-symbol of the localhost deployment, else USD/CLP)\n"
        "  --news-ms N           one news item every N ms (default 120000, 0: none)\n"
        "  --no-trade-general    no market-wide trades (default: the local exchange's prints)\n"
        "  --no-deflate          refuse permessage-deflate\n"
        "  --help                this text\n"
        "Demo users (loopback test accounts, NAME:PASSWORD):";
    // Each entry brings its own leading space, which also separates the first one from the colon
    // that ends the text above.
    for (const auto& [name, password] : demoUsers())
        text += " " + name + ":" + password;
    text += "\nThe login header's cipher key comes from the deployment setting or BLOTTER_CIPHER_KEY.\n"
            "SIGUSR1 prints the number of frames sent to the sessions so far.\n";
    return text;
}
