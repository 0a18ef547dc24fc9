#include "UserDirectory.h"

#include <algorithm>

UserDirectory::UserDirectory(const std::map<std::string, std::string>& users) {
    const bool hasAdmin = users.count("admin") > 0;
    int n = 0;
    for (const auto& [name, password] : users) {
        (void)password;  // never handed out
        messages::User u;
        u.set_id("usr-" + std::to_string(++n));
        u.set_username(name);
        u.set_email(name + "@corredora.invalid");
        u.set_fname(name);
        u.set_lname("Local");
        u.set_phone("+56 2 2000 " + std::to_string(1000 + n));
        u.add_marginaccount("MG-" + std::to_string(100 + n));
        u.add_account("CTA-" + std::to_string(100 + n));
        u.set_active(true);
        u.set_statususer(messages::SNAPSHOT_USER);
        u.set_isadmin(hasAdmin ? name == "admin" : n == 1);
        users_.push_back(std::move(u));
    }
}

messages::User UserDirectory::record(const std::string& username) const {
    std::lock_guard lock(mutex_);
    for (const auto& u : users_)
        if (u.username() == username)
            return u;
    messages::User unknown;
    unknown.set_username(username);
    return unknown;
}

std::vector<messages::User> UserDirectory::users() const {
    std::lock_guard lock(mutex_);
    return users_;
}

messages::UserList UserDirectory::listLocked(messages::StatusUser status) const {
    messages::UserList list;
    list.set_statususer(status);
    for (const auto& u : users_)
        *list.add_users() = u;
    return list;
}

std::unique_ptr<messages::UserList> UserDirectory::answer(const google::protobuf::Message& message) {
    std::lock_guard lock(mutex_);
    if (dynamic_cast<const messages::UserList*>(&message))
        return std::make_unique<messages::UserList>(listLocked(messages::SNAPSHOT_USER));
    const auto* user = dynamic_cast<const messages::User*>(&message);
    if (!user)
        return nullptr;
    auto it = std::find_if(users_.begin(), users_.end(),
                           [&](const messages::User& u) { return u.username() == user->username(); });
    messages::User stored = *user;
    // Secrets are not kept in the records the server hands out.
    stored.clear_password();
    stored.clear_token();
    stored.set_statususer(messages::SNAPSHOT_USER);
    switch (user->statususer()) {
    case messages::ADD_USER:
        if (it == users_.end() && !user->username().empty()) {
            stored.set_id("usr-" + std::to_string(users_.size() + 1));
            users_.push_back(std::move(stored));
        }
        break;
    case messages::UPDATE_USER:
        if (it != users_.end()) {
            stored.set_isadmin(it->isadmin());
            stored.set_id(it->id());
            *it = std::move(stored);
        }
        break;
    case messages::REMOVE_USER:
        if (it != users_.end())
            users_.erase(it);
        break;
    default:
        break;
    }
    return std::make_unique<messages::UserList>(listLocked(user->statususer()));
}
