#pragma once

// The broker's report of a new LIMIT order of 100 on an account, the n-th of a burst: one of 50
// instruments, each report a second after the one before.

#include "routing.pb.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline messages::Order newOrderReport(std::string id, std::size_t n, const std::string& account, messages::Side side,
                                      double price) {
    messages::Order o;
    o.set_id(std::move(id));
    o.set_symbol("SYM" + std::to_string(n % 50));
    o.set_ordstatus(messages::NEW);
    o.set_exectype(messages::EXEC_NEW);
    o.set_side(side);
    o.set_ordtype(messages::LIMIT);
    o.set_orderqty(100);
    o.set_price(price);
    o.set_leaves(100);
    o.set_account(account);
    o.mutable_time()->set_seconds(1760000000 + static_cast<std::int64_t>(n));
    return o;
}
