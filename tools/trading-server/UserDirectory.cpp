#include "UserDirectory.h"

#include <algorithm>

namespace {
// What a desk user may do: routing destinations, brokers, strategies, the market-data sources
// quoted here and default routings (destination-account-currency-operator-tif-type-settlement-
// broker-handling; the account has no "-" of its own).
messages::UserRolesMaps rolesOf(bool plain, bool admin, const std::string& account, const std::string& operatorCode,
                                const std::vector<messages::SecurityExchangeMarketData>& sources) {
    messages::UserRolesMaps r;
    r.add_codeoperator(operatorCode);
    for (auto d : {messages::XSGO, messages::NUAM, messages::IB_SMART})
        r.add_destinorouting(d);
    for (auto s : sources)
        r.add_destinomkd(s);
    for (auto b : {messages::NQ, messages::IBKR})
        r.add_broker(b);
    for (auto s : {messages::OCO, messages::TRAILING, messages::VWAP})
        r.add_strategy(s);
    r.add_defaultrouting("XSGO-" + account + "-CLP-" + operatorCode + "-DAY-LIMIT-T2-NQ-NONE_HANDLINST");
    r.add_defaultrouting("IB_SMART-" + account + "-USD-" + operatorCode + "-DAY-LIMIT-T2-IBKR-NONE_HANDLINST");
    if (!plain)
        r.set_perfil("avanzado");
    r.add_access("operador");
    if (admin)
        r.add_access("admin");
    r.set_palanca("1");
    return r;
}
}  // namespace

UserDirectory::UserDirectory(const std::map<std::string, std::string>& users, const std::set<std::string>& plainUsers,
                             std::vector<messages::SecurityExchangeMarketData> sources) {
    if (sources.empty())
        sources = {messages::BCS, messages::DATATEC_XBCL, messages::NASDAQ};
    const bool hasAdmin = users.count("admin") > 0;
    int n = 0;
    for (const auto& [name, password] : users) {
        (void)password;  // never handed out
        ++n;
        const bool admin = hasAdmin ? name == "admin" : n == 1;
        const std::string account = "CTA" + std::to_string(100 + n);
        messages::User u;
        u.set_id("usr-" + std::to_string(n));
        u.set_username(name);
        u.set_email(name + "@corredora.invalid");
        u.set_fname(name);
        u.set_lname("Local");
        u.set_phone("+56 2 2000 " + std::to_string(1000 + n));
        u.add_marginaccount("MG" + std::to_string(100 + n));
        u.add_account(account);
        u.add_account("CTA" + std::to_string(200 + n));
        u.set_active(true);
        u.set_statususer(messages::SNAPSHOT_USER);
        u.set_isadmin(admin);
        *u.mutable_roles() = rolesOf(plainUsers.count(name) > 0, admin, account, "0" + std::to_string(30 + n), sources);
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
            // Rights are the server's: an edit from a screen changes neither them nor the id.
            stored.set_isadmin(it->isadmin());
            *stored.mutable_roles() = it->roles();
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
