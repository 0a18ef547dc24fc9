// Arbitrary bytes as an order request, basket or pre-typed order a session sends the local
// trading server (the first byte picks the type), taken by its broker and desks: nothing may
// crash, and every report or refusal they answer is itself within the request bounds.
#include "BasketDesk.h"
#include "Broker.h"
#include "MarketCatalog.h"
#include "MarketSimulator.h"
#include "PreselectDesk.h"
#include "RequestBounds.h"
#include "ServerOptions.h"
#include "UserDirectory.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "routing.pb.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Server {
    MarketCatalog catalog;
    MarketSimulator market{catalog, 1};
    UserDirectory directory{ServerOptions::demoUsers()};
    Broker broker{market, directory, 1000};  // a bound of its own: each input costs the same
    BasketDesk baskets;
    PreselectDesk preselects;
};

void checkBounded(const google::protobuf::Message& answer) {
    if (!RequestBounds::lengthRefusal(answer).empty())
        std::abort();
}

void checkOutbox(const Broker::Outbox& out) {
    for (const auto& [user, report] : out.reports)
        checkBounded(report);
    for (const auto& [user, reject] : out.cancelRejects)
        checkBounded(reject);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    if (size == 0)
        return 0;
    const auto* payload = data + 1;
    const int length = static_cast<int>(size - 1);
    switch (data[0] % 6) {
    case 0: {
        messages::NewOrderRequest r;
        if (r.ParseFromArray(payload, length))
            checkOutbox(server.broker.newOrder("demo", r));
        break;
    }
    case 1: {
        messages::OrderReplaceRequest r;
        if (r.ParseFromArray(payload, length))
            checkOutbox(server.broker.replace("demo", r));
        break;
    }
    case 2: {
        messages::OrderCancelRequest r;
        if (r.ParseFromArray(payload, length))
            checkOutbox(server.broker.cancel("demo", r));
        break;
    }
    case 3: {
        messages::OrdersCancelRequestList r;
        if (r.ParseFromArray(payload, length))
            checkOutbox(server.broker.cancelAll("demo", r));
        break;
    }
    case 4: {
        messages::Basket r;
        // As the server takes it: its strings first, then the desk's own checks.
        if (r.ParseFromArray(payload, length) && RequestBounds::lengthRefusal(r).empty() &&
            !server.baskets.whyRefused("demo", r))
            for (const auto& [user, snapshot] : server.baskets.apply("demo", r))
                checkBounded(snapshot);
        break;
    }
    default: {
        messages::PreselectRequest r;
        if (r.ParseFromArray(payload, length) && RequestBounds::lengthRefusal(r).empty())
            if (const auto outcome = server.preselects.apply("demo", r))
                checkBounded(outcome->response);
        break;
    }
    }
    return 0;
}
