#include "blotter/order/TicketRules.h"

#include <stdexcept>

OrderTypeFields TicketRules::orderTypeFields(std::optional<messages::OrdType>) { throw std::logic_error("not yet"); }
std::optional<StrategyFields> TicketRules::strategyFields(std::optional<messages::StrategyOrder>) {
    throw std::logic_error("not yet");
}
bool TicketRules::isAllAccounts(const std::optional<QString>&) { throw std::logic_error("not yet"); }
bool TicketRules::accountLess(const QString&, const QString&) { throw std::logic_error("not yet"); }
int TicketRules::compareAccounts(const QString&, const QString&) { throw std::logic_error("not yet"); }
QStringList TicketRules::ticketAccounts(const google::protobuf::RepeatedPtrField<std::string>&) {
    throw std::logic_error("not yet");
}
bool TicketRules::suggestionMatch(const QString&, const QString&) { throw std::logic_error("not yet"); }
