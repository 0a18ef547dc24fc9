#include "blotter/order/Confirmations.h"

#include <stdexcept>

Confirmation Confirmations::alertRoute(const messages::Order&, const QString&) { throw std::logic_error("not yet"); }
Confirmation Confirmations::alertRoute(const QString&) { throw std::logic_error("not yet"); }
Confirmation Confirmations::alertRoute2(const QString&) { throw std::logic_error("not yet"); }
QString Confirmations::pasteText(int) { throw std::logic_error("not yet"); }
