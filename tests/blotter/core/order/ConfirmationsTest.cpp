// The questions asked before requests leave, drawn from the requests alone.
#include "blotter/order/Confirmations.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <functional>

namespace {

// A complete limit order that the tests then vary. The id is the symbol, so two orders in one
// symbol share it. The TIF is left unset, and an order without one is shown as DAY further down.
messages::Order order(double quantity, const char* symbol, double price, messages::Side side = messages::BUY) {
    messages::Order o;
    o.set_id(symbol);
    o.set_side(side);
    o.set_ordtype(messages::LIMIT);
    o.set_orderqty(quantity);
    o.set_symbol(symbol);
    o.set_price(price);
    o.set_securityexchange(messages::XSGO);
    o.set_currency(messages::CLP);
    o.set_account("CTA1");
    o.set_settltype(messages::T2);
    return o;
}

// Every number as the house writes it: the quantity with every decimal it has, the price with
// its destination's decimals, the amount in its currency.
TEST(Confirmations, NewOrderShowsEveryFigureThatGoesOut) {
    struct Case {
        double quantity;
        double price;
        messages::Side side;
        const char* first;
        const char* colour;
    };
    // The rows fix how decimals are chosen: 6540.1 shows four and 112.4 two, and a price of zero
    // shows four. The CLP total drops its decimals when whole, 1000 x 6540.1 = 6.540.100, and
    // keeps them otherwise, 0,4 x 112,40 = 44,96. The large order guards against a quantity or
    // total turning into exponent form.
    const Case cases[] = {
        {1000, 6540.1, messages::BUY, "1.000 ABC a $6.540,1000 , Total: $6.540.100", "green"},
        {0.4, 112.4, messages::SELL, "0,4 ABC a $112,40 , Total: $44,96", "red"},  // a fraction stays
        {100000000, 10, messages::BUY, "100.000.000 ABC a $10,00 , Total: $1.000.000.000", "green"},
        {5, 0, messages::SELL, "5 ABC a $0,0000 , Total: $0", "red"},
    };
    for (const auto& c : cases) {
        const Confirmation conf = Confirmations::newOrder(order(c.quantity, "ABC", c.price, c.side));
        const QStringList lines = conf.text.split(QLatin1Char('\n'));
        // ASSERT and not EXPECT: the lines are indexed below, and a shorter text would be read out
        // of bounds.
        ASSERT_EQ(lines.size(), 3) << conf.text.toStdString();
        EXPECT_EQ(lines[0].toStdString(), c.first);
        EXPECT_EQ(lines[1].toStdString(), "Destino: XSGO - Moneda: CLP - Cuenta: CTA1");
        EXPECT_EQ(lines[2].toStdString(), "Liquidación: T2");
        EXPECT_EQ(conf.colour.toStdString(), c.colour);
        EXPECT_EQ(conf.header.toStdString(), std::string("¿Desea enviar la nueva orden de ") +
                                                 (c.side == messages::BUY ? "Compra" : "Venta") + " ?");
    }
}

// What else goes out is said: the settlement always, each term that is set, and each term the
// user's routing for the destination would not have given.
TEST(Confirmations, NewOrderNamesItsTermsAndItsMarket) {
    // In dollars the total keeps two decimals even when whole: 10 x 195.3 is written 1.953,00. No
    // routing is passed, so there is nothing to compare the TIF, broker or hand-in with, and none
    // of them is named.
    messages::Order o = order(10, "AAPL", 195.3);
    o.set_securityexchange(messages::IB_SMART);
    o.set_currency(messages::USD);
    o.set_account("CTA202");
    EXPECT_EQ(Confirmations::newOrder(o).text.toStdString(),
              "10 AAPL a US$195,30 , Total: US$1.953,00\nDestino: IB_SMART - Moneda: USD - Cuenta: CTA202\n"
              "Liquidación: T2");

    // The user's routing: XSGO orders are LIMIT, DAY, NQ, by operator OP1; XBCL's names no type,
    // broker or hand-in; none for IB_SMART.
    const Confirmations::RoutingOf routing =
        [](messages::SecurityExchangeRouting destination) -> std::optional<RoutingDefaults> {
        // The entry goes through split and read, as a user's entry would. NONE, NO_EXEC and
        // NONE_HANDLINST stand where a value is not named, so those terms have no routed value to
        // differ from.
        if (destination == messages::XBCL)
            return DefaultRouting::read(
                DefaultRouting::split(QStringLiteral("XBCL-CTA1-CLP-OP1-DAY-NONE-T2-NO_EXEC-NONE_HANDLINST")));
        // An absent routing differs from one with unset values, but in both cases the question
        // names no deviation.
        if (destination != messages::XSGO)
            return std::nullopt;
        return DefaultRouting::read(
            DefaultRouting::split(QStringLiteral("XSGO-CTA1-CLP-OP1-DAY-LIMIT-T2-NQ-PRIVATE_ORDER")));
    };
    // Each row changes a fresh order that agrees with the XSGO routing, so what follows the
    // settlement comes from that row's change alone.
    struct Case {
        const char* name;
        std::function<void(messages::Order&)> change;
        const char* terms;  // the question's third line
    };
    // Two rules meet here. Strategy, execution strategy, basket and a type other than limit are
    // named because they are set; TIF, broker, hand-in and operator only where they differ from
    // the routing. An empty operator differs from OP1 but stays unnamed.
    const Case cases[] = {
        {"the settlement as it goes", [](messages::Order& x) { x.set_settltype(messages::CASH); }, "Liquidación: CASH"},
        {"no settlement chosen", [](messages::Order& x) { x.set_settltype(messages::REGULAR); },
         "Liquidación: REGULAR"},
        {"a type other than limit", [](messages::Order& x) { x.set_ordtype(messages::MARKET); },
         "Liquidación: T2 - Tipo: MARKET"},
        {"a strategy and its values",
         [](messages::Order& x) {
             // The spread and the visible quantity are written as plain numbers, the limit as a
             // price with its currency sign and the destination's decimals.
             x.set_strategyorder(messages::HOLGURA);
             x.set_spread(0.5);
             x.set_limit(6600);
             x.set_maxfloor(4);
         },
         "Liquidación: T2 - Estrategia: HOLGURA - Spread: 0,5 - Límite: $6.600,0000 - Visible: 4"},
        {"an execution strategy", [](messages::Order& x) { x.set_exstrategy(messages::AGGRESSIVE); },
         "Liquidación: T2 - Estrategia de ejecución: AGGRESSIVE"},
        {"a basket", [](messages::Order& x) { x.set_basketid("HX-1"); }, "Liquidación: T2 - Basket: HX-1"},
        {"everything as routed", [](messages::Order&) {}, "Liquidación: T2"},
        {"a TIF other than routed", [](messages::Order& x) { x.set_tif(messages::IMMEDIATE_OR_CANCEL); },
         "Liquidación: T2 - TIF: IMMEDIATE_OR_CANCEL"},
        {"a broker and a hand-in other than routed",
         [](messages::Order& x) {
             x.set_broker(messages::IBKR);
             x.set_handlinst(messages::MANUAL);
         },
         "Liquidación: T2 - Broker: IBKR - HandInst: MANUAL"},
        {"another operator", [](messages::Order& x) { x.set_codeoperator("OP2"); },
         "Liquidación: T2 - Cod. Operador: OP2"},
        {"no operator: none goes out", [](messages::Order& x) { x.set_codeoperator(""); }, "Liquidación: T2"},
        {"a routing that names no hand-in", [](messages::Order& x) { x.set_securityexchange(messages::XBCL); },
         "Liquidación: T2"},
        {"a destination the user has no routing for",
         [](messages::Order& x) {
             // The TIF is not the usual DAY, yet it goes unnamed: without a routing for IB_SMART
             // there is no expected value to hold it against.
             x.set_securityexchange(messages::IB_SMART);
             x.set_tif(messages::IMMEDIATE_OR_CANCEL);
         },
         "Liquidación: T2"},
    };
    for (const auto& c : cases) {
        messages::Order x = order(100, "COPEC", 6540.1);
        // These four values and the LIMIT type from order() repeat the XSGO routing above. If
        // either side changes alone, rows that expect only the settlement start to name extra
        // terms.
        x.set_tif(messages::DAY);
        x.set_broker(messages::NQ);
        x.set_handlinst(messages::PRIVATE_ORDER);
        x.set_codeoperator("OP1");
        c.change(x);
        // The section runs from the third line to the end of the text, so an unexpected fourth
        // line fails the row too.
        EXPECT_EQ(Confirmations::newOrder(x, routing).text.section(QLatin1Char('\n'), 2).toStdString(), c.terms)
            << c.name;
    }
}

TEST(Confirmations, SeveralOrdersListEveryOneOfThem) {
    // Thirty orders, with quantities from 1000 to 1029, even positions buying and odd ones
    // selling, so a line's number, side and quantity together show that the input order is kept.
    std::vector<messages::Order> orders;
    for (int k = 0; k < 30; ++k)
        orders.push_back(order(1000 + k, "SQM-B", 41250.5, k % 2 ? messages::SELL : messages::BUY));
    // One order in another account: the accounts line must list each account once, while the
    // order's own line shows CTA2.
    orders[1].set_account("CTA2");
    const Confirmation pasted = Confirmations::pastedOrders(orders);
    EXPECT_EQ(pasted.title.toStdString(), "Confirmación");
    EXPECT_EQ(pasted.header.toStdString(), "Desea confirmar ingresar la Orden de compra ?");
    const QStringList lines = pasted.text.split(QLatin1Char('\n'));
    // Three leading lines and then one per order: a long list is neither cut nor summed up. Order
    // k is therefore found at lines[k + 3].
    ASSERT_EQ(lines.size(), 3 + 30);
    EXPECT_EQ(lines[0].toStdString(), "¿Estás seguro de que quieres enviar 30 órdenes con estrategia?");
    EXPECT_EQ(lines[1].toStdString(), "Cuentas: CTA1, CTA2");
    EXPECT_EQ(lines[3].toStdString(),
              "1. Compra 1.000 SQM-B a $41.250,5 - Cuenta: CTA1 - Destino: XSGO - Liquidación: T2");
    EXPECT_EQ(lines[4].toStdString(),
              "2. Venta 1.001 SQM-B a $41.250,5 - Cuenta: CTA2 - Destino: XSGO - Liquidación: T2");
    EXPECT_EQ(lines.back().toStdString(),
              "30. Venta 1.029 SQM-B a $41.250,5 - Cuenta: CTA1 - Destino: XSGO - Liquidación: T2");

    // The total is summed before it is rounded: 0.004 x 6540.1 = 26.1604 and 100 x 112.49 = 11249
    // give 11275.1604, shown as 11.275,16. The first quantity must keep its three decimals, or the
    // line would show an order for zero.
    const QStringList exec =
        Confirmations::basketOrders("HX-1", {order(0.004, "COPEC", 6540.1), order(100, "CHILE", 112.49)})
            .text.split(QLatin1Char('\n'));
    // This question has two leading lines, not three, so the orders start at index 2.
    ASSERT_EQ(exec.size(), 4);
    EXPECT_EQ(exec[1].toStdString(), "2 órdenes por un monto total de $11.275,16");
    EXPECT_EQ(exec[2].toStdString(),
              "1. Compra 0,004 COPEC a $6.540,1000 - Cuenta: CTA1 - Destino: XSGO - Liquidación: T2");
}

// Lines that would read the same name what tells their orders apart; a basket the question names
// is not repeated on its lines, one it does not name is.
TEST(Confirmations, EachLineNamesWhatTellsItsOrderFromTheOthers) {
    // The first order never sets a TIF, yet its line says DAY: once the TIF differs within the
    // list it is written on both lines, not just on the one that departs from the default.
    messages::Order t2 = order(100, "COPEC", 6540.1);
    messages::Order cash = t2;
    cash.set_settltype(messages::CASH);
    cash.set_exstrategy(messages::MOC);
    cash.set_tif(messages::FILL_OR_KILL);
    cash.set_basketid("HX-1");
    const QStringList lines = Confirmations::pastedOrders({t2, cash}).text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3].toStdString(),
              "1. Compra 100 COPEC a $6.540,1000 - Cuenta: CTA1 - Destino: XSGO - Liquidación: T2 - TIF: DAY");
    EXPECT_EQ(lines[4].toStdString(), "2. Compra 100 COPEC a $6.540,1000 - Cuenta: CTA1 - Destino: XSGO - "
                                      "Liquidación: CASH - Estrategia de ejecución: MOC - TIF: FILL_OR_KILL - "
                                      "Basket: HX-1");
    // Only the TIF is returned, although settlement, execution strategy and basket differ as well.
    // Those are written on the lines in any case, so they need no extra term to tell the orders
    // apart.
    EXPECT_EQ(Confirmations::termsApart({t2, cash}), QStringList{QStringLiteral("TIF")});
    // Equal orders and an empty list both give no terms, so a caller needs no special case for
    // either.
    EXPECT_TRUE(Confirmations::termsApart({t2, t2}).isEmpty());
    EXPECT_TRUE(Confirmations::termsApart({}).isEmpty());

    // Now both orders belong to the basket that the question names, and neither line should repeat
    // it.
    t2.set_basketid("HX-1");
    const QStringList exec = Confirmations::basketOrders("HX-1", {t2, cash}).text.split(QLatin1Char('\n'));
    ASSERT_EQ(exec.size(), 4);
    EXPECT_FALSE(exec[2].contains(QStringLiteral("Basket"))) << exec[2].toStdString();
    // On the pasted line the basket came right after the TIF, so a line ending in the TIF shows
    // that the basket term is gone.
    EXPECT_TRUE(exec[3].endsWith(QStringLiteral("TIF: FILL_OR_KILL"))) << exec[3].toStdString();
    messages::Basket basket;
    basket.set_basketid("HX-1");
    *basket.add_orders() = cash;
    // The colon is part of the search: it looks for the term as the lines write it, not for the
    // bare word.
    EXPECT_FALSE(Confirmations::basket(basket).text.contains(QStringLiteral("Basket:")));
}

// Two lines that differ only in their class read apart: a class other than the one the market
// lists the symbol in is named on its line; the listed one (CS when the market lists none) is
// taken for granted.
TEST(Confirmations, AClassOtherThanTheSymbolsOwnIsNamed) {
    // The class is left unset and is treated as CS, so this order names no class either with the
    // lookup or without it.
    const messages::Order cs = order(20, "COPEC", 6000);
    messages::Order cfi = cs;
    cfi.set_securitytype(messages::CFI);
    // A fund whose own class is the one its symbol is listed in. It shows that the rule compares
    // with the listing and does not simply name whatever is not CS.
    const messages::Order fund = [&] {
        messages::Order o = order(20, "CFIETF", 1000);
        o.set_securitytype(messages::CFI);
        return o;
    }();
    // An empty result means that the symbol is not listed, and the comparison then falls back to
    // CS.
    const Confirmations::ClassOf listed = [](const messages::Order& o) -> std::optional<messages::SecurityType> {
        if (o.symbol() == "CFIETF")
            return messages::CFI;
        if (o.symbol() == "COPEC")
            return messages::CS;
        return std::nullopt;
    };
    // The middle argument is left empty, so that the class lookup lands in its own parameter.
    const QStringList lines = Confirmations::pastedOrders({cs, cfi, fund}, {}, listed).text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3].toStdString(),
              "1. Compra 20 COPEC a $6.000,0000 - Cuenta: CTA1 - Destino: XSGO - Liquidación: T2");
    EXPECT_EQ(lines[4].toStdString(),
              "2. Compra 20 COPEC a $6.000,0000 - Cuenta: CTA1 - Destino: XSGO - Liquidación: T2 - Clase: CFI");
    // CFI matches the listing here, so it goes unnamed; the next check drops the lookup, and the
    // same order then names it.
    EXPECT_FALSE(lines[5].contains(QStringLiteral("Clase"))) << lines[5].toStdString();
    // Unlisted: only CS goes without saying.
    EXPECT_TRUE(Confirmations::pastedOrders({fund}).text.contains(QStringLiteral("Clase: CFI")));
    // The same rule must hold in each question that shows an order: the single one, the basket and
    // the basket's orders.
    EXPECT_TRUE(Confirmations::newOrder(cfi, {}, listed).text.endsWith(QStringLiteral("Clase: CFI")));
    EXPECT_FALSE(Confirmations::newOrder(cs).text.contains(QStringLiteral("Clase")));
    messages::Basket basket;
    *basket.add_orders() = cfi;
    EXPECT_TRUE(Confirmations::basket(basket, {}, listed).text.contains(QStringLiteral("Clase: CFI")));
    EXPECT_TRUE(Confirmations::basketOrders("B", {cfi}, {}, listed).text.contains(QStringLiteral("Clase: CFI")));
}

// The first line shows the working order as it stands, the second only the values the request
// carries. Spread, limit and visible quantity are unset at first and so are missing from the text.
TEST(Confirmations, AReplaceShowsTheOrderAndTheValuesItCarries) {
    messages::Order working = order(10, "COPEC", 7000, messages::SELL);
    messages::OrderReplaceRequest r;
    r.set_id(working.id());
    r.set_quantity(1000);
    r.set_price(6.9);
    const Confirmation c = Confirmations::replace(r, working);
    EXPECT_EQ(c.header.toStdString(), "¿Desea modificar la orden?");
    EXPECT_EQ(c.text.toStdString(), "Orden: Venta 10 COPEC a $7.000,0000 - Cuenta: CTA1\n"
                                    "Cantidad: 1.000 - Precio: $6,9000");
    // A price of zero counts as not carried: the price disappears from the line, while the limit,
    // spread and visible quantity set below appear.
    r.set_price(0);
    r.set_limit(6950);
    r.set_spread(1.5);
    r.set_maxfloor(100);
    // The first line comes from the working order, so changing the request must leave it
    // untouched.
    EXPECT_EQ(c.text.section(QLatin1Char('\n'), 0, 0), Confirmations::replace(r, working).text.section(u'\n', 0, 0));
    EXPECT_EQ(Confirmations::replace(r, working).text.section(QLatin1Char('\n'), 1).toStdString(),
              "Cantidad: 1.000 - Spread: 1,5 - Límite: $6.950,0000 - Visible: 100");
}

// The heading counts orders per account, with a singular form for one order and no per-account
// counts when a single account is involved.
TEST(Confirmations, CancelsCountByAccountAndListEveryOrder) {
    messages::Order a = order(100, "COPEC", 6540.1);
    messages::Order b = order(50, "CHILE", 112.49, messages::SELL);
    b.set_account("CTA204");
    messages::Order c = order(7, "LTM", 12.5);
    EXPECT_EQ(Confirmations::panic({a}).text.toStdString(),
              "Se cancelará 1 orden de la cuenta CTA1.\n1. Compra 100 COPEC a $6.540,1000 - Cuenta: CTA1");
    // The CTA204 order is passed first. The numbered lines keep that order, while the heading
    // names CTA1 first, so the two sequences are independent.
    const QStringList lines = Confirmations::panic({b, a, c}).text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].toStdString(), "Se cancelarán 3 órdenes de las cuentas CTA1 (2) y CTA204 (1).");
    EXPECT_EQ(lines[1].toStdString(), "1. Venta 50 CHILE a $112,49 - Cuenta: CTA204");
    // Nothing to cancel gives an empty text and not a sentence about zero orders.
    EXPECT_TRUE(Confirmations::cancelCount({}).isEmpty());
    EXPECT_EQ(Confirmations::basketCancel("B1", a).text.section(QLatin1Char('\n'), 0, 0).toStdString(),
              "¿Cancelar la orden del basket \"B1\"?");
}

}  // namespace
