#include "blotter/order/BasketActions.h"

#include "blotter/Repository.h"
#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.order.BasketActions");
    return logger;
}

// Prices as read, up to four decimals, so that a misread shows before anything is sent.
QString priceText(double price) {
    static const DecimalFormat format = GridFormats::make("#,##0.####", QLocale());
    return QStringLiteral("$") + QString::fromStdString(format.format(price));
}

bool send(const google::protobuf::Message& m) {
    bool sent = false;
    logAndContinue(log(), "basket send", [&] { sent = Repository::sendMessage(m); });
    return sent;
}

}  // namespace

int BasketActions::execAll(const std::vector<messages::Order>& orders) {
    int sent = 0;
    for (const auto& order : orders) {
        if (!isPending(order.ordstatus()) || wasSent(order.id()))
            continue;
        messages::NewOrderRequest request;
        *request.mutable_order() = order;
        if (send(request)) {
            sent_.insert(order.id());
            ++sent;
        }
    }
    return sent;
}

int BasketActions::cancelAll(const std::vector<messages::Order>& orders) {
    int sent = 0;
    for (const auto& order : orders)
        if (isCancellable(order.ordstatus()) && cancelOrder(order))
            ++sent;
    return sent;
}

bool BasketActions::cancelOrder(const messages::Order& order) {
    messages::OrderCancelRequest request;
    request.set_id(order.id());
    return send(request);
}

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
    return QString::fromUtf8("¿Enviar el basket \"%1\" con %2 órdenes?\nCuentas: %3\nMonto total: %4\n\n%5")
        .arg(QString::fromStdString(basket.basketid()))
        .arg(basket.orders_size())
        .arg(accounts.join(QStringLiteral(", ")), BasketTotalsModel::amountText(total), lines.join(QLatin1Char('\n')));
}
