#pragma once

#include "module/protocolbuff/utils/StringBounds.h"
#include "routing.pb.h"

#include <google/protobuf/message.h>

#include <cstddef>
#include <string>

// What the trading server takes in a session's request, whatever its type: every string field
// within a length a screen can show, and an order's enumerations and numbers ones the terminal
// can show back in a report. Each check answers the reason in Spanish, empty when the request
// passes. The bounds of what a user keeps (baskets, pre-typed orders, the replay of their orders)
// are here as well, so that every bound of a request is in one place. Stateless.
class RequestBounds {
public:
    // Characters (UTF-8 code points) of one string field, by what it holds (StringBounds: the
    // terminal takes what these allow): an id, account, symbol, folio or user name; another
    // short field; free text; a password's or a token's cipher text.
    static constexpr std::size_t kIdLength = StringBounds::kIdChars;
    static constexpr std::size_t kFieldLength = StringBounds::kFieldChars;
    static constexpr std::size_t kTextLength = StringBounds::kTextChars;
    static constexpr std::size_t kSecretLength = StringBounds::kSecretChars;
    // The largest magnitude of an order's number the terminal's report check takes.
    static constexpr double kLargestValue = 1e15;

    // What a user keeps on the server and a new session of theirs is sent again: within these,
    // the whole Connect answer fits the session's write queue (ServerOptions::maxQueuedBytes,
    // 64 MB by default), so that a login always succeeds however the user filled them.
    // Books of a ten-book layout (Multibook): ten on screen, room for more.
    static constexpr int kLayoutBooks = 100;
    // Baskets of a user, orders of one basket, and the bytes of all of a user's baskets: a
    // basket's grid shows some hundred lines; a thousand orders of about 300 bytes is 300 kB.
    static constexpr std::size_t kUserBaskets = 200;
    static constexpr int kBasketOrders = 1000;
    static constexpr std::size_t kUserBasketBytes = 8u << 20;
    // Pre-typed orders of a user, and their bytes: the whole list travels in one message on
    // every change.
    static constexpr std::size_t kPreTypedOrders = 500;
    static constexpr std::size_t kUserPreTypedBytes = 1u << 20;
    // Watch lists of a user (their assets are the catalog's, each once): tabs of a window.
    static constexpr std::size_t kUserPortfolios = 100;
    // Edits of watch lists (new, deleted, an asset added or removed) a session may make: a
    // bucket of kListEdits refilled at kListEditsPerSecond. A paste of a list's worth of symbols
    // fits; a flood is refused with its reason, and the user's other sessions are sent what
    // the edits taken leave, folded, every kListRelayMs.
    static constexpr double kListEdits = 200;
    static constexpr double kListEditsPerSecond = 20;
    static constexpr int kListRelayMs = 50;
    // A page of the replay of a user's orders (Broker::replayPage) to a new session: at most a
    // quarter of the session's write queue, and never more than this.
    static constexpr std::size_t kReplayBytes = 16u << 20;

    // The largest frame a session may send. The largest request within the bounds above is a
    // basket: it can take at most all of a user's basket bytes (an order, every string at its
    // bound, is some 8 kB; a layout of kLayoutBooks books or a pre-typed order far less). Twice
    // that, and room for the envelope (its type's name and two lengths), so that a basket over
    // its bounds is still refused with its reason; a larger frame closes the session (1009,
    // message too big).
    static constexpr std::size_t kEnvelopeBytes = 4 * 1024;
    static constexpr std::size_t kLargestFrame = 2 * kUserBasketBytes + kEnvelopeBytes;

    static std::size_t boundOf(const google::protobuf::FieldDescriptor& field);
    // The first string field, nested messages and repeated fields included, beyond its bound.
    static std::string lengthRefusal(const google::protobuf::Message& m);
    // Every string field cut to its bound, so that what is echoed back is bounded too.
    static void cut(google::protobuf::Message& m);
    // The first string field (cipher text aside: ids, short fields and free text), nested and
    // repeated ones included, holding a character the log escapes (LogText: controls, line
    // separators, direction and invisible characters, bytes that are not UTF-8): what a table
    // or a notice would show as something else, or not at all. One rule with the log's, so the
    // two never differ.
    static std::string characterRefusal(const google::protobuf::Message& m);
    // Each such character of those fields replaced by U+FFFD, so that a refusal does not echo it.
    static void scrub(google::protobuf::Message& m);
    // An enumeration of the order with a number its type does not name (tif, currency, handlInst,
    // broker, exStrategy and the rest), or a number that is not finite, beyond kLargestValue or,
    // for the amount, below zero. The broker checks quantity, price and visible quantity first,
    // with reasons of their own (OrderLimits).
    static std::string orderRefusal(const messages::Order& order);

    // The field rules every request the server takes passes, whatever it asks for, before
    // anything else is looked at: lengthRefusal, then characterRefusal.
    static std::string textRefusal(const google::protobuf::Message& m);
    // The first number (double or float), nested and repeated ones included, that is not finite
    // or is beyond kLargestValue; named as orderRefusal names it. A request's numbers are checked
    // after the rules of its own kind, which answer a better reason for the fields they know.
    static std::string numberRefusal(const google::protobuf::Message& m);
    // An order the server keeps as it came and sends back to every new session (a basket's, a
    // pre-typed one): orderRefusal, then what a new order's quantity, price and visible part must
    // be (OrderLimits, the units by the order's class and symbol, a price above zero for a limit
    // order that carries one, never a negative one), and unusedFieldsRefusal. Trading rules (the tick grid, the user's
    // rights) are the broker's.
    static std::string keptOrderRefusal(const messages::Order& order);
    // A number a replace sets on a field the order does not use (a limit, a spread): refused when
    // it is not finite, negative (-0 included) or beyond OrderLimits::kMaxPrice, rather than
    // ignored; zero is no value. `label` names the field.
    static std::string unusedFieldRefusal(const std::string& label, double value);
    // The strategies whose orders carry a limit price (the best-price and basket strategies,
    // and the other leg of an OCO; a trailing order's limit may be a distance from the market),
    // and those that carry a spread of their own (a slack, the other leg of an OCO).
    static bool limitIsAPrice(messages::StrategyOrder strategy);
    static bool spreadIsUsed(messages::StrategyOrder strategy);
    // An order's limit or spread its strategy does not use, by unusedFieldRefusal: a basket's and
    // a pre-typed order, kept as they came, as a replace.
    static std::string unusedFieldsRefusal(const messages::Order& order);
};
