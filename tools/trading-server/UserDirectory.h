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

// The server's user records and their passwords: one `User` per configured user, with its roles
// (the one named "admin", else the first by name, is the administrator; the users in
// `plainUsers` get no "avanzado" profile, so the terminal shows them the compact layout). Each
// record's profile is its place among the groups ("/group/sub-group", kGroups), which the
// administration screens read back to offer them. Answers the administration screens'
// `UserList` requests with every record and applies `User` additions, updates and removals,
// each answered with the whole list again; all of them from an administrator only. A change
// names what it does: ADD_USER and REMOVE_USER by their value, an update (the enumeration's
// default, so absent on the wire) by giving the id the server gave the record besides its name;
// anything else changes nothing and is refused. A login holds for a listed, enabled user with
// its password; the last enabled administrator is never removed or disabled. Thread-safe.
class UserDirectory {
public:
    explicit UserDirectory(const std::map<std::string, std::string>& users,
                           const std::set<std::string>& plainUsers = {"operador"},
                           std::vector<messages::SecurityExchangeMarketData> sources = {});

    // The groups and their sub-groups; the sub-group's name is the layout ("avanzado" or not),
    // the group "Administracion" gives the administrator's access.
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& groups();
    // The shortest password a new user or a change may set.
    static constexpr std::size_t kMinPassword = 8;

    // A name as records hold it and logins compare it: no blanks, lower case (as the terminal
    // sends it at login and at creation).
    static std::string normalized(std::string name);

    // Whether the name and password log in: a listed user, enabled, with that password.
    bool loginHolds(const std::string& username, const std::string& password) const;
    // Whether the name and password are those of a listed user who is disabled.
    bool disabledLogin(const std::string& username, const std::string& password) const;
    // A user's change of their own password, given the current one; the refusal, or empty
    // when it was changed.
    std::string changePassword(const std::string& username, const std::string& current, const std::string& next);

    // The record of one user (an empty record with just the name for an unknown one).
    messages::User record(const std::string& username) const;
    std::vector<messages::User> users() const;
    // Whether the user has the administrator's access (as custody corrections check it).
    bool isAdmin(const std::string& username) const;
    // Whether the user's record lists the account, among its accounts or its margin accounts.
    bool holdsAccount(const std::string& username, const std::string& account) const;

    // What a message of the administration screens gets: the list, or the reason it was refused
    // (nothing changed then).
    struct Answer {
        std::optional<messages::UserList> list;
        std::string refusal;
        // Users removed or disabled by the change: their open sessions end.
        std::vector<std::string> shutOut;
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
    std::string applyLocked(const messages::User& change, std::vector<std::string>& shutOut);
    // Whether an enabled administrator other than this user remains.
    bool anotherAdminLocked(const std::string& username) const;

    mutable std::mutex mutex_;
    std::vector<messages::User> users_;  // by name
    std::map<std::string, std::string> passwords_;
    int nextId_ = 1;  // of the next record added (an id is never given twice)
    std::vector<messages::SecurityExchangeMarketData> sources_;
};
