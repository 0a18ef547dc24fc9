// The texts of the ticket's confirmation dialogs.
#include "blotter/order/Confirmations.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

messages::Order order(double quantity, const char* symbol, double price) {
    messages::Order o;
    o.set_orderqty(quantity);
    o.set_symbol(symbol);
    o.set_price(price);
    o.set_securityexchange(messages::XSGO);
    o.set_currency(messages::CLP);
    o.set_account("CTA1");
    return o;
}

TEST(Confirmations, NewOrder) {
    struct Case {
        double quantity;
        double price;
        const char* side;
        const char* text;
        const char* colour;
    };
    const Case cases[] = {
        {1000, 1234.5, "Compra", "1000 ABC a $1.234,5 , Total: $1.234.500", "green"},
        {1000.7, 10, "Venta", "1000 ABC a $10 , Total: $10.007", "red"},  // the total keeps the fraction
        {10, 10.12345, "compra", "10 ABC a $10,123 , Total: $101,234", "green"},
        {5, 0, "Venta", "5 ABC a $0 , Total: $0", "red"},                  // a market order
        {1, 0.0625, "Compra", "1 ABC a $0,062 , Total: $0,062", "green"},  // a tie goes to the even digit
        {1, 0.1875, "Compra", "1 ABC a $0,188 , Total: $0,188", "green"},
    };
    for (const auto& c : cases) {
        const Confirmation conf =
            Confirmations::alertRoute(order(c.quantity, "ABC", c.price), QString::fromUtf8(c.side));
        EXPECT_EQ(conf.text.toStdString(), std::string(c.text) + "\nDestino: XSGO - Moneda: CLP - Cuenta: CTA1");
        EXPECT_EQ(conf.colour.toStdString(), c.colour) << c.side;
        EXPECT_EQ(conf.header.toStdString(), std::string("¿Desea enviar la nueva orden de ") + c.side + " ?");
        EXPECT_TRUE(conf.title.isEmpty());
    }
}

// Another market's routing shows as such: its destination, currency and account.
TEST(Confirmations, NewOrderNamesItsDestinationCurrencyAndAccount) {
    messages::Order o = order(10, "AAPL", 195.25);
    o.set_securityexchange(messages::IB_SMART);
    o.set_currency(messages::USD);
    o.set_account("CTA202");
    EXPECT_EQ(Confirmations::alertRoute(o, QStringLiteral("Compra")).text.toStdString(),
              "10 AAPL a US$195,25 , Total: US$1.952,50\nDestino: IB_SMART - Moneda: USD - Cuenta: CTA202");
}

TEST(Confirmations, ReplaceAndPastedOrders) {
    const Confirmation replace = Confirmations::alertRoute2(QStringLiteral("T"));
    EXPECT_EQ(replace.title.toStdString(), "Confirmación");
    EXPECT_EQ(replace.header.toStdString(), "Desea modificar la Orden ?");
    EXPECT_EQ(replace.text.toStdString(), "T");

    const Confirmation paste = Confirmations::alertRoute(Confirmations::pasteText(3));
    EXPECT_EQ(paste.title.toStdString(), "Confirmación");
    EXPECT_EQ(paste.header.toStdString(), "Desea confirmar ingresar la Orden de compra ?");
    EXPECT_EQ(paste.text.toStdString(), "¿Estás seguro de que quieres enviar 3 órdenes con estrategia?");
    // One order is one "orden".
    EXPECT_EQ(Confirmations::pasteText(1).toStdString(), "¿Estás seguro de que quieres enviar 1 orden con estrategia?");
}

TEST(Confirmations, ABasketShowsEachOrderAsRead) {
    messages::Basket basket;
    const struct {
        messages::Side side;
        double quantity;
        const char* symbol;
        double price;
        const char* account;
    } orders[] = {
        {messages::BUY, 1000, "IAM", 0.125, "12345"},
        {messages::SELL, 1234567.5, "SQM-B", 41250.25, "678"},
        {messages::SELL_SHORT, 3, "LTM", 12.3456789, "12345"},
    };
    for (const auto& o : orders) {
        auto* added = basket.add_orders();
        *added = order(o.quantity, o.symbol, o.price);
        added->set_side(o.side);
        added->set_account(o.account);
    }
    EXPECT_EQ(Confirmations::basketText(basket).toStdString(),
              "¿Estás seguro de que quieres enviar 3 órdenes con estrategia?\n"
              "Cuentas: 12345, 678\n"
              "Monto total: $50.926.218.178,912\n"
              "1. Compra 1.000 IAM a $0,125 (Total: $125)\n"
              "2. Venta 1.234.567,5 SQM-B a $41.250,25 (Total: $50.926.218.016,875)\n"
              "3. Venta corta 3 LTM a $12,3456789 (Total: $37,037)");

    // A long basket lists its first orders and counts the rest.
    for (int k = 0; k < Confirmations::kListedOrders; ++k)
        *basket.add_orders() = basket.orders(0);
    const QStringList lines = Confirmations::basketText(basket).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3 + Confirmations::kListedOrders + 1);
    EXPECT_EQ(lines.back().toStdString(), "… y 3 órdenes más");
}

}  // namespace
