#pragma once

#include "blotter/desk/DeskReply.h"
#include "blotter/desk/OutGate.h"

#include "marketdata.pb.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class WatchLists;

// The watch-list requests: the snapshot of every list, a new list, an instrument added to or
// removed from a list, a list deleted. The server answers each with a portfolio response.
class WatchListDesk {
public:
    using Text = std::function<std::string()>;

    // user: the session's user name; newId: a fresh request or row id.
    WatchListDesk(const OutGate& gate, Text user, Text newId = {});

    // Every list of the user.
    DeskReply snapshot();
    // A list named `name` for the window `controllerId`; refused when a tab already has the name.
    DeskReply newList(const WatchLists& lists, const std::string& name, const std::string& controllerId);

    // An instrument of a list as its row shows it.
    struct Listed {
        QString symbol;
        QString settlType;  // the row's texts
        QString market;
    };
    struct AddAssetForm {
        std::string list;
        QString symbol;  // as typed
        std::optional<messages::SecurityExchangeMarketData> market;
        QString marketText;
        std::optional<messages::SettlType> settlType;
        QString settlText;
        messages::SecurityType securityType = messages::CS;
        // The type a fund's symbol always has, whatever the box says.
        std::optional<messages::SecurityType> fundType;
        std::vector<Listed> listed;
    };
    DeskReply addAsset(const AddAssetForm& form);
    // The row's statistic as the list holds it; refused when no row is chosen.
    DeskReply removeAsset(const std::string& list, const std::optional<messages::Statistic>& row,
                          const QString& symbol);
    // Refused for an empty name and for "Principal"; otherwise asks `confirm` first, and then
    // sends only when `listed` (none: not checked) says the list asked about is still the one
    // the window shows: another session or a restarted server may have taken it meanwhile.
    DeskReply deleteList(const QString& name, const std::string& controllerId, const std::function<bool()>& confirm,
                         const std::function<bool()>& listed = {});
    // What the user reads when the list asked about went while the question was open.
    static QString goneText(const QString& name);

private:
    std::string user() const;
    DeskReply sendOut(const google::protobuf::Message& request, const char* what, DeskReply notSent = {});

    const OutGate& gate_;
    Text user_;
    Text newId_;
};
