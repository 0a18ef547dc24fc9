#include "UserDirectory.h"

#include "module/protocolbuff/utils/MessageUtils.h"

#include <algorithm>

namespace {
// What a desk user may do: routing destinations, brokers, strategies, the market-data sources
// quoted here and default routings (destination-account-currency-operator-tif-type-settlement-
// broker-handling; the account has no "-" of its own).
messages::UserRolesMaps rolesOf(bool plain, bool admin, const std::string& account, const std::string& operatorCode,
                                const std::vector<messages::SecurityExchangeMarketData>& sources) {
    messages::UserRolesMaps r;
    r.add_codeoperator(operatorCode);
    for (auto d : {messages::XSGO, messages::NUAM, messages::IB_SMART, messages::XBCL})
        r.add_destinorouting(d);
    for (auto s : sources)
        r.add_destinomkd(s);
    for (auto b : {messages::NQ, messages::IBKR})
        r.add_broker(b);
    for (auto s : {messages::OCO, messages::TRAILING, messages::VWAP})
        r.add_strategy(s);
    r.add_defaultrouting("XSGO-" + account + "-CLP-" + operatorCode + "-DAY-LIMIT-T2-NQ-NONE_HANDLINST");
    r.add_defaultrouting("IB_SMART-" + account + "-USD-" + operatorCode + "-DAY-LIMIT-T2-IBKR-NONE_HANDLINST");
    r.add_defaultrouting("XBCL-" + account + "-CLP-" + operatorCode + "-DAY-LIMIT-T2-NQ-NONE_HANDLINST");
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
        sources = {messages::BCS, messages::DATATEC_XBCL, messages::FH_IBKR};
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
    nextId_ = n + 1;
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

bool UserDirectory::isAdmin(const std::string& username) const {
    std::lock_guard lock(mutex_);
    return isAdminLocked(username);
}

bool UserDirectory::isAdminLocked(const std::string& username) const {
    const auto it =
        std::find_if(users_.begin(), users_.end(), [&](const messages::User& u) { return u.username() == username; });
    return it != users_.end() && MessageUtils::hasAdminAccess(*it);
}

std::optional<UserDirectory::Answer> UserDirectory::answer(const std::string& sessionUser,
                                                           const google::protobuf::Message& message) {
    const auto* list = dynamic_cast<const messages::UserList*>(&message);
    const auto* user = dynamic_cast<const messages::User*>(&message);
    if (!list && !user)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    Answer out;
    // The records carry every user's accounts and contact data: an administrator's only.
    if (!isAdminLocked(sessionUser)) {
        out.refusal = "Solo un administrador puede ver o modificar los usuarios.";
        return out;
    }
    if (list) {
        out.list = listLocked(messages::SNAPSHOT_USER);
        return out;
    }
    out.refusal = applyLocked(*user);
    if (out.refusal.empty())
        out.list = listLocked(user->statususer());
    return out;
}

std::string UserDirectory::applyLocked(const messages::User& change) {
    const auto it = std::find_if(users_.begin(), users_.end(),
                                 [&](const messages::User& u) { return u.username() == change.username(); });
    messages::User stored = change;
    // Secrets are not kept in the records the server hands out.
    stored.clear_password();
    stored.clear_token();
    stored.set_statususer(messages::SNAPSHOT_USER);
    switch (change.statususer()) {
    case messages::ADD_USER:
        if (change.username().empty())
            return "El usuario nuevo no trae nombre.";
        if (it != users_.end())
            return "El usuario ya existe: " + change.username();
        stored.set_id("usr-" + std::to_string(nextId_++));
        users_.push_back(std::move(stored));
        return {};
    case messages::UPDATE_USER:
        // The default value is what a bare record carries too: an update names its record by the
        // id the server gave it as well as by its name.
        if (it == users_.end())
            return "Usuario no encontrado: " + change.username();
        if (change.id().empty() || change.id() != it->id())
            return "El cambio no indica la operación ni el registro del usuario " + change.username() +
                   ": no se modificó nada.";
        // Rights are the server's: an edit from a screen changes neither them nor the id.
        stored.set_isadmin(it->isadmin());
        *stored.mutable_roles() = it->roles();
        *it = std::move(stored);
        return {};
    case messages::REMOVE_USER:
        if (it == users_.end())
            return "Usuario no encontrado: " + change.username();
        users_.erase(it);
        return {};
    case messages::SNAPSHOT_USER:
        return {};  // asks for the list, changes nothing
    default:
        return "Operación de usuario desconocida.";
    }
}

messages::UserList UserDirectory::passwordChanged(const std::string& sessionUser) const {
    std::lock_guard lock(mutex_);
    if (isAdminLocked(sessionUser))
        return listLocked(messages::UPDATE_USER);
    messages::UserList own;
    own.set_statususer(messages::UPDATE_USER);
    for (const auto& u : users_)
        if (u.username() == sessionUser)
            *own.add_users() = u;
    return own;
}
