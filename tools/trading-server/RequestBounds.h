#pragma once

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
    // Characters (UTF-8 code points) of one string field, by what it holds:
    // an id, account, symbol, folio or user name: one grid cell, and the longest the terminal makes;
    static constexpr std::size_t kIdLength = 64;
    // another short field (codes, dates, names, e-mail addresses, percentages as text);
    static constexpr std::size_t kFieldLength = 128;
    // free text (a report's text, a notification's line, a description): two lines of a dialog;
    static constexpr std::size_t kTextLength = 256;
    // a password's or a token's cipher text, never shown: room for a long password encrypted.
    static constexpr std::size_t kSecretLength = 1024;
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
    // The replay of a user's orders (Broker::replay) to a new session: at most a quarter of the
    // session's write queue, and never more than this.
    static constexpr std::size_t kReplayBytes = 16u << 20;

    static std::size_t boundOf(const google::protobuf::FieldDescriptor& field);
    // The first string field, nested messages and repeated fields included, beyond its bound.
    static std::string lengthRefusal(const google::protobuf::Message& m);
    // Every string field cut to its bound, so that what is echoed back is bounded too.
    static void cut(google::protobuf::Message& m);
    // An enumeration of the order with a number its type does not name (tif, currency, handlInst,
    // broker, exStrategy and the rest), or a number that is not finite, beyond kLargestValue or,
    // for the amount, below zero. The broker checks quantity, price and visible quantity first,
    // with reasons of their own (OrderLimits).
    static std::string orderRefusal(const messages::Order& order);
};
