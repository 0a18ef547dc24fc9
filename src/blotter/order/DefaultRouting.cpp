#include "blotter/order/DefaultRouting.h"

#include <stdexcept>

QStringList DefaultRouting::split(const QString&) { throw std::logic_error("not yet"); }
std::vector<std::string> DefaultRouting::fill(const google::protobuf::RepeatedPtrField<std::string>&) {
    throw std::logic_error("not yet");
}
void DefaultRouting::clear() { entries_.clear(); }
bool DefaultRouting::contains(const QString&) const { throw std::logic_error("not yet"); }
std::optional<QStringList> DefaultRouting::entry(const QString&) const { throw std::logic_error("not yet"); }
QStringList DefaultRouting::keys() const { throw std::logic_error("not yet"); }
std::optional<QString> DefaultRouting::firstKey() const { throw std::logic_error("not yet"); }
RoutingChoice DefaultRouting::choose(std::optional<messages::SecurityExchangeRouting>) const {
    throw std::logic_error("not yet");
}
RoutingDefaults DefaultRouting::applyDefaultRoutingForKey(const QString&) const { throw std::logic_error("not yet"); }
RoutingDefaults DefaultRouting::read(const QStringList&) { throw std::logic_error("not yet"); }
std::uint32_t DefaultRouting::textHash(const QString&) { throw std::logic_error("not yet"); }
int DefaultRouting::bucketOf(const QString&, int) { throw std::logic_error("not yet"); }
