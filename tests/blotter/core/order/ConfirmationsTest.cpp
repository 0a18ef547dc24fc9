// The questions asked before requests leave, drawn from the requests alone.
#include "blotter/order/Confirmations.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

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
    const Case cases[] = {
        {1000, 6540.1, messages::BUY, "1.000 ABC a $6.540,1000 , Total: $6.540.100", "green"},
        {0.4, 112.4, messages::SELL, "0,4 ABC a $112,40 , Total: $44,96", "red"},  // a fraction stays
        {100000000, 10, messages::BUY, "100.000.000 ABC a $10,00 , Total: $1.000.000.000", "green"},
        {5, 0, messages::SELL, "5 ABC a $0,0000 , Total: $0", "red"},
    };
    for (const auto& c : cases) {
        const Confirmation conf = Confirmations::newOrder(order(c.quantity, "ABC", c.price, c.side));
        const QStringList lines = conf.text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << conf.text.toStdString();
        EXPECT_EQ(lines[0].toStdString(), c.first);
        EXPECT_EQ(lines[1].toStdString(), "Destino: XSGO - Moneda: CLP - Cuenta: CTA1");
        EXPECT_EQ(conf.colour.toStdString(), c.colour);
        EXPECT_EQ(conf.header.toStdString(), std::string("¿Desea enviar la nueva orden de ") +
                                                 (c.side == messages::BUY ? "Compra" : "Venta") + " ?");
    }
}

// What else goes out is said: the type, the strategy, the spread, the limit and the visible part.
TEST(Confirmations, NewOrderNamesItsTermsAndItsMarket) {
    messages::Order o = order(10, "AAPL", 195.3);
    o.set_securityexchange(messages::IB_SMART);
    o.set_currency(messages::USD);
    o.set_account("CTA202");
    EXPECT_EQ(Confirmations::newOrder(o).text.toStdString(),
              "10 AAPL a US$195,30 , Total: US$1.953,00\nDestino: IB_SMART - Moneda: USD - Cuenta: CTA202");
    o.set_ordtype(messages::MARKET);
    o.set_strategyorder(messages::HOLGURA);
    o.set_spread(0.5);
    o.set_limit(196);
    o.set_maxfloor(4);
    EXPECT_EQ(Confirmations::newOrder(o).text.split(QLatin1Char('\n')).value(2).toStdString(),
              "Tipo: MARKET - Estrategia: HOLGURA - Spread: 0,5 - Límite: US$196,00 - Visible: 4");
}

TEST(Confirmations, SeveralOrdersListEveryOneOfThem) {
    std::vector<messages::Order> orders;
    for (int k = 0; k < 30; ++k)
        orders.push_back(order(1000 + k, "SQM-B", 41250.5, k % 2 ? messages::SELL : messages::BUY));
    orders[1].set_account("CTA2");
    const Confirmation pasted = Confirmations::pastedOrders(orders);
    EXPECT_EQ(pasted.title.toStdString(), "Confirmación");
    EXPECT_EQ(pasted.header.toStdString(), "Desea confirmar ingresar la Orden de compra ?");
    const QStringList lines = pasted.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3 + 30);
    EXPECT_EQ(lines[0].toStdString(), "¿Estás seguro de que quieres enviar 30 órdenes con estrategia?");
    EXPECT_EQ(lines[1].toStdString(), "Cuentas: CTA1, CTA2");
    EXPECT_EQ(lines[3].toStdString(), "1. Compra 1.000 SQM-B a $41.250,5 - Cuenta: CTA1 - Destino: XSGO");
    EXPECT_EQ(lines[4].toStdString(), "2. Venta 1.001 SQM-B a $41.250,5 - Cuenta: CTA2 - Destino: XSGO");
    EXPECT_EQ(lines.back().toStdString(), "30. Venta 1.029 SQM-B a $41.250,5 - Cuenta: CTA1 - Destino: XSGO");

    const QStringList exec =
        Confirmations::basketOrders("HX-1", {order(0.004, "COPEC", 6540.1), order(100, "CHILE", 112.49)})
            .text.split(QLatin1Char('\n'));
    ASSERT_EQ(exec.size(), 4);
    EXPECT_EQ(exec[1].toStdString(), "2 órdenes por un monto total de $11.275,16");
    EXPECT_EQ(exec[2].toStdString(), "1. Compra 0,004 COPEC a $6.540,1000 - Cuenta: CTA1 - Destino: XSGO");
}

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
    r.set_price(0);
    r.set_limit(6950);
    r.set_spread(1.5);
    r.set_maxfloor(100);
    EXPECT_EQ(c.text.section(QLatin1Char('\n'), 0, 0), Confirmations::replace(r, working).text.section(u'\n', 0, 0));
    EXPECT_EQ(Confirmations::replace(r, working).text.section(QLatin1Char('\n'), 1).toStdString(),
              "Cantidad: 1.000 - Spread: 1,5 - Límite: $6.950,0000 - Visible: 100");
}

TEST(Confirmations, CancelsCountByAccountAndListEveryOrder) {
    messages::Order a = order(100, "COPEC", 6540.1);
    messages::Order b = order(50, "CHILE", 112.49, messages::SELL);
    b.set_account("CTA204");
    messages::Order c = order(7, "LTM", 12.5);
    EXPECT_EQ(Confirmations::panic({a}).text.toStdString(),
              "Se cancelará 1 orden de la cuenta CTA1.\n1. Compra 100 COPEC a $6.540,1000 - Cuenta: CTA1");
    const QStringList lines = Confirmations::panic({b, a, c}).text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].toStdString(), "Se cancelarán 3 órdenes de las cuentas CTA1 (2) y CTA204 (1).");
    EXPECT_EQ(lines[1].toStdString(), "1. Venta 50 CHILE a $112,49 - Cuenta: CTA204");
    EXPECT_TRUE(Confirmations::cancelCount({}).isEmpty());
    EXPECT_EQ(Confirmations::basketCancel("B1", a).text.section(QLatin1Char('\n'), 0, 0).toStdString(),
              "¿Cancelar la orden del basket \"B1\"?");
}

}  // namespace
