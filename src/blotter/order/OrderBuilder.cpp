#include "blotter/order/OrderBuilder.h"

#include <stdexcept>

QDateTime OrderBuilder::systemClock() { return QDateTime::currentDateTimeUtc(); }

FormResult OrderBuilder::formToOrder(const TicketForm&, const QString&, const Clock&) {
    throw std::logic_error("not yet");
}

double OrderBuilder::maxFloor(double, double) { throw std::logic_error("not yet"); }

std::optional<double> OrderBuilder::readNumber(const QString&) { throw std::logic_error("not yet"); }
