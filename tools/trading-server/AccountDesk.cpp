/*
 * Builds, account by account, the custody, securities financing, loan, position, balance and
 * net-worth messages for one user record, working them out afresh on every call from the maps,
 * catalog and quotes passed in. The ledgers and quotes are only read; the corrections map is the
 * one input that code here changes. A custody correction is meant to pass whyRefused and then be
 * stored by correct, which checks nothing itself; it shows up in the next snapshot, when custodyOf
 * lays the stored records over the generated rows. Position rows are filled from orders first and
 * fills second, then summed per currency, and the balances and net worth are derived from those
 * sums.
 */
#include "AccountDesk.h"

#include "RequestBounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// A position under construction, with the currency and last price beside it because the
// per-currency sums need both once the rows are complete.
struct Row {
    messages::Position position;
    std::string currency = "CLP";
    double lastPrice = 0;
};

// An amount with its percentage of a whole: 250 out of 1000 gives 25. A whole of zero gives 0
// percent, so an account with no assets does not send NaN or infinity.
messages::ValuesPatrimonio value(double amount, double whole, const char* description) {
    messages::ValuesPatrimonio v;
    v.set_values(amount);
    v.set_porcentage(whole != 0 ? amount / whole * 100.0 : 0.0);
    v.set_description(description);
    return v;
}

// Looks up the cash held under the account and currency. An entry that has come down to zero is
// still an entry and is returned as zero; only a missing one falls back to the opening amount.
double cashOf(const std::map<Broker::CashKey, double>& cash, const std::string& account, const std::string& currency) {
    const auto it = cash.find({account, currency});
    if (it != cash.end())
        return it->second;
    // Every currency other than USD gets the CLP opening amount, so a third currency would need a
    // case of its own here.
    return currency == "USD" ? Broker::kOpeningCashUsd : Broker::kOpeningCashClp;
}

// The demo custody of one account: the first local instruments, more of each the later the
// account comes in the record, valued at the last price; then the corrections.
messages::SnapshotPositionHistory custodyOf(const std::string& account, int rank, const MarketSimulator& market,
                                            const AccountDesk::Corrections& corrections) {
    messages::SnapshotPositionHistory snapshot;
    snapshot.set_id(account);
    const auto& instruments = market.catalog().instruments();
    int held = 0;
    // n must stay the catalog index even when instruments are skipped, since the quote is fetched
    // by that same index; held separately counts the rows kept and stops at three.
    for (std::size_t n = 0; n < instruments.size() && held < 3; ++n) {
        const auto& i = instruments[n];
        // Local shares only: the dollar quote is no holding.
        if (i.currency != "CLP" || i.securityType != messages::CS || i.symbol.find('/') != std::string::npos)
            continue;
        ++held;
        // The third holding of the second account is 1000 * 3 * 2 = 6000 shares. Both factors
        // start at 1, so no generated row has a quantity of zero.
        const double qty = 1000.0 * held * rank;
        const double last = i.priceOf(market.quote(n).last);
        auto& p = *snapshot.add_positionshistory();
        p.set_account(account);
        p.set_instrument(i.symbol);
        p.set_availablequantity(qty);
        p.set_ph(qty / 10);
        p.set_pm(qty / 20);
        p.set_averagepurchaseprice(i.price);
        p.set_purchaseamount(qty * i.price);
        p.set_marketprice(last);
        p.set_marketvalue(qty * last);
        p.set_pricevariation(i.price != 0 ? (last - i.price) / i.price * 100.0 : 0.0);
        p.set_simultaneous(held == 2);
        // Only the first row carries a guarantee, a quarter of its market value: 1000 shares at
        // 100 give 25000 here and 250 shares in the next field. The second row is the one flagged
        // simultaneous, with half its quantity bought forward.
        p.set_guarantee(held == 1 ? qty * last * 0.25 : 0.0);
        p.set_garantia(held == 1 ? qty / 4 : 0.0);
        p.set_compraplazo(held == 2 ? qty / 2 : 0.0);
    }
    // A correction takes the place of the row first held under its key, renamed or not.
    std::vector<std::string> original;
    // The names are copied before any correction is applied. If A has been renamed to B and the
    // original B is corrected too, a search of the live rows could find the renamed A under the
    // name B and overwrite the wrong one.
    for (const auto& p : snapshot.positionshistory())
        original.push_back(p.instrument());
    for (const auto& [key, record] : corrections) {
        if (key.first != account)
            continue;
        // A position in the name list is also the row's position in the snapshot, because
        // corrections replace rows in place or append after them and never remove one.
        const auto at = std::find(original.begin(), original.end(), key.second);
        if (at != original.end())
            *snapshot.mutable_positionshistory(static_cast<int>(at - original.begin())) = record;
        else
            *snapshot.add_positionshistory() = record;
    }
    return snapshot;
}

messages::SnapshotSimultaneas simultaneasOf(const std::string& account, const std::string& client, int rank) {
    messages::SnapshotSimultaneas snapshot;
    snapshot.set_id("SIM-" + account);
    snapshot.set_account(account);
    const char* nemos[] = {"SQM-B", "CHILE"};
    for (int k = 0; k < 2; ++k) {
        auto& s = *snapshot.add_simultaneas();
        // Numbers the entries from the rank, so the second account gets 20 and 21 and no two
        // accounts share a number.
        const auto n = std::to_string(rank * 10 + k);
        s.set_tipo_simul(k == 0 ? "PLAZO" : "CONTADO");
        s.set_detalle_simultanea("Simultánea " + n);
        s.set_ident_cliente("76.123." + n + "-K");
        s.set_num_cuenta(account);
        s.set_fecha_operacion("2026-12-0" + std::to_string(k + 1));
        s.set_fecha_vcto("2027-01-1" + std::to_string(k + 1));
        s.set_nombre_cliente(client);
        s.set_plazo(k == 0 ? "30" : "45");
        s.set_plazo_rem(k == 0 ? "12" : "27");
        s.set_nemotecnico(nemos[k]);
        // The quantity grows with the rank, 3000 and 3500 for the second account, while the prices
        // and amounts below are fixed texts that do not follow it.
        s.set_cantidad(std::to_string(1500 * rank + 500 * k));
        s.set_tasa(k == 0 ? "0.52" : "0.48");
        s.set_precio_ph(k == 0 ? "41250.5" : "182.35");
        s.set_precio_plazo(k == 0 ? "41465.0" : "183.6");
        s.set_precio_mercado(k == 0 ? "41300" : "182.9");
        s.set_monto_contado(k == 0 ? "61875750.5" : "1234567.5");
        s.set_costo_diario2(k == 0 ? "10725.4" : "2.5");
        s.set_monto_presente(k == 0 ? "61950000" : "1240000.4");
        s.set_monto_plazo(k == 0 ? "62197500" : "1245900");
        s.set_cod_inst("INS" + n);
        s.set_cantidad_orig(std::to_string(1500 * rank + 500 * k));
        s.set_corredor_venta("Corredora Uno");
        s.set_corredor_compra("Corredora Dos");
        s.set_folio_fact_ph("F" + n + "01");
        s.set_folio_fact_tp("F" + n + "02");
        s.set_id("SIM-" + account + "-" + std::to_string(k));
    }
    return snapshot;
}

messages::SnapshotPrestamos prestamosOf(const std::string& account, int rank) {
    messages::SnapshotPrestamos snapshot;
    snapshot.set_id("PRE-" + account);
    snapshot.set_account(account);
    const char* nemos[] = {"LTM", "COPEC"};
    for (int k = 0; k < 2; ++k) {
        auto& p = *snapshot.add_prestamos();
        p.set_nemotecnico(nemos[k]);
        p.set_cantidad_vigente(2500.0 * rank + 0.5 + k);
        p.set_precio_ayer(k == 0 ? 15.8125 : 6541.03125);
        // Reads back the two fields set just above, so they must be set first. For the first
        // account's first loan this is 2500.5 * 15.8125 = 39539.15625.
        p.set_monto(p.cantidad_vigente() * p.precio_ayer());
        p.set_fecha_ingreso("2026-11-2" + std::to_string(k + 1));
        p.set_plazo_pimo(k == 0 ? "30 días" : "60 días");
        p.set_fecha_vto("2027-0" + std::to_string(k + 1) + "-15");
    }
    return snapshot;
}

// Tells whether two rows are the same holding under possibly different names. The name is left out
// on purpose, and so are the market price, market value, variation and guarantee, which move with
// the quotes. The comparison is exact, so a correction that changes the name and a quantity
// together does not count as the same holding.
bool sameHolding(const messages::PositionHistory& a, const messages::PositionHistory& b) {
    return a.availablequantity() == b.availablequantity() && a.ph() == b.ph() && a.pm() == b.pm() &&
           a.averagepurchaseprice() == b.averagepurchaseprice() && a.purchaseamount() == b.purchaseamount() &&
           a.garantia() == b.garantia() && a.compraplazo() == b.compraplazo() && a.simultaneous() == b.simultaneous();
}

}  // namespace

// Decides which key a correction is stored under. A held row of the same name is replaced; failing
// that, a single row with identical figures is taken as renamed; otherwise the correction becomes
// a row of its own. The held snapshot should already include the earlier corrections, since rows
// are matched by their current names.
void AccountDesk::correct(Corrections& corrections, const messages::SnapshotPositionHistory& held,
                          const messages::PositionHistory& correction) {
    const auto& account = correction.account();
    // The key of the row the account now holds under this name.
    auto keyOf = [&](const std::string& instrument) {
        // Searches by the name inside the record, not by the key, because the key keeps the first
        // name. After A is renamed to B, a correction to B finds the record and goes back under A,
        // so custodyOf still replaces the original row.
        for (const auto& [key, record] : corrections)
            if (key.first == account && record.instrument() == instrument)
                return key;
        return std::pair{account, instrument};
    };
    const messages::PositionHistory* renamed = nullptr;
    int alike = 0;
    for (const auto& p : held.positionshistory()) {
        if (p.account() != account)
            continue;
        // A match by name settles it at once, even if an earlier row had the same figures.
        if (p.instrument() == correction.instrument()) {
            corrections[keyOf(p.instrument())] = correction;
            return;
        }
        if (sameHolding(p, correction)) {
            renamed = &p;
            ++alike;
        }
    }
    // With two or more identical rows there is no telling which one was renamed, so the correction
    // is added rather than replacing one by guesswork.
    if (alike == 1)
        corrections[keyOf(renamed->instrument())] = correction;
    else
        corrections[{account, correction.instrument()}] = correction;
}

namespace {
// Lowers byte by byte. The cast to unsigned char is required, because std::tolower is undefined
// for negative values, which accented bytes can be where char is signed.
std::string lowered(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Returns the reason for the first check that fails, or nothing when the correction can be stored.
std::optional<std::string> AccountDesk::whyRefused(const messages::SnapshotPositionHistory& held,
                                                   const messages::PositionHistory& correction,
                                                   const MarketCatalog& catalog) {
    const auto& name = correction.instrument();
    // Refuses a name that differs from a held one only in case: with CHILE held, chile is refused,
    // while CHILE itself passes as a correction of that row.
    for (const auto& p : held.positionshistory())
        if (p.account() == correction.account() && p.instrument() != name && lowered(p.instrument()) == lowered(name))
            return "La cuenta " + correction.account() + " ya tiene una posición en " + p.instrument() + ".";
    const bool quoted = std::any_of(catalog.instruments().begin(), catalog.instruments().end(),
                                    [&](const auto& i) { return i.symbol == name; });
    if (!quoted)
        return "Instrumento desconocido: " + name;
    // Not a number nor beyond what a report carries, as any request's numbers; then not negative.
    if (auto why = RequestBounds::numberRefusal(correction); !why.empty())
        return why;
    // This has to follow the number check, since NaN compares false with zero and would pass here.
    // The price variation is left out of the list because a fall in price makes it negative.
    for (double v : {correction.availablequantity(), correction.ph(), correction.pm(),
                     correction.averagepurchaseprice(), correction.purchaseamount(), correction.marketprice(),
                     correction.marketvalue(), correction.guarantee(), correction.garantia(), correction.compraplazo()})
        if (v < 0)
            return std::string("Una corrección de custodia no lleva cifras negativas.");
    return std::nullopt;
}

// Each list gets one entry per account in record order, except the net worth, which gets two, CLP
// and then USD.
AccountDesk::Data AccountDesk::of(const messages::User& record,
                                  const std::map<Broker::PositionKey, Broker::Position>& positions,
                                  const std::map<Broker::CashKey, double>& cash,
                                  const std::map<Broker::OrderedKey, Broker::Ordered>& ordered,
                                  const MarketSimulator& market, const Corrections& corrections) {
    const auto& catalog = market.catalog();
    Data out;
    int rank = 0;
    for (const auto& account : record.account()) {
        // Skipped before the rank is raised, so this entry does not shift the demo figures of the
        // accounts after it.
        if (account == "Todas")
            continue;
        ++rank;
        out.custody.push_back(custodyOf(account, rank, market, corrections));
        out.simultaneas.push_back(simultaneasOf(account, record.fname() + " " + record.lname(), rank));
        out.prestamos.push_back(prestamosOf(account, rank));
        // By instrument topic: what was ordered and what filled.
        std::map<std::string, Row> rows;
        // Returns the row for a catalog index, creating it and filling its fixed fields on first
        // use, so orders and fills in one instrument share a row. The reference stays valid while
        // other rows are added, as std::map does not move its nodes. An index outside the catalog
        // throws.
        auto rowOf = [&](std::size_t index) -> Row& {
            const auto& instrument = catalog.instruments().at(index);
            auto [it, added] = rows.try_emplace(catalog.topic(index));
            if (added) {
                auto& p = it->second.position;
                p.set_id(account + "-" + instrument.symbol);
                p.set_account(account);
                p.set_symbol(instrument.symbol);
                p.set_settltype(messages::SettlType_Name(instrument.settlType));
                // Only a starting value: a row with orders has it replaced by the destination of
                // those orders, while a row known only from fills keeps it.
                p.set_securityexchange(instrument.source == messages::BCS ? messages::XSGO : messages::IB_SMART);
                it->second.currency = instrument.currency;
                it->second.lastPrice = instrument.priceOf(market.quote(index).last);
            }
            return it->second;
        };
        // The keys sort by account and then by index, so starting at index 0 and stopping at the
        // next account visits just this account's entries.
        for (auto it = ordered.lower_bound({account, 0}); it != ordered.end() && it->first.first == account; ++it) {
            const auto& sums = it->second;
            auto& p = rowOf(it->first.second).position;
            p.set_securityexchange(sums.destination);
            p.set_sentbuy(sums.sentBuy);
            p.set_workingbuy(sums.workingBuy);
            p.set_sentsell(sums.sentSell);
            p.set_workingsell(sums.workingSell);
        }
        for (const auto& [key, filled] : positions) {
            if (key.first != account)
                continue;
            const auto index = catalog.indexOf(key.second);
            // A fill whose instrument is not in the catalog gets no row, and so does not count in
            // the balances either.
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
            // Buying 100 for 1000 and selling 40 for 480 leaves 60 shares and 520, a net price of
            // about 8.67. The tolerance treats a rounding residue as a flat position, which would
            // otherwise give an enormous price.
            p.set_pxnet(std::abs(qty) > 1e-9 ? amount / qty : 0.0);
        }

        messages::SnapshotPositions snapshot;
        snapshot.set_id(account);
        // Market value, calzadas and working orders per currency.
        std::map<std::string, double> held, bought, sold, workingBuy, workingSell;
        for (const auto& [topic, row] : rows) {
            *snapshot.add_positions() = row.position;
            const auto& p = row.position;
            // An account that sold more than it bought has a negative net quantity, which lowers
            // the sum. The demo custody rows are not counted here.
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
        // Reading a currency with no rows creates an entry of zero, so an account without
        // positions needs no special case. The balance covers CLP alone; dollars appear only in
        // the net worth below.
        balance.set_cartera(held["CLP"]);
        balance.set_cupo(kCupoClp);
        // Working buys are set aside at the last price, so 1000 in cash with 300 of them leaves
        // 700. Working sells set nothing aside.
        balance.set_saldodisponible(clp - workingBuy["CLP"]);
        balance.set_garantiasconstituidas(0.1 * kCupoClp);
        balance.set_garantiasexigidas(0.05 * held["CLP"]);
        balance.set_garantiasreservadas(0);
        balance.set_limitefinanciero(kCupoClp);
        // Reads back the two guarantee fields, so it must come after both are set.
        balance.set_garantiasdisponible(balance.garantiasconstituidas() - balance.garantiasexigidas());
        balance.set_ordenesactivascompras(workingBuy["CLP"]);
        balance.set_ordenesactivasventas(workingSell["CLP"]);
        balance.set_ordenescalzadascompras(bought["CLP"]);
        balance.set_ordenescalzadasventas(sold["CLP"]);
        balance.set_ordenescestacompras(0);
        balance.set_ordenescestaventas(0);
        // Market value less the net money put in. In the example above, with the last price at 12,
        // the 60 shares are worth 720 against 520, a gain of 200 that includes the part already
        // sold.
        balance.set_rendimiento(held["CLP"] - (bought["CLP"] - sold["CLP"]));
        balance.set_total(clp + held["CLP"]);
        out.balances.push_back(std::move(balance));

        for (const auto currency : {messages::CLP, messages::USD}) {
            const bool local = currency == messages::CLP;
            // The enum's name doubles as the key into the cash and the sums, so it must match the
            // currency text the instruments carry.
            const std::string name = messages::Currency_Name(currency);
            const double caja = cashOf(cash, account, name);
            const double acciones = held[name];
            // The whole that every percentage below is taken from. Cash of 750 and shares of 250
            // show as 75 and 25 percent; categories with no data are still sent, as zero with
            // their description.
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
