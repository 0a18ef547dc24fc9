/*
 * Turns two fixed tables of texts into news messages, each stamped once and kept. The constructor
 * stores the opening table with times counted back from the given moment. After that, next() walks
 * the feed table in a circle and remembers what it hands out, and snapshot() appends those
 * remembered items to a copy of the opening ones.
 */
#include "NewsDesk.h"

#include "module/protocolbuff/generator/TimeGenerator.h"

#include <array>
#include <chrono>

namespace {
struct Item {
    const char* line;
    const char* text;
    messages::SecurityExchangeMarketData source;
};

constexpr std::array<Item, 4> kOpening{{
    {"Apertura", "La bolsa local abre con volumen moderado y el dólar estable.", messages::BCS},
    {"Hecho esencial", "SQM-B informa junta extraordinaria de accionistas.", messages::BCS},
    {"Dólar", "El tipo de cambio cotiza cerca de su cierre anterior.", messages::DATATEC_XBCL},
    {"Mercados externos", "Los índices de Nueva York abren mixtos.", messages::FH_IBKR},
}};

constexpr std::array<Item, 5> kFeed{{
    {"Dividendos", "COPEC anuncia el pago de un dividendo provisorio.", messages::BCS},
    {"Dólar", "El tipo de cambio sube tras datos de empleo en Estados Unidos.", messages::DATATEC_XBCL},
    {"Resultados", "Falabella presenta sus resultados trimestrales.", messages::BCS},
    {"Cobre", "El precio del cobre cae en la bolsa de metales de Londres.", messages::BCS},
    {"Tecnología", "AAPL presenta nuevos productos en su evento anual.", messages::FH_IBKR},
}};

messages::News newsOf(const Item& item, std::chrono::system_clock::time_point at) {
    messages::News n;
    n.set_lineoftext(item.line);
    n.set_texto(item.text);
    n.set_securityexchange(item.source);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    *n.mutable_t() = TimeGenerator::fromEpochMillis(millis);
    return n;
}
}  // namespace

// The offset is 5 * (4 - n) minutes for four items, so they are stamped 20, 15, 10 and 5 minutes
// before `opened`.
NewsDesk::NewsDesk(std::chrono::system_clock::time_point opened) {
    // Oldest first, a few minutes apart, before the server opened.
    for (std::size_t n = 0; n < kOpening.size(); ++n)
        *opening_.add_news() = newsOf(kOpening[n], opened - std::chrono::minutes(5 * (kOpening.size() - n)));
}

messages::SnapshotNews NewsDesk::snapshot() const {
    messages::SnapshotNews s = opening_;
    for (const auto& n : fed_)
        *s.add_news() = n;
    return s;
}

messages::News NewsDesk::next() {
    // The modulo starts the table again: with five texts, the sixth call has sent_ at 5 and takes
    // index 0.
    auto n = newsOf(kFeed[sent_++ % kFeed.size()], std::chrono::system_clock::now());
    fed_.push_back(n);
    // One item goes in per call, so dropping one is enough to hold the bound; the 51st pushes out
    // the oldest.
    if (fed_.size() > kKeptFeed)
        fed_.pop_front();
    return n;
}
