#pragma once

#include <string>

#include "marketdata.pb.h"

// The market-data topic of an instrument: symbol (as stored), market-data source name,
// settlement-type name and security-type name, joined with no separator
// ("USD/CLPDATATEC_XBCLT2CS"). An undeclared enumeration number gives "UNRECOGNIZED".
// It keys subscriptions and books and is the id of every Subscribe. Pure; any thread.
//
// A Subscribe being filled in is the same type as a built one, so one overload serves both.
class TopicGenerator {
public:
    static std::string getTopicMKD(const messages::Subscribe& subscribe);
    static std::string getTopicMKD(const messages::Statistic& statistic);
    static std::string getTopicMKD(const messages::Trade& trade);
    static std::string getTopicMKD(const messages::IncrementalBook& book);
    // The security type comes from the snapshot's statistic (CS when it has none), never
    // from the snapshot's own field.
    static std::string getTopicMKD(const messages::Snapshot& snapshot);

    static std::string topic(const std::string& symbol, int source, int settlType, int securityType);
};
