#include "AccountDesk.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <utility>

namespace {

bool isLive(messages::OrderStatus status) {
    return status != messages::FILLED && status != messages::CANCELED && status != messages::REJECTED &&
           status != messages::DONE_FOR_DAY && status != messages::STOPPED && status != messages::EXPIRED;
}

struct Row {
    messages::Position position;
    std::string currency = "CLP";
    double lastPrice = 0;
    bool destinationKnown = false;
};

messages::ValuesPatrimonio value(double amount, double whole, const char* description) {
    messages::ValuesPatrimonio v;
    v.set_values(amount);
    v.set_porcentage(whole != 0 ? amount / whole * 100.0 : 0.0);
    v.set_description(description);
    return v;
}

double cashOf(const std::map<Broker::CashKey, double>& cash, const std::string& account, const std::string& currency) {
    const auto it = cash.find({account, currency});
    if (it != cash.end())
        return it->second;
    return currency == "USD" ? Broker::kOpeningCashUsd : Broker::kOpeningCashClp;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The first quoted instrument of the order's symbol, settlement and type.
std::optional<std::size_t> instrumentOf(const MarketCatalog& catalog, const messages::Order& order) {
    const auto& instruments = catalog.instruments();
    for (std::size_t n = 0; n < instruments.size(); ++n) {
        const auto& i = instruments[n];
        if (upper(i.symbol) == upper(order.symbol()) && i.settlType == order.settltype() &&
            i.securityType == order.securitytype())
            return n;
    }
    return std::nullopt;
}

}  // namespace

AccountDesk::Data AccountDesk::of(const messages::User& record,
                                  const std::map<Broker::PositionKey, Broker::Position>& positions,
                                  const std::map<Broker::CashKey, double>& cash,
                                  const std::map<std::string, messages::Order>& orders, const MarketSimulator& market) {
    const auto& catalog = market.catalog();
    Data out;
    for (const auto& account : record.account()) {
        if (account == "Todas")
            continue;
        // By instrument topic: what was ordered and what filled.
        std::map<std::string, Row> rows;
        auto rowOf = [&](std::size_t index) -> Row& {
            const auto& instrument = catalog.instruments().at(index);
            auto [it, added] = rows.try_emplace(catalog.topic(index));
            if (added) {
                auto& p = it->second.position;
                p.set_id(account + "-" + instrument.symbol);
                p.set_account(account);
                p.set_symbol(instrument.symbol);
                p.set_settltype(messages::SettlType_Name(instrument.settlType));
                p.set_securityexchange(instrument.source == messages::BCS ? messages::XSGO : messages::IB_SMART);
                it->second.currency = instrument.currency;
                it->second.lastPrice = instrument.priceOf(market.quote(index).last);
            }
            return it->second;
        };
        for (const auto& [id, order] : orders) {
            if (order.account() != account)
                continue;
            const auto index = instrumentOf(catalog, order);
            if (!index)
                continue;
            auto& row = rowOf(*index);
            auto& p = row.position;
            if (!row.destinationKnown) {
                p.set_securityexchange(order.securityexchange());
                row.destinationKnown = true;
            }
            const double working = isLive(order.ordstatus()) ? order.orderqty() - order.cumqty() : 0.0;
            if (order.side() == messages::BUY) {
                p.set_sentbuy(p.sentbuy() + order.orderqty());
                p.set_workingbuy(p.workingbuy() + working);
            } else {
                p.set_sentsell(p.sentsell() + order.orderqty());
                p.set_workingsell(p.workingsell() + working);
            }
        }
        for (const auto& [key, filled] : positions) {
            if (key.first != account)
                continue;
            const auto index = catalog.indexOf(key.second);
            if (!index)
                continue;
            auto& p = rowOf(*index).position;
            p.set_tradebuy(filled.boughtQty);
            p.set_cashboughtbuy(filled.boughtAmount);
            p.set_pxbuy(filled.boughtQty > 0 ? filled.boughtAmount / filled.boughtQty : 0.0);
            p.set_tradesell(filled.soldQty);
            p.set_cashsell(filled.soldAmount);
            p.set_pxsell(filled.soldQty > 0 ? filled.soldAmount / filled.soldQty : 0.0);
            const double qty = filled.boughtQty - filled.soldQty;
            const double amount = filled.boughtAmount - filled.soldAmount;
            p.set_qtynet(qty);
            p.set_amountnet(amount);
            p.set_pxnet(std::abs(qty) > 1e-9 ? amount / qty : 0.0);
        }

        messages::SnapshotPositions snapshot;
        snapshot.set_id(account);
        // Market value, calzadas and working orders per currency.
        std::map<std::string, double> held, bought, sold, workingBuy, workingSell;
        for (const auto& [topic, row] : rows) {
            *snapshot.add_positions() = row.position;
            const auto& p = row.position;
            held[row.currency] += p.qtynet() * row.lastPrice;
            bought[row.currency] += p.cashboughtbuy();
            sold[row.currency] += p.cashsell();
            workingBuy[row.currency] += p.workingbuy() * row.lastPrice;
            workingSell[row.currency] += p.workingsell() * row.lastPrice;
        }
        out.positions.push_back(std::move(snapshot));

        const double clp = cashOf(cash, account, "CLP");
        messages::Balance balance;
        balance.set_cuenta(account);
        balance.set_cartera(held["CLP"]);
        balance.set_cupo(kCupoClp);
        balance.set_saldodisponible(clp - workingBuy["CLP"]);
        balance.set_garantiasconstituidas(0.1 * kCupoClp);
        balance.set_garantiasexigidas(0.05 * held["CLP"]);
        balance.set_garantiasreservadas(0);
        balance.set_limitefinanciero(kCupoClp);
        balance.set_garantiasdisponible(balance.garantiasconstituidas() - balance.garantiasexigidas());
        balance.set_ordenesactivascompras(workingBuy["CLP"]);
        balance.set_ordenesactivasventas(workingSell["CLP"]);
        balance.set_ordenescalzadascompras(bought["CLP"]);
        balance.set_ordenescalzadasventas(sold["CLP"]);
        balance.set_ordenescestacompras(0);
        balance.set_ordenescestaventas(0);
        balance.set_rendimiento(held["CLP"] - (bought["CLP"] - sold["CLP"]));
        balance.set_total(clp + held["CLP"]);
        out.balances.push_back(std::move(balance));

        for (const auto currency : {messages::CLP, messages::USD}) {
            const bool local = currency == messages::CLP;
            const std::string name = messages::Currency_Name(currency);
            const double caja = cashOf(cash, account, name);
            const double acciones = held[name];
            const double activos = caja + acciones;
            messages::Patrimonio p;
            p.set_cuenta(account);
            p.set_currency(currency);
            *p.mutable_activos() = value(activos, activos, "Activos");
            *p.mutable_liquidez() = value(caja, activos, "Liquidez");
            *p.mutable_caja() = value(caja, activos, "Caja");
            *p.mutable_cuenta_transitorias_por_cobrar_pagar() =
                value(0, activos, "Cuentas transitorias por cobrar/pagar");
            *p.mutable_garantia_efectivo() = value(0, activos, "Garantía efectivo");
            *p.mutable_renta_fija() = value(0, activos, "Renta fija");
            *p.mutable_renta_variable() = value(acciones, activos, "Renta variable");
            *p.mutable_acciones_nacionales() = value(local ? acciones : 0, activos, "Acciones nacionales");
            *p.mutable_simultaneas() = value(0, activos, "Simultáneas");
            *p.mutable_prestamos() = value(0, activos, "Préstamos");
            *p.mutable_accionesextranjeras() = value(local ? 0 : acciones, activos, "Acciones extranjeras");
            *p.mutable_fondos_mutos() = value(0, activos, "Fondos mutuos");
            *p.mutable_fondo_inversion_renta_variable() = value(0, activos, "Fondos de inversión renta variable");
            *p.mutable_activos_inmobiliarios() = value(0, activos, "Activos inmobiliarios");
            *p.mutable_efts_renta_variable() = value(0, activos, "ETFs renta variable");
            *p.mutable_inversiones_alternativas() = value(0, activos, "Inversiones alternativas");
            *p.mutable_derivados() = value(0, activos, "Derivados");
            out.patrimonios.push_back(std::move(p));
        }
    }
    return out;
}
