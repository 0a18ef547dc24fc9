/*
 * Builds an instrument's topic by appending three enumeration value names to its symbol. The
 * getTopicMKD overloads pick these fields out of their own message type and hand them to topic, so
 * messages of different types with equal fields get equal strings and can be matched by them.
 */
#include "module/protocolbuff/generator/TopicGenerator.h"

#include "routing.pb.h"
#include "module/protocolbuff/utils/MessageUtils.h"

// The append order is part of the key, and changing it here changes it for the overloads together.
// An empty symbol is accepted and leaves just the three names.
std::string TopicGenerator::topic(const std::string& symbol, int source, int settlType, int securityType) {
    using google::protobuf::GetEnumDescriptor;
    std::string out = symbol;
    out += MessageUtils::enumName(GetEnumDescriptor<messages::SecurityExchangeMarketData>(), source);
    out += MessageUtils::enumName(GetEnumDescriptor<messages::SettlType>(), settlType);
    out += MessageUtils::enumName(GetEnumDescriptor<messages::SecurityType>(), securityType);
    return out;
}

std::string TopicGenerator::getTopicMKD(const messages::Subscribe& m) {
    return topic(m.symbol(), m.securityexchange(), m.settltype(), m.securitytype());
}

std::string TopicGenerator::getTopicMKD(const messages::Statistic& m) {
    return topic(m.symbol(), m.securityexchange(), m.settltype(), m.securitytype());
}

std::string TopicGenerator::getTopicMKD(const messages::Trade& m) {
    return topic(m.symbol(), m.securityexchange(), m.settltype(), m.securitytype());
}

std::string TopicGenerator::getTopicMKD(const messages::IncrementalBook& m) {
    return topic(m.symbol(), m.securityexchange(), m.settltype(), m.securitytype());
}

std::string TopicGenerator::getTopicMKD(const messages::Snapshot& m) {
    // statistic() of a snapshot without one is the default instance: type CS.
    return topic(m.symbol(), m.securityexchange(), m.settltype(), m.statistic().securitytype());
}
