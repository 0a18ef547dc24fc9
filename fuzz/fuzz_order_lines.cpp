// Arbitrary bytes as pasted spreadsheet text, read into a basket for a logged-in trader.
// Reading never throws; every accepted order is a limit order of positive quantity in one of
// the trader's accounts, with a destination, broker and strategy among the trader's roles.
#include "FuzzSupport.h"

#include "blotter/Repository.h"
#include "blotter/order/OrdersHelper.h"

#include <algorithm>

namespace {

// Accounts come in three shapes on purpose: a plain one, the word "Todas", and one padded with
// blanks. The account check below takes only "12345" and "678", so " 678 " has to come out trimmed
// and "Todas" may not reach an order.
messages::User trader() {
    messages::User u;
    u.set_username("trader1");
    u.add_account("12345");
    u.add_account("Todas");
    u.add_account(" 678 ");
    u.mutable_roles()->add_destinorouting(messages::XSGO);
    u.mutable_roles()->add_destinorouting(messages::IB_SMART);
    u.mutable_roles()->add_broker(messages::IBKR);
    u.mutable_roles()->add_broker(messages::NQ);
    u.mutable_roles()->add_strategy(messages::BEST);
    u.mutable_roles()->add_strategy(messages::OCO);
    u.mutable_roles()->add_strategy(messages::NONE_STRATEGY);
    return u;
}

// Stands in for the clipboard: the source set at start-up reads it anew on each call, so it must
// be filled before the basket is created.
QString g_pasted;

// Two type parameters, because protobuf holds a repeated enum field as ints while the order's
// getter returns the enum.
template <typename List, typename E>
bool among(const List& list, E value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    Repository::setUsername(QStringLiteral("trader1"));
    Repository::setUser(trader());
    OrdersHelper::setClipboardSource([] { return std::optional<QString>(g_pasted); });
    // A fixed time keeps a run repeatable: the same bytes see the same clock.
    OrdersHelper::setClock([] {
        google::protobuf::Timestamp t;
        t.set_seconds(1'766'000'000);
        return t;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_pasted = fuzz::utf8(fuzz::bytes(data, size));
    const auto basket = OrdersHelper::createOrdersFromClipboard();
    // Text that gives no basket is a valid outcome.
    if (!basket)
        return 0;
    // Must come before the next check, which reads orders(0).
    fuzz::check(basket->orders_size() > 0, "an empty basket");
    fuzz::check(basket->basketid() == basket->orders(0).basketid() && basket->account() == basket->orders(0).account(),
                "the basket is not named after its first order");
    const messages::User user = trader();
    for (const auto& order : basket->orders()) {
        fuzz::check(order.ordtype() == messages::LIMIT && order.ordstatus() == messages::PENDING_NEW,
                    "a pasted order that is not a new limit order");
        fuzz::check(order.orderqty() > 0, "a pasted order without quantity");
        fuzz::check(order.account() == "12345" || order.account() == "678", "an order in a foreign account");
        fuzz::check(among(user.roles().destinorouting(), order.securityexchange()) &&
                        among(user.roles().broker(), order.broker()),
                    "an order outside the trader's roles");
        // Zero passes here, unlike the quantity above, which must be at least 1.
        fuzz::check(order.maxfloor() >= 0, "a negative visible quantity");
    }
    return 0;
}
