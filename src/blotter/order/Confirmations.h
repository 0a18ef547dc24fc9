#pragma once

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <vector>

// The texts of one confirmation dialog of the ticket. An empty title leaves the dialog's
// standard one; colour, when not empty, is the content's text colour ("green", "red").
struct Confirmation {
    QString title;
    QString header;
    QString text;
    QString colour;
};

// The ticket's confirmation texts; the widget shows them through Dialogs::confirm.
class Confirmations {
public:
    static constexpr const char* kTitle = "Confirmación";
    static constexpr const char* kEmptyBasketTitle = "Basket vacío";
    static constexpr const char* kEmptyBasketText = "No hay órdenes válidas para enviar.";

    // A new order: header "¿Desea enviar la nueva orden de {side} ?", content
    // "{quantity, fraction dropped} {symbol} a ${price} , Total: ${price * quantity}" with
    // "." grouping, "," decimals, at most 3 decimals (half-even), then a second line
    // "Destino: {destination} - Moneda: {currency} - Cuenta: {account}"; green when the side
    // label is "Compra" (letter case ignored), red otherwise. No title of its own.
    static Confirmation alertRoute(const messages::Order& order, const QString& sideLabel);

    // Confirmation of a given text (the pasted orders): title "Confirmación", header
    // "Desea confirmar ingresar la Orden de compra ?".
    static Confirmation alertRoute(const QString& text);

    // A replace: title "Confirmación", header "Desea modificar la Orden ?".
    static Confirmation alertRoute2(const QString& text);

    // The content of the pasted orders' confirmation:
    // "¿Estás seguro de que quieres enviar {count} órdenes con estrategia?".
    static QString pasteText(int count);

    // What a basket of orders about to be sent holds, so that a misread cell shows before
    // anything goes: the question of pasteText, the accounts, the total amount, then one line
    // per order (side, quantity, symbol, price and amount as they were read), the first
    // kListedOrders of them and a count of the rest.
    static constexpr int kListedOrders = 20;
    static QString basketText(const messages::Basket& basket);

    // What "Pánico" will cancel of these orders (those BasketActions::isCancellable takes):
    // "Se cancelará 1 orden de la cuenta CTA104." or "Se cancelarán 3 órdenes de las cuentas
    // CTA104 (2) y CTA204 (1).", the accounts in alphabetical order. Empty when none.
    static QString panicText(const std::vector<messages::Order>& orders);
};
