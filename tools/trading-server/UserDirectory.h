#pragma once

#include "blotter.pb.h"
#include "marketdata.pb.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The server's user records: one `User` per configured user, with its roles (the one named
// "admin", else the first by name, is the administrator; the users in `plainUsers` get no
// "avanzado" profile, so the terminal shows them the compact layout). Answers the
// administration screens' `UserList` requests with every record and applies `User` additions,
// updates and removals, each answered with the whole list again; all of them from an
// administrator only. A change names what it does: ADD_USER and REMOVE_USER by their value, an
// update (the enumeration's default, so absent on the wire) by giving the id the server gave the
// record besides its name; anything else changes nothing and is refused. Thread-safe.
class UserDirectory {
public:
    explicit UserDirectory(const std::map<std::string, std::string>& users,
                           const std::set<std::string>& plainUsers = {"operador"},
                           std::vector<messages::SecurityExchangeMarketData> sources = {});

    // The record of one user (an empty record with just the name for an unknown one).
    messages::User record(const std::string& username) const;
    std::vector<messages::User> users() const;
    // Whether the user has the administrator's access (as custody corrections check it).
    bool isAdmin(const std::string& username) const;

    // What a message of the administration screens gets: the list, or the reason it was refused
    // (nothing changed then).
    struct Answer {
        std::optional<messages::UserList> list;
        std::string refusal;
    };
    // The answer to a `UserList` or `User` of the administration screens sent by `sessionUser`;
    // nothing for any other message.
    std::optional<Answer> answer(const std::string& sessionUser, const google::protobuf::Message& message);
    // The answer to a user's change of their own password (the record itself does not change):
    // an administrator gets every record, anyone else only their own.
    messages::UserList passwordChanged(const std::string& sessionUser) const;

private:
    messages::UserList listLocked(messages::StatusUser status) const;
    bool isAdminLocked(const std::string& username) const;
    // Applies an administrator's change; the refusal when it changes nothing.
    std::string applyLocked(const messages::User& change);

    mutable std::mutex mutex_;
    std::vector<messages::User> users_;  // by name
    int nextId_ = 1;                     // of the next record added (an id is never given twice)
};
