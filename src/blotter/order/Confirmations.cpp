#include "blotter/order/Confirmations.h"

#include "module/protocolbuff/generator/DecimalFormat.h"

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
    c.text = wholeQuantity(order.orderqty()) + u' ' + QString::fromStdString(order.symbol()) + QStringLiteral(" a $") +
             amount(order.price()) + QStringLiteral(" , Total: $") + amount(order.price() * order.orderqty());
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
           QStringLiteral(" órdenes con estrategia?");
}
