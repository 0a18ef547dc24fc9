#pragma once

#include "blotter.pb.h"
#include "marketdata.pb.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The server's user records: one `User` per configured user, with its roles (the one named
// "admin", else the first by name, is the administrator; the users in `plainUsers` get no
// "avanzado" profile, so the terminal shows them the compact layout). Answers the
// administration screens' `UserList` requests with every record and applies `User` updates and
// additions, each answered with the whole list again. Thread-safe.
class UserDirectory {
public:
    explicit UserDirectory(const std::map<std::string, std::string>& users,
                           const std::set<std::string>& plainUsers = {"operador"},
                           std::vector<messages::SecurityExchangeMarketData> sources = {});

    // The record of one user (an empty record with just the name for an unknown one).
    messages::User record(const std::string& username) const;
    std::vector<messages::User> users() const;
    // The reply to a message of the administration screens; null for any other message.
    std::unique_ptr<messages::UserList> answer(const google::protobuf::Message& message);

private:
    messages::UserList listLocked(messages::StatusUser status) const;

    mutable std::mutex mutex_;
    std::vector<messages::User> users_;  // by name
};
