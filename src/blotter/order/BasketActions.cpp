#include "blotter/order/BasketActions.h"

#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

namespace {

// Prices as read, up to four decimals, so that a misread shows before anything is sent.
QString priceText(double price) {
    static const DecimalFormat format = GridFormats::make("#,##0.####", QLocale());
    return QStringLiteral("$") + QString::fromStdString(format.format(price));
}

}  // namespace

QString BasketActions::confirmText(const messages::Basket& basket) {
    QStringList accounts;
    double total = 0;
    QStringList lines;
    for (const auto& o : basket.orders()) {
        const QString account = QString::fromStdString(o.account());
        if (!accounts.contains(account))
            accounts << account;
        total += o.orderqty() * o.price();
        lines << QStringLiteral("%1 %2 %3 a %4")
                     .arg(QString::fromStdString(MessageUtils::enumName(o.side())),
                          BasketTotalsModel::quantityText(o.orderqty()), QString::fromStdString(o.symbol()),
                          priceText(o.price()));
    }
    return QString::fromUtf8("¿Enviar el basket \"%1\" con %2?\nCuentas: %3\nMonto total: %4\n\n%5")
        .arg(QString::fromStdString(basket.basketid()), orderCount(basket.orders_size()))
        .arg(accounts.join(QStringLiteral(", ")), BasketTotalsModel::amountText(total), lines.join(QLatin1Char('\n')));
}

std::vector<messages::Order> BasketActions::toSend(const std::vector<messages::Order>& orders) const {
    std::vector<messages::Order> out;
    for (const auto& o : orders)
        if (isPending(o.ordstatus()) && !wasSent(o.id()) && !wasRemoved(o.id()))
            out.push_back(o);
    return out;
}

QString BasketActions::orderCount(int n) {
    return n == 1 ? QStringLiteral("1 orden") : QString::fromUtf8("%1 órdenes").arg(n);
}

QString BasketActions::execText(const std::string& basketID, const std::vector<messages::Order>& orders) {
    double total = 0;
    for (const auto& o : orders)
        total += o.orderqty() * o.price();
    return QString::fromUtf8("Exec All\nBasket \"%1\": %2 por un monto total de %3")
        .arg(QString::fromStdString(basketID), orderCount(static_cast<int>(orders.size())),
             BasketTotalsModel::amountText(total));
}
