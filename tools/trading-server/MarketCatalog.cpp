#include "MarketCatalog.h"

#include "generator/TimeGenerator.h"
#include "generator/TopicGenerator.h"

#include <cmath>

using namespace messages;

MarketCatalog::MarketCatalog() {
    instruments_ = {
        {"USD/CLP", DATATEC_XBCL, T2, CS, "CLP", "Dolar observado", 945.30, 0.01},
        {"SQM-B", BCS, T2, CS, "CLP", "Soquimich serie B", 41250.0, 5.0},
        {"FALABELLA", BCS, T2, CS, "CLP", "Falabella", 2890.0, 1.0},
        {"COPEC", BCS, T2, CS, "CLP", "Empresas Copec", 6540.0, 1.0},
        {"CHILE", BCS, T2, CS, "CLP", "Banco de Chile", 112.5, 0.01},
        {"LTM", BCS, T2, CS, "CLP", "Latam Airlines", 13.9, 0.001},
        {"AAPL", NASDAQ, T2, CS, "USD", "Apple Inc.", 195.25, 0.01},
    };
}

std::string MarketCatalog::topicOf(const Instrument& i) {
    return TopicGenerator::topic(i.symbol, i.source, i.settlType, i.securityType);
}

std::vector<SecurityList> MarketCatalog::securityLists() const {
    std::vector<SecurityList> lists;
    for (const auto& i : instruments_) {
        SecurityList* list = nullptr;
        for (auto& l : lists)
            if (l.securityexchange() == i.source)
                list = &l;
        if (!list) {
            lists.emplace_back();
            list = &lists.back();
            list->set_id("SL-" + std::to_string(static_cast<int>(i.source)));
            list->set_securityexchange(i.source);
        }
        auto* s = list->add_listsecurities();
        s->set_symbol(i.symbol);
        s->set_securitytype(SecurityType_Name(i.securityType));
        s->set_securityexchange(i.source);
        s->set_currency(i.currency);
        s->set_text(i.name);
        s->set_securityid(i.symbol);
    }
    return lists;
}

const MarketCatalog::Instrument* MarketCatalog::find(const Subscribe& subscribe) const {
    const auto topic = TopicGenerator::getTopicMKD(subscribe);
    for (const auto& i : instruments_)
        if (topicOf(i) == topic)
            return &i;
    return nullptr;
}

double MarketCatalog::priceAt(const Instrument& i, int step) {
    // A bounded walk of whole ticks around the reference price.
    const int ticks = static_cast<int>(std::lround(8 * std::sin(step * 0.7)));
    return std::round((i.price + ticks * i.tick) / i.tick) * i.tick;
}

Snapshot MarketCatalog::snapshot(const Instrument& i) const {
    Snapshot s;
    const double mid = priceAt(i, 0);
    for (int level = 0; level < 5; ++level) {
        auto* ask = s.add_asks();
        ask->set_price(mid + (level + 1) * i.tick);
        ask->set_size(1000.0 * (level + 1));
        ask->set_typebook(ASK);
        ask->set_symbol(i.symbol);
        ask->set_securityexchange(i.source);
        auto* bid = s.add_bids();
        bid->set_price(mid - level * i.tick);
        bid->set_size(900.0 * (level + 1));
        bid->set_typebook(BID);
        bid->set_symbol(i.symbol);
        bid->set_securityexchange(i.source);
    }
    *s.add_trades() = trade(i, 0);
    *s.mutable_statistic() = statistic(i, 0);
    s.set_id(topicOf(i));
    s.set_securityexchange(i.source);
    s.set_symbol(i.symbol);
    s.set_settltype(i.settlType);
    s.set_securitytype(i.securityType);
    return s;
}

IncrementalBook MarketCatalog::incrementalBook(const Instrument& i, int step) const {
    IncrementalBook b;
    b.set_id(topicOf(i));
    b.set_symbol(i.symbol);
    b.set_settltype(i.settlType);
    b.set_securityexchange(i.source);
    b.set_securitytype(i.securityType);
    const double mid = priceAt(i, step);
    for (int level = 0; level < 5; ++level) {
        auto* ask = b.add_asks();
        ask->set_price(mid + (level + 1) * i.tick);
        ask->set_size(1000.0 * (level + 1) + 100.0 * (step % 7));
        ask->set_typebook(ASK);
        ask->set_symbol(i.symbol);
        ask->set_securityexchange(i.source);
        auto* bid = b.add_bids();
        bid->set_price(mid - level * i.tick);
        bid->set_size(900.0 * (level + 1) + 100.0 * (step % 5));
        bid->set_typebook(BID);
        bid->set_symbol(i.symbol);
        bid->set_securityexchange(i.source);
    }
    return b;
}

Trade MarketCatalog::trade(const Instrument& i, int step) const {
    Trade t;
    *t.mutable_t() = TimeGenerator::getTimeProto();
    const double price = priceAt(i, step);
    const double qty = 100.0 * (1 + step % 9);
    t.set_price(price);
    t.set_qty(qty);
    t.set_amount(price * qty);
    t.set_buyer("035");
    t.set_seller("041");
    t.set_id("T" + std::to_string(step));
    // Books drop a trade whose idGenerico they have seen (an empty one included): one per print.
    t.set_idgenerico(topicOf(i) + "-" + std::to_string(step));
    t.set_symbol(i.symbol);
    t.set_settltype(i.settlType);
    t.set_securityexchange(i.source);
    t.set_securitytype(i.securityType);
    return t;
}

Statistic MarketCatalog::statistic(const Instrument& i, int step) const {
    Statistic s;
    const double last = priceAt(i, step);
    s.set_id(topicOf(i));
    s.set_symbol(i.symbol);
    s.set_securityexchange(i.source);
    s.set_settltype(i.settlType);
    s.set_securitytype(i.securityType);
    s.set_last(last);
    s.set_previusclose(i.price);
    s.set_delta(i.price != 0 ? (last - i.price) / i.price * 100.0 : 0.0);
    s.set_bidpx(last);
    s.set_askpx(last + i.tick);
    s.set_bidqty(900.0);
    s.set_askqty(1000.0);
    s.set_open(i.price);
    s.set_high(i.price + 8 * i.tick);
    s.set_low(i.price - 8 * i.tick);
    s.set_close(last);
    s.set_volume(100000.0 + 100.0 * step);
    s.set_amount(s.volume() * last);
    s.set_vwap(i.price);
    return s;
}
