#pragma once

#include "blotter/order/DefaultRouting.h"

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The texts of one confirmation dialog. An empty title leaves the dialog's standard one;
// colour, when not empty, is the content's text colour ("green", "red").
struct Confirmation {
    QString title;
    QString header;
    QString text;
    QString colour;
};

// Every question the terminal asks before a request leaves, one function per kind, each drawn
// from the requests about to go (and the orders they act on) and nothing else, so that what
// the user confirms is what is sent. Numbers in the house convention: "." between thousands,
// "," before the decimals; a quantity with every decimal it has ("1.000", "0,4"), a price in
// its currency with its destination's decimals ("$6.540,1000", "US$195,30"), an amount in its
// currency ("$8.090.320").
class Confirmations {
public:
    static constexpr const char* kTitle = "Confirmación";
    static constexpr const char* kEmptyBasketTitle = "Basket vacío";
    static constexpr const char* kEmptyBasketText = "No hay órdenes válidas para enviar.";

    // ---- pieces
    static QString quantityText(double quantity);
    static QString priceText(const messages::Order& order, double price);
    static QString amountText(const messages::Order& order, double amount);
    // "Compra", "Venta", "Venta corta".
    static QString sideText(messages::Side side);
    // "Compra 100 COPEC a $6.540,1000".
    static QString orderName(const messages::Order& order);
    // The user's routing for a destination: what a question may take for granted. None: nothing.
    using RoutingOf = std::function<std::optional<RoutingDefaults>(messages::SecurityExchangeRouting)>;
    // The class the market lists an order's instrument in; none when it lists no such instrument.
    using ClassOf = std::function<std::optional<messages::SecurityType>(const messages::Order&)>;
    // What a question says of its orders besides each order's own terms.
    struct Context {
        RoutingOf routing;
        // Terms whose values tell the question's orders apart: named on every line.
        QStringList apart;
        // The basket the question names already: its orders do not repeat it.
        std::string basket;
        ClassOf classOf;
    };
    // What else of an order goes out, " - " between: the settlement always ("Liquidación: T2"),
    // "Clase: CFI" when the class is not its instrument's own (not CS when the market lists none),
    // "Tipo: MARKET", "Estrategia: BEST", "Spread: 0,5", "Límite: $6.600,0000", "Visible: 100",
    // "Estrategia de ejecución: MOC" when set, "TIF: FILL_OR_KILL", "Broker: IBKR", "HandInst: …" and
    // "Cod. Operador: …" when they differ from the user's routing for the order's destination
    // (or are in context.apart), and "Basket: HX-1" when it carries one the question does not name.
    static QString termsText(const messages::Order& order, const Context& context = {});
    // Of the terms that may be taken for granted, those whose values differ among the orders.
    static QStringList termsApart(const std::vector<messages::Order>& orders);
    // "1 orden", "2 órdenes".
    static QString orderCount(int n);

    // ---- the questions
    // The ticket's order: header "¿Desea enviar la nueva orden de {side} ?"; content
    // "{quantity} {symbol} a {price} , Total: {amount}", then
    // "Destino: {destination} - Moneda: {currency} - Cuenta: {account}", then its terms (the
    // settlement at least); green for a buy, red otherwise.
    static Confirmation newOrder(const messages::Order& order, const RoutingOf& routing = {},
                                 const ClassOf& classOf = {});
    // Pasted lines: title "Confirmación", header "Desea confirmar ingresar la Orden de compra ?";
    // "¿Estás seguro de que quieres enviar {n} órdenes con estrategia?", the total amount, then
    // every order on a line of its own (see orderLine).
    static Confirmation pastedOrders(const std::vector<messages::Order>& orders, const RoutingOf& routing = {},
                                     const ClassOf& classOf = {});
    // "Exec All": the basket's pending orders about to go, every one listed.
    static Confirmation basketOrders(const std::string& basketID, const std::vector<messages::Order>& orders,
                                     const RoutingOf& routing = {}, const ClassOf& classOf = {});
    // One Basket message: its id, count, accounts and amount, then every order. `held`: the
    // orders a basket of that name holds already, which the server adds these to.
    static Confirmation basket(const messages::Basket& basket, const RoutingOf& routing = {},
                               const ClassOf& classOf = {}, std::size_t held = 0);
    // "{k}. Compra 100 COPEC a $6.540,1000 - Cuenta: CTA104 - Destino: XSGO" and its terms.
    static QString orderLine(int k, const messages::Order& order, const Context& context = {});
    // A replace: header "Desea modificar la Orden ?"; "Orden: {the order as it works now} -
    // Cuenta: {account}", then the values the request carries ("Cantidad: 10 - Precio:
    // $6.900,0000", with "Spread:", "Límite:" and "Visible:" when it carries them).
    static Confirmation replace(const messages::OrderReplaceRequest& request, const messages::Order& working);
    // Cancels: "Se cancelará 1 orden de la cuenta CTA104." or "Se cancelarán 3 órdenes de las
    // cuentas CTA104 (2) y CTA204 (1).", then every order on a line.
    // `leftOut`: shown orders the broker no longer reports, which get no cancel (unreportedLine).
    static Confirmation panic(const std::vector<messages::Order>& orders, std::size_t leftOut = 0);
    static Confirmation basketCancels(const std::string& basketID, const std::vector<messages::Order>& orders,
                                      std::size_t leftOut = 0);
    // "2 órdenes que el servidor ya no informa: no se cancelan."
    static QString unreportedLine(std::size_t count);
    static Confirmation basketCancel(const std::string& basketID, const messages::Order& order);
    // The count line of panic ("Se cancelarán …"); empty without orders.
    static QString cancelCount(const std::vector<messages::Order>& orders);
};
