#include "blotter/order/Confirmations.h"

#include "blotter/order/BasketActions.h"
#include "blotter/order/TicketNumbers.h"

#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// "." between thousands, "," before at most three decimals, trailing zeros dropped.
const DecimalFormat& amountFormat() {
    static const DecimalFormat format("#,##0.###");
    return format;
}

QString amount(double value) { return QString::fromStdString(amountFormat().format(value)); }

QString money(double value, messages::Currency currency) { return TicketNumbers::money(value, currency); }

// A number as it was read, every decimal it has: "0,125", "1.234.567,5".
QString asRead(double value) {
    static const DecimalFormat format("#,##0.##########");
    return QString::fromStdString(format.format(value));
}

// The quantity with its fraction dropped, plain digits.
QString wholeQuantity(double quantity) {
    if (std::isnan(quantity))
        return QStringLiteral("0");
    const double cut = std::trunc(quantity);
    constexpr double kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    if (cut >= kMax)
        return QString::number(std::numeric_limits<std::int64_t>::max());
    if (cut <= -kMax)
        return QString::number(std::numeric_limits<std::int64_t>::min());
    return QString::number(static_cast<std::int64_t>(cut));
}

}  // namespace

Confirmation Confirmations::alertRoute(const messages::Order& order, const QString& sideLabel) {
    Confirmation c;
    c.header = QStringLiteral("¿Desea enviar la nueva orden de ") + sideLabel + QStringLiteral(" ?");
    c.colour = sideLabel.compare(QStringLiteral("Compra"), Qt::CaseInsensitive) == 0 ? QStringLiteral("green")
                                                                                     : QStringLiteral("red");
    c.text = wholeQuantity(order.orderqty()) + u' ' + QString::fromStdString(order.symbol()) + QStringLiteral(" a ") +
             money(order.price(), order.currency()) + QStringLiteral(" , Total: ") +
             money(order.price() * order.orderqty(), order.currency());
    // Where it goes and whose it is, so that an order routed elsewhere shows before it leaves.
    c.text += QStringLiteral("\nDestino: ") + QString::fromStdString(MessageUtils::enumName(order.securityexchange())) +
              QStringLiteral(" - Moneda: ") + QString::fromStdString(MessageUtils::enumName(order.currency())) +
              QStringLiteral(" - Cuenta: ") + QString::fromStdString(order.account());
    return c;
}

Confirmation Confirmations::alertRoute(const QString& text) {
    return Confirmation{QString::fromUtf8(kTitle), QStringLiteral("Desea confirmar ingresar la Orden de compra ?"),
                        text, QString()};
}

Confirmation Confirmations::alertRoute2(const QString& text) {
    return Confirmation{QString::fromUtf8(kTitle), QStringLiteral("Desea modificar la Orden ?"), text, QString()};
}

QString Confirmations::pasteText(int count) {
    return QStringLiteral("¿Estás seguro de que quieres enviar ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" orden con estrategia?") : QStringLiteral(" órdenes con estrategia?"));
}

QString Confirmations::basketText(const messages::Basket& basket) {
    QStringList accounts;
    double total = 0;
    for (const auto& o : basket.orders()) {
        const QString account = QString::fromStdString(o.account());
        if (!accounts.contains(account))
            accounts << account;
        total += o.price() * o.orderqty();
    }
    QStringList lines{pasteText(basket.orders_size()),
                      QStringLiteral("Cuentas: ") + accounts.join(QStringLiteral(", ")),
                      QStringLiteral("Monto total: $") + amount(total)};
    const int listed = std::min(basket.orders_size(), kListedOrders);
    for (int k = 0; k < listed; ++k) {
        const auto& o = basket.orders(k);
        const QString side =
            QString::fromStdString(ProtoConverter::routingDecryptStatus(MessageUtils::enumName(o.side())));
        lines << QStringLiteral("%1. %2 %3 %4 a $%5 (Total: $%6)")
                     .arg(k + 1)
                     .arg(side, asRead(o.orderqty()), QString::fromStdString(o.symbol()), asRead(o.price()),
                          amount(o.price() * o.orderqty()));
    }
    if (basket.orders_size() > listed)
        lines << (basket.orders_size() - listed == 1
                      ? QStringLiteral("… y 1 orden más")
                      : QStringLiteral("… y %1 órdenes más").arg(basket.orders_size() - listed));
    return lines.join(QLatin1Char('\n'));
}

QString Confirmations::panicText(const std::vector<messages::Order>& orders) {
    std::vector<std::pair<QString, int>> byAccount;
    int total = 0;
    for (const auto& o : orders) {
        if (!BasketActions::isCancellable(o.ordstatus()))
            continue;
        ++total;
        const QString account = QString::fromStdString(o.account());
        const auto at =
            std::find_if(byAccount.begin(), byAccount.end(), [&](const auto& e) { return e.first == account; });
        if (at == byAccount.end())
            byAccount.emplace_back(account, 1);
        else
            ++at->second;
    }
    if (total == 0)
        return {};
    std::sort(byAccount.begin(), byAccount.end());
    const QString orderWord = total == 1 ? QStringLiteral("orden") : QString::fromUtf8("órdenes");
    QString text = (total == 1 ? QString::fromUtf8("Se cancelará ") : QString::fromUtf8("Se cancelarán ")) +
                   QString::number(total) + u' ' + orderWord;
    if (byAccount.size() == 1)
        return text + QStringLiteral(" de la cuenta ") + byAccount.front().first + u'.';
    QStringList parts;
    for (const auto& [account, count] : byAccount)
        parts << account + QStringLiteral(" (") + QString::number(count) + u')';
    const QString last = parts.takeLast();
    return text + QStringLiteral(" de las cuentas ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last +
           u'.';
}
