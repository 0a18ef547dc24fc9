/*
 * Builds the Spanish texts that ask the user to confirm sending, replacing or cancelling orders.
 * Small formatters turn sides, prices, quantities and enum values into text; orderName and
 * termsText join them into the description of one order, and the public questions stack those
 * lines under a heading. For a list, termsApart first finds the routing terms in which the orders
 * differ, and termsText then spells these out on each line. The code here only makes text: it
 * sends nothing and keeps no state between calls.
 */
#include "blotter/order/Confirmations.h"

#include "blotter/order/TicketNumbers.h"

#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A value that is no number (or beyond what a Decimal holds) is said as such, never as another.
QString decimalOr(double value, const std::function<QString(const Decimal&)>& shown) {
    // The finite test comes first, so the conversion is not tried on NaN or infinity. Those, and
    // finite values the conversion rejects, fall back to QString::number, which writes NaN as
    // "nan".
    const auto exact = std::isfinite(value) ? Decimal::fromDouble(value) : std::nullopt;
    return exact ? shown(*exact) : QString::number(value);
}

QString currencyPrefix(messages::Currency currency) {
    switch (currency) {
    case messages::USD:
        return QStringLiteral("US$");
    case messages::CLP:
        return QStringLiteral("$");
    case messages::NO_CURRENCY:
        // No currency goes out: none is shown.
        return QString();
    default:
        // Other currencies go by their enum name and a space, which keeps the name apart from the
        // digits.
        return QString::fromStdString(MessageUtils::enumName(currency)) + u' ';
    }
}

// A value without a name is shown as its number, so 99 with an empty name reads "99" instead of
// leaving a gap in the question.
QString enumText(int value, const std::string& name) {
    return name.empty() ? QString::number(value) : QString::fromStdString(name);
}

// An amount in its currency; with no currency going out, without a sign.
QString moneyIn(messages::Currency currency, double amount) {
    // Borrows the peso format and cuts its first character, the place of the sign, so that the
    // question names no currency the order does not carry.
    if (currency == messages::NO_CURRENCY)
        return TicketNumbers::money(amount, messages::CLP).mid(1);
    return TicketNumbers::money(amount, currency);
}

// Lists each account once, in the order of first appearance. Accounts are compared as exact text,
// so two spellings count as two accounts.
QString accountsOf(const std::vector<messages::Order>& orders) {
    QStringList accounts;
    for (const auto& o : orders) {
        const QString account = QString::fromStdString(o.account());
        if (!accounts.contains(account))
            accounts << account;
    }
    return accounts.join(QStringLiteral(", "));
}

QString totalOf(const std::vector<messages::Order>& orders) {
    // One currency reads as that currency's amount; several are summed each on its own.
    std::vector<std::pair<messages::Currency, double>> totals;
    // Amounts of different currencies must not be added together. Two peso orders, 100 at 50 and
    // 200 at 10, and one dollar order, 10 at 3, give two entries: 7000 in pesos and 30 in dollars,
    // joined by " + " in the order the currencies first appear.
    for (const auto& o : orders) {
        const auto c = o.currency();
        const auto at = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == c; });
        if (at == totals.end())
            totals.emplace_back(c, o.orderqty() * o.price());
        else
            at->second += o.orderqty() * o.price();
    }
    // An empty list still reads as an amount, zero pesos, instead of an empty text after "Monto
    // total: ".
    if (totals.empty())
        return TicketNumbers::money(0, messages::CLP);
    QStringList parts;
    for (const auto& [currency, amount] : totals)
        parts << moneyIn(currency, amount);
    return parts.join(QStringLiteral(" + "));
}

// Joins the lines into the body with line breaks and leaves the last field, the colour, empty.
// newOrder does not come through here because it sets a colour.
Confirmation question(QString title, QString header, QStringList lines) {
    return Confirmation{std::move(title), std::move(header), lines.join(QLatin1Char('\n')), QString()};
}

}  // namespace

QString Confirmations::quantityText(double quantity) {
    return decimalOr(quantity, [](const Decimal& d) { return TicketNumbers::shownQuantity(d); });
}

QString Confirmations::priceText(const messages::Order& order, double price) {
    // The destination is checked against the declared values before it is converted. An undeclared
    // one leaves the market empty, and the price is then formatted without one.
    const auto market = messages::SecurityExchangeRouting_IsValid(order.securityexchange())
                            ? IDGenerator::conversorExdestination(order.securityexchange())
                            : std::nullopt;
    // The currency sign goes before the number even when the number could not be converted, so an
    // unusual value still shows its currency.
    return currencyPrefix(order.currency()) +
           decimalOr(price, [&](const Decimal& d) { return TicketNumbers::shownPrice(d, market); });
}

QString Confirmations::amountText(const messages::Order& order, double amount) {
    return moneyIn(order.currency(), amount);
}

QString Confirmations::sideText(messages::Side side) {
    switch (side) {
    case messages::BUY:
        return QStringLiteral("Compra");
    case messages::SELL:
        return QStringLiteral("Venta");
    case messages::SELL_SHORT:
        return QStringLiteral("Venta corta");
    default:
        // Sides without a Spanish label show their enum name, or their number when they have no
        // name.
        return enumText(side, MessageUtils::enumName(side));
    }
}

// Gives the side, quantity, symbol and price, such as "Compra 100 COPEC a $50" for a peso order,
// with the digits as TicketNumbers writes them. It is the common core of the list, replace and
// cancel texts.
QString Confirmations::orderName(const messages::Order& o) {
    return QStringLiteral("%1 %2 %3 a %4")
        .arg(sideText(o.side()), quantityText(o.orderqty()), QString::fromStdString(o.symbol()),
             priceText(o, o.price()));
}

namespace {

// Works for the different enums of an order, so each term falls back to its number in the same
// way.
template <typename E>
QString nameOf(E value) {
    return enumText(static_cast<int>(value), MessageUtils::enumName(value));
}

// A term a question may take for granted: the order's value, and the user's routing's when it
// names one.
struct RoutedTerm {
    // The key is both the label shown and the name by which termsApart marks the term in
    // Context::apart, so the two uses must keep the same text.
    const char* key;
    QString (*value)(const messages::Order&);
    std::optional<QString> (*routed)(const RoutingDefaults&);
};

// Keeps "the routing says nothing" (no value) apart from a named value, zero included. TIF uses
// this form directly, so its zero value still counts as a default to compare with.
template <typename E>
std::optional<QString> nameOr(const std::optional<E>& value) {
    return value ? std::optional(nameOf(*value)) : std::nullopt;
}

// A routing's "NONE_HANDLINST", "NO_EXEC" or "NONE" type names no value: nothing taken for granted.
template <typename E>
std::optional<QString> valueOr(const std::optional<E>& value) {
    // Relies on the unset entry of these enums being number 0. Without this test, an unset routing
    // would count as a default and nearly any order would seem to depart from it.
    return value && static_cast<int>(*value) != 0 ? nameOr(value) : std::nullopt;
}

// termsText reads this table by position: the first row must stay "Tipo", which has its own rule,
// and the remaining rows are shown in the order they stand here. termsApart walks the whole table,
// so a new row takes part in both.
const RoutedTerm kRouted[] = {
    {"Tipo", [](const messages::Order& o) { return nameOf(o.ordtype()); },
     [](const RoutingDefaults& r) { return valueOr(r.typeOrder); }},
    {"TIF", [](const messages::Order& o) { return nameOf(o.tif()); },
     [](const RoutingDefaults& r) { return nameOr(r.tifOrder); }},
    {"Broker", [](const messages::Order& o) { return nameOf(o.broker()); },
     [](const RoutingDefaults& r) { return valueOr(r.brokerOrder); }},
    {"HandInst", [](const messages::Order& o) { return nameOf(o.handlinst()); },
     [](const RoutingDefaults& r) { return valueOr(r.handInstOrder); }},
    {"Cod. Operador", [](const messages::Order& o) { return QString::fromStdString(o.codeoperator()); },
     [](const RoutingDefaults& r) { return r.cOperador; }},
};

}  // namespace

// Collects what the order's main line does not say. The settlement is stated for each order; the
// other terms appear when they are set, unusual, different within the list or at odds with the
// user's routing. An empty routing or classOf function is not called and counts as no information.
QString Confirmations::termsText(const messages::Order& o, const Context& context) {
    QStringList terms;
    // The book an order rests in is its settlement's: said always, whatever screen chose it.
    terms << QString::fromUtf8("Liquidación: ") + nameOf(o.settltype());
    // A class other than the one its symbol trades in reads as the same order: named.
    const std::optional<messages::SecurityType> own = context.classOf ? context.classOf(o) : std::nullopt;
    // When the symbol's class is unknown, CS is assumed: a CS order then says nothing, and an
    // order of another class is named.
    if (o.securitytype() != own.value_or(messages::CS))
        terms << QStringLiteral("Clase: ") + nameOf(o.securitytype());
    // The defaults are looked up by the order's own destination, so two orders in one list may be
    // measured against different defaults.
    const std::optional<RoutingDefaults> routing =
        context.routing ? context.routing(o.securityexchange()) : std::nullopt;
    const auto routed = [&](const RoutedTerm& term, bool shownAnyway) {
        const QString key = QString::fromUtf8(term.key);
        // Returning on an empty value comes before the display rules. In a list where some orders
        // carry an operator code and others do not, the code shows on those that have one.
        const QString value = term.value(o);
        const auto taken = routing ? term.routed(*routing) : std::nullopt;
        // An empty text (no operator code) is nothing that goes out.
        if (value.isEmpty())
            return;
        // Any one of three reasons is enough: the caller insists, the list's orders differ in this
        // term, or the routing names another value. If the routing says broker X and the order
        // carries Y, "Broker: Y" is shown; if both say X and the list agrees, it is left out.
        if (shownAnyway || context.apart.contains(key) || (taken && *taken != value))
            terms << key + QStringLiteral(": ") + value;
    };
    // LIMIT and NONE are not worth a mention by themselves, but still show if the list mixes types
    // or the routing names a different one.
    routed(kRouted[0], o.ordtype() != messages::LIMIT && o.ordtype() != messages::NONE);
    if (o.strategyorder() != messages::NONE_STRATEGY)
        terms << QStringLiteral("Estrategia: ") + nameOf(o.strategyorder());
    // A zero in spread, limit or visible quantity counts as not set. The spread is written as a
    // plain quantity, while the limit below is a price with its currency.
    if (o.spread() != 0)
        terms << QStringLiteral("Spread: ") + quantityText(o.spread());
    if (o.limit() != 0)
        terms << QString::fromUtf8("Límite: ") + priceText(o, o.limit());
    if (o.maxfloor() != 0)
        terms << QStringLiteral("Visible: ") + quantityText(o.maxfloor());
    if (o.exstrategy() != messages::NO_STRATEGY)
        terms << QString::fromUtf8("Estrategia de ejecución: ") + nameOf(o.exstrategy());
    // Starts at 1 because "Tipo" was handled above, ahead of the strategy terms.
    for (std::size_t k = 1; k < std::size(kRouted); ++k)
        routed(kRouted[k], false);
    // Inside a basket's own question its id would repeat on each line, so it shows only when it
    // differs from the context's basket. With no basket in the context, as in newOrder, any id the
    // order carries is shown.
    if (!o.basketid().empty() && o.basketid() != context.basket)
        terms << QStringLiteral("Basket: ") + QString::fromStdString(o.basketid());
    return terms.join(QStringLiteral(" - "));
}

QStringList Confirmations::termsApart(const std::vector<messages::Order>& orders) {
    QStringList apart;
    for (const RoutedTerm& term : kRouted) {
        // Comparing each order with the first is enough: if none differs from it, they all agree.
        // On an empty list the predicate does not run, so front() is not reached. A single order
        // has nothing to differ from and gives no keys.
        const bool differ = std::any_of(orders.begin(), orders.end(), [&](const messages::Order& o) {
            return term.value(o) != term.value(orders.front());
        });
        if (differ)
            apart << QString::fromUtf8(term.key);
    }
    return apart;
}

QString Confirmations::orderCount(int n) {
    return n == 1 ? QStringLiteral("1 orden") : QString::fromUtf8("%1 órdenes").arg(n);
}

Confirmation Confirmations::newOrder(const messages::Order& order, const RoutingOf& routing, const ClassOf& classOf) {
    Confirmation c;
    const QString side = sideText(order.side());
    c.header = QString::fromUtf8("¿Desea enviar la nueva orden de ") + side + QStringLiteral(" ?");
    // Green marks a purchase; every other side, short sales included, is red.
    c.colour = order.side() == messages::BUY ? QStringLiteral("green") : QStringLiteral("red");
    QStringList lines;
    lines << quantityText(order.orderqty()) + u' ' + QString::fromStdString(order.symbol()) + QStringLiteral(" a ") +
                 priceText(order, order.price()) + QStringLiteral(" , Total: ") +
                 amountText(order, order.price() * order.orderqty());
    // Where it goes and whose it is, so that an order routed elsewhere shows before it leaves.
    lines << QStringLiteral("Destino: ") + QString::fromStdString(MessageUtils::enumName(order.securityexchange())) +
                 QStringLiteral(" - Moneda: ") + QString::fromStdString(MessageUtils::enumName(order.currency())) +
                 QStringLiteral(" - Cuenta: ") + QString::fromStdString(order.account());
    // A lone order has no others to differ from, so the list of differing terms is empty; the
    // basket is empty too, which makes termsText name the one the order carries.
    lines << termsText(order, Context{routing, {}, {}, classOf});
    c.text = lines.join(QLatin1Char('\n'));
    return c;
}

// The caller gives the number, counted from 1. The account and destination are on each line
// because orders in one list may differ in both.
QString Confirmations::orderLine(int k, const messages::Order& o, const Context& context) {
    QString line = QStringLiteral("%1. %2 - Cuenta: %3 - Destino: %4")
                       .arg(QString::number(k), orderName(o), QString::fromStdString(o.account()),
                            QString::fromStdString(MessageUtils::enumName(o.securityexchange())));
    if (const QString terms = termsText(o, context); !terms.isEmpty())
        line += QStringLiteral(" - ") + terms;
    return line;
}

namespace {

// Each order on its line, with what tells it from the others.
QStringList everyLine(const std::vector<messages::Order>& orders, const Confirmations::RoutingOf& routing,
                      const Confirmations::ClassOf& classOf, const std::string& basket = {}) {
    // The differences are worked out once over the whole list and shared by its lines, so a term
    // that varies appears on every order that has a value for it and the user can compare them.
    const Confirmations::Context context{routing, Confirmations::termsApart(orders), basket, classOf};
    QStringList lines;
    int k = 0;
    for (const auto& o : orders)
        lines << Confirmations::orderLine(++k, o, context);
    return lines;
}

}  // namespace

Confirmation Confirmations::pastedOrders(const std::vector<messages::Order>& orders, const RoutingOf& routing,
                                         const ClassOf& classOf) {
    // The count picks the singular or plural wording: 1 gives "1 orden con estrategia?", 2 gives
    // "2 órdenes con estrategia?".
    const int n = static_cast<int>(orders.size());
    QStringList lines{
        QStringLiteral("¿Estás seguro de que quieres enviar ") + QString::number(n) +
            (n == 1 ? QStringLiteral(" orden con estrategia?") : QString::fromUtf8(" órdenes con estrategia?")),
        QStringLiteral("Cuentas: ") + accountsOf(orders), QStringLiteral("Monto total: ") + totalOf(orders)};
    // The summary is followed by one line per order, so the totals can be checked against their
    // parts.
    lines << everyLine(orders, routing, classOf);
    return question(QString::fromUtf8(kTitle), QStringLiteral("Desea confirmar ingresar la Orden de compra ?"), lines);
}

Confirmation Confirmations::basketOrders(const std::string& basketID, const std::vector<messages::Order>& orders,
                                         const RoutingOf& routing, const ClassOf& classOf) {
    QStringList lines{
        QString::fromUtf8("¿Enviar las órdenes pendientes del basket \"%1\"?").arg(QString::fromStdString(basketID)),
        QStringLiteral("%1 por un monto total de %2")
            .arg(orderCount(static_cast<int>(orders.size())), totalOf(orders))};
    // Passing the basket's id keeps it off the lines of its own orders, while an order that
    // carries another id still shows it.
    lines << everyLine(orders, routing, classOf, basketID);
    return question(QString::fromUtf8("Confirmar acción"), QString(), lines);
}

Confirmation Confirmations::basket(const messages::Basket& basket, const RoutingOf& routing, const ClassOf& classOf,
                                   std::size_t held) {
    // Copied out of the protobuf repeated field because the shared helpers take a vector.
    const std::vector<messages::Order> orders(basket.orders().begin(), basket.orders().end());
    QStringList lines{QString::fromUtf8("¿Enviar el basket \"%1\" con %2?")
                          .arg(QString::fromStdString(basket.basketid()), orderCount(basket.orders_size()))};
    // Warns that the basket already exists, so sending adds to it. With 3 held and 2 new, the line
    // says it already has 3 orders and 2 are added; with none held, the line is left out.
    if (held > 0)
        lines << QString::fromUtf8("El basket \"%1\" ya tiene %2; se agrega %3.")
                     .arg(QString::fromStdString(basket.basketid()), orderCount(static_cast<int>(held)),
                          QString::number(basket.orders_size()));
    lines << QStringLiteral("Cuentas: ") + accountsOf(orders) << QStringLiteral("Monto total: ") + totalOf(orders);
    lines << everyLine(orders, routing, classOf, basket.basketid());
    return question(QString::fromUtf8(kTitle), QStringLiteral("Enviar basket"), lines);
}

// The request supplies the new values and the working order supplies the rest: its name, its
// account, and the currency and market that decide how prices are written.
Confirmation Confirmations::replace(const messages::OrderReplaceRequest& r, const messages::Order& working) {
    QStringList values{QStringLiteral("Cantidad: ") + quantityText(r.quantity())};
    // Price, spread, limit and visible quantity are left out at zero. The quantity above is stated
    // whatever its value.
    if (r.price() != 0)
        values << QStringLiteral("Precio: ") + priceText(working, r.price());
    if (r.spread() != 0)
        values << QStringLiteral("Spread: ") + quantityText(r.spread());
    if (r.limit() != 0)
        values << QString::fromUtf8("Límite: ") + priceText(working, r.limit());
    if (r.maxfloor() != 0)
        values << QStringLiteral("Visible: ") + quantityText(r.maxfloor());
    const QStringList lines{
        QStringLiteral("Orden: %1 - Cuenta: %2").arg(orderName(working), QString::fromStdString(working.account())),
        values.join(QStringLiteral(" - "))};
    return question(QString::fromUtf8(kTitle), QStringLiteral("¿Desea modificar la orden?"), lines);
}

// Counts orders per account and words the result for one account or several. Orders of accounts B,
// A and B give "Se cancelarán 3 órdenes de las cuentas A (1) y B (2)."
QString Confirmations::cancelCount(const std::vector<messages::Order>& orders) {
    std::vector<std::pair<QString, int>> byAccount;
    for (const auto& o : orders) {
        const QString account = QString::fromStdString(o.account());
        const auto at =
            std::find_if(byAccount.begin(), byAccount.end(), [&](const auto& e) { return e.first == account; });
        if (at == byAccount.end())
            byAccount.emplace_back(account, 1);
        else
            ++at->second;
    }
    const int total = static_cast<int>(orders.size());
    // Leaving here on an empty list keeps front() and takeLast() below from running without an
    // entry.
    if (total == 0)
        return {};
    // Sorted by account, so the sentence does not depend on the order in which the orders came.
    // Accounts are unique here, and the count does not affect the sorting.
    std::sort(byAccount.begin(), byAccount.end());
    const QString text =
        (total == 1 ? QString::fromUtf8("Se cancelará ") : QString::fromUtf8("Se cancelarán ")) + orderCount(total);
    if (byAccount.size() == 1)
        return text + QStringLiteral(" de la cuenta ") + byAccount.front().first + u'.';
    QStringList parts;
    for (const auto& [account, count] : byAccount)
        parts << account + QStringLiteral(" (") + QString::number(count) + u')';
    // The last account is taken off to be joined with " y " instead of a comma: three read "A (1),
    // B (2) y C (1)". At least two entries remain at this point, so the part before " y " is not
    // empty.
    const QString last = parts.takeLast();
    return text + QStringLiteral(" de las cuentas ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last +
           u'.';
}

namespace {

QStringList cancelLines(const std::vector<messages::Order>& orders) {
    // An empty list leaves one blank line here, since cancelCount returns an empty text.
    QStringList lines{Confirmations::cancelCount(orders)};
    int k = 0;
    for (const auto& o : orders)
        lines << QStringLiteral("%1. %2 - Cuenta: %3")
                     .arg(QString::number(++k), Confirmations::orderName(o), QString::fromStdString(o.account()));
    return lines;
}

}  // namespace

// Words the orders left out of a cancel, so the user does not take them as cancelled. Callers add
// this line when the count is above zero.
QString Confirmations::unreportedLine(std::size_t count) {
    return count == 1 ? QString::fromUtf8("1 orden que el servidor ya no informa: no se cancela.")
                      : QString::fromUtf8("%1 órdenes que el servidor ya no informa: no se cancelan.").arg(count);
}

// The numbered lines cover the orders passed in; those left out appear as a count alone, below the
// list.
Confirmation Confirmations::panic(const std::vector<messages::Order>& orders, std::size_t leftOut) {
    QStringList lines = cancelLines(orders);
    if (leftOut > 0)
        lines << unreportedLine(leftOut);
    return question(QString::fromUtf8("Pánico"),
                    QString::fromUtf8("¿Desea cancelar las órdenes trabajando que se muestran?"), lines);
}

Confirmation Confirmations::basketCancels(const std::string& basketID, const std::vector<messages::Order>& orders,
                                          std::size_t leftOut) {
    QStringList lines{
        QString::fromUtf8("¿Cancelar las órdenes vivas del basket \"%1\"?").arg(QString::fromStdString(basketID))};
    lines << cancelLines(orders);
    // Kept apart from the count in cancelLines, which speaks of the listed orders alone.
    if (leftOut > 0)
        lines << unreportedLine(leftOut);
    return question(QString::fromUtf8("Confirmar acción"), QString(), lines);
}

Confirmation Confirmations::basketCancel(const std::string& basketID, const messages::Order& order) {
    QStringList lines{QString::fromUtf8("¿Cancelar la orden del basket \"%1\"?").arg(QString::fromStdString(basketID))};
    // A list of one reuses the wording of the larger cancels: "Se cancelará 1 orden de la cuenta"
    // with its account, then the order as number 1.
    lines << cancelLines({order});
    return question(QString::fromUtf8("Confirmar acción"), QString(), lines);
}
