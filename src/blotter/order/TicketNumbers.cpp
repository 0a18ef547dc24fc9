#include "blotter/order/TicketNumbers.h"

#include <stdexcept>

QString TicketNumbers::formatearNumero(const QString&) { throw std::logic_error("not yet"); }
QString TicketNumbers::formatearNumeroBestHit(const QString&) { throw std::logic_error("not yet"); }
std::optional<QString> TicketNumbers::amountText(const QString&, const QString&) { throw std::logic_error("not yet"); }
QString TicketNumbers::shortestText(double) { throw std::logic_error("not yet"); }
