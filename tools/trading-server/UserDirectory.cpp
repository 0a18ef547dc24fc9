/*
 * Keeps user records and passwords in two stores guarded by one mutex: users_ holds the records,
 * which callers receive as copies, and passwords_ maps a normalized name to its password. The
 * constructor fills both from the configured users; after that, records are added, changed or
 * removed through answer(). It checks the sender's access, has applyLocked() validate and apply
 * the change, and builds the reply before releasing the lock. Methods ending in Locked expect the
 * caller to hold mutex_; it is not recursive, so they must not call the public methods that lock
 * it.
 */
#include "UserDirectory.h"

#include "RequestBounds.h"

#include "module/protocolbuff/utils/MessageUtils.h"

#include <algorithm>

namespace {
// What a desk user may do: routing destinations, brokers, strategies, the market-data sources
// quoted here and default routings (destination-account-currency-operator-tif-type-settlement-
// broker-handling; the account has no "-" of its own).
messages::UserRolesMaps rolesOf(const std::string& perfil, bool admin, const std::string& account,
                                const std::string& operatorCode,
                                const std::vector<messages::SecurityExchangeMarketData>& sources) {
    // Destinations, brokers and strategies are the same for everyone; only the profile, access,
    // account, operator code and sources vary with the arguments.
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
    // With account CTA101 and operator 031 this gives
    // "XSGO-CTA101-CLP-031-DAY-LIMIT-T2-NQ-NONE_HANDLINST". The position of each field carries its
    // meaning, so none may be left out or reordered.
    r.add_defaultrouting("XSGO-" + account + "-CLP-" + operatorCode + "-DAY-LIMIT-T2-NQ-NONE_HANDLINST");
    r.add_defaultrouting("IB_SMART-" + account + "-USD-" + operatorCode + "-DAY-LIMIT-T2-IBKR-NONE_HANDLINST");
    r.add_defaultrouting("XBCL-" + account + "-CLP-" + operatorCode + "-DAY-LIMIT-T2-NQ-NONE_HANDLINST");
    r.set_perfil(perfil);
    r.add_access("operador");
    // Administrator access is added to the operator's, not put in its place.
    if (admin)
        r.add_access("admin");
    r.set_palanca("1");
    return r;
}
const std::string kAdminGroup = "Administracion";
const std::string kAdvanced = "avanzado";

// Builds the profile text, for example "/Mesa/basico". The constructor, placeOf() and the default
// for new users share it, so they agree on the format.
std::string pathOf(const std::string& group, const std::string& subGroup) { return "/" + group + "/" + subGroup; }

// The group and sub-group of a listed path; none for any other text.
std::optional<std::pair<std::string, std::string>> placeOf(const std::string& path) {
    // Compares whole paths instead of splitting the text, so only an exact match counts:
    // "/mesa/basico" or a trailing slash finds nothing.
    for (const auto& [group, subGroups] : UserDirectory::groups())
        for (const auto& sub : subGroups)
            if (path == pathOf(group, sub))
                return std::pair{group, sub};
    return std::nullopt;
}
}  // namespace

const std::vector<std::pair<std::string, std::vector<std::string>>>& UserDirectory::groups() {
    // Built on the first call from the constants above, so it must not be called from another
    // file's static initialisation, which may run before those strings exist.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> g = {
        {kAdminGroup, {kAdvanced, "basico"}},
        {"Mesa", {kAdvanced, "basico"}},
    };
    return g;
}

std::string UserDirectory::normalized(std::string name) {
    // Removes spaces inside the name as well as around it: " Desk One" becomes "deskone". A name
    // made of spaces alone becomes empty, which ADD_USER refuses.
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold for non-ASCII bytes.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

UserDirectory::UserDirectory(const std::map<std::string, std::string>& users, const std::set<std::string>& plainUsers,
                             std::vector<messages::SecurityExchangeMarketData> sources) {
    if (sources.empty())
        sources = {messages::BCS, messages::DATATEC_XBCL, messages::FH_IBKR};
    // Looks for the key exactly as configured. Without it, the first entry in the map's sorted
    // order becomes the administrator (n == 1 below).
    const bool hasAdmin = users.count("admin") > 0;
    int n = 0;
    for (const auto& [given, password] : users) {
        const std::string name = normalized(given);
        passwords_[name] = password;  // never handed out
        ++n;
        const bool admin = hasAdmin ? name == "admin" : n == 1;
        // Identifiers derive from the counter: the first user gets usr-1, CTA101, CTA201, MG101
        // and operator code 031.
        const std::string account = "CTA" + std::to_string(100 + n);
        messages::User u;
        u.set_id("usr-" + std::to_string(n));
        u.set_username(name);
        u.set_email(name + "@corredora.invalid");
        u.set_fname(name);
        u.set_lname("Local");
        u.set_phone("+56 2 2000 " + std::to_string(1000 + n));
        u.add_marginaccount("MG" + std::to_string(100 + n));
        // This account goes first because it is the one the default routings name.
        u.add_account(account);
        u.add_account("CTA" + std::to_string(200 + n));
        u.set_active(true);
        u.set_statususer(messages::SNAPSHOT_USER);
        u.set_isadmin(admin);
        // plainUsers is searched with the normalized name, so its entries must be in that form to
        // match.
        const std::string perfil =
            pathOf(admin ? kAdminGroup : "Mesa", plainUsers.count(name) > 0 ? "basico" : kAdvanced);
        *u.mutable_roles() = rolesOf(perfil, admin, account, "0" + std::to_string(30 + n), sources);
        users_.push_back(std::move(u));
    }
    // Continues after the configured users: with three of them, the next record added is usr-4.
    nextId_ = n + 1;
    // Moved only now, since the loop reads the list for each record; it is kept so that users
    // added later get the same sources.
    sources_ = std::move(sources);
}

// The name is normalized here, so callers may pass it as typed.
bool UserDirectory::loginHolds(const std::string& given, const std::string& password) const {
    const std::string username = normalized(given);
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(users_.begin(), users_.end(), [&](const messages::User& u) { return u.username() == username; });
    const auto kept = passwords_.find(username);
    // The end() checks come first because they protect the dereferences that follow.
    return it != users_.end() && it->active() && kept != passwords_.end() && kept->second == password;
}

// Requires the right password too, so a wrong one for a disabled user yields false here as well as
// in loginHolds().
bool UserDirectory::disabledLogin(const std::string& given, const std::string& password) const {
    const std::string username = normalized(given);
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(users_.begin(), users_.end(), [&](const messages::User& u) { return u.username() == username; });
    const auto kept = passwords_.find(username);
    return it != users_.end() && !it->active() && kept != passwords_.end() && kept->second == password;
}

std::string UserDirectory::changePassword(const std::string& username, const std::string& current,
                                          const std::string& next) {
    std::lock_guard lock(mutex_);
    // Unlike the login checks, this looks the name up as given: pass the normalized form.
    const auto kept = passwords_.find(username);
    if (kept == passwords_.end())
        return "Usuario no encontrado: " + username;
    if (kept->second != current)
        return "La contraseña actual no es correcta.";
    if (next.size() < kMinPassword)
        return "La contraseña nueva debe tener al menos " + std::to_string(kMinPassword) + " caracteres.";
    kept->second = next;
    return {};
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

// Returns a copy, so the caller can go through it without holding the lock.
std::vector<messages::User> UserDirectory::users() const {
    std::lock_guard lock(mutex_);
    return users_;
}

// The status marks the list as a whole; the records inside keep their own.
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

bool UserDirectory::holdsAccount(const std::string& username, const std::string& account) const {
    std::lock_guard lock(mutex_);
    for (const auto& u : users_)
        if (u.username() == username)
            return std::find(u.account().begin(), u.account().end(), account) != u.account().end() ||
                   std::find(u.marginaccount().begin(), u.marginaccount().end(), account) != u.marginaccount().end();
    return false;
}

bool UserDirectory::anotherAdminLocked(const std::string& username) const {
    // Disabled administrators do not count: if the only other one is disabled, this is false and
    // the user cannot be disabled or removed.
    return std::any_of(users_.begin(), users_.end(), [&](const messages::User& u) {
        return u.username() != username && u.active() && MessageUtils::hasAdminAccess(u);
    });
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
    // No value means the message is of another kind; a refusal is returned as an Answer with its
    // text set.
    if (!list && !user)
        return std::nullopt;
    // Held from the access check to the finished list, so no other change can slip in between and
    // the reply shows exactly the state this one left.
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
    // An empty text means success. The list then carries the request's own status, so an ADD_USER
    // is answered with a list marked ADD_USER.
    out.refusal = applyLocked(*user, out.shutOut);
    if (out.refusal.empty())
        out.list = listLocked(user->statususer());
    return out;
}

std::string UserDirectory::applyLocked(const messages::User& given, std::vector<std::string>& shutOut) {
    // A record is shown in the administrator's table and sent to its user: the request's rules.
    if (auto why = RequestBounds::textRefusal(given); !why.empty())
        return why;
    // Two copies are needed: change keeps the password and requested operation for the steps
    // below, while stored becomes the record and loses both.
    messages::User change = given;
    change.set_username(normalized(given.username()));
    const auto it = std::find_if(users_.begin(), users_.end(),
                                 [&](const messages::User& u) { return u.username() == change.username(); });
    messages::User stored = change;
    // Secrets are not kept in the records the server hands out.
    stored.clear_password();
    stored.clear_token();
    stored.set_statususer(messages::SNAPSHOT_USER);
    // In each case the checks come before any modification, so a refusal leaves the records,
    // passwords and next id untouched.
    switch (change.statususer()) {
    case messages::ADD_USER:
        if (change.username().empty())
            return "El usuario nuevo no trae nombre.";
        if (it != users_.end())
            return "El usuario ya existe: " + change.username();
        if (change.password().size() < kMinPassword)
            return "La contraseña debe tener al menos " + std::to_string(kMinPassword) + " caracteres.";
        {
            // The rights come from the group the record names; none named: the basic desk.
            const std::string path =
                change.roles().perfil().empty() ? pathOf("Mesa", "basico") : change.roles().perfil();
            const auto place = placeOf(path);
            if (!place)
                return "Grupo desconocido: " + change.roles().perfil();
            // Taken after the last check, so refused additions use up no id. With n = 4 the
            // defaults are CTA104 and operator code 034.
            const int n = nextId_++;
            const bool admin = place->first == kAdminGroup;
            if (stored.account().empty())
                stored.add_account("CTA" + std::to_string(100 + n));
            // Only the first operator code of the request is used. The roles are rebuilt below, so
            // apart from the profile and this code nothing in the requested roles survives.
            const std::string code =
                change.roles().codeoperator().empty() ? "0" + std::to_string(30 + n) : change.roles().codeoperator(0);
            stored.set_id("usr-" + std::to_string(n));
            stored.set_isadmin(admin);
            *stored.mutable_roles() = rolesOf(path, admin, stored.account(0), code, sources_);
        }
        passwords_[change.username()] = change.password();
        users_.push_back(std::move(stored));
        return {};
    case messages::UPDATE_USER:
        // The default value is what a bare record carries too: an update names its record by the
        // id the server gave it as well as by its name.
        if (it == users_.end())
            return "Usuario no encontrado: " + change.username();
        // A matching update replaces the whole record except its rights: a field the request
        // leaves empty ends up empty, so the sender must return the full record.
        if (change.id().empty() || change.id() != it->id())
            return "El cambio no indica la operación ni el registro del usuario " + change.username() +
                   ": no se modificó nada.";
        // Applies only when an enabled administrator is being disabled; other edits to the last
        // one pass.
        if (it->active() && !change.active() && MessageUtils::hasAdminAccess(*it) &&
            !anotherAdminLocked(it->username()))
            return "No se puede desactivar al último administrador.";
        // Rights are the server's: an edit from a screen changes neither them nor the id.
        stored.set_isadmin(it->isadmin());
        *stored.mutable_roles() = it->roles();
        // The name must be read before stored is moved from. It is reported even if the user was
        // already disabled.
        if (!stored.active())
            shutOut.push_back(stored.username());
        *it = std::move(stored);
        return {};
    case messages::REMOVE_USER:
        if (it == users_.end())
            return "Usuario no encontrado: " + change.username();
        if (MessageUtils::hasAdminAccess(*it) && !anotherAdminLocked(it->username()))
            return "No se puede eliminar al último administrador.";
        // The name is used here and for the password before the record is erased, because erasing
        // invalidates the iterator.
        shutOut.push_back(it->username());
        passwords_.erase(it->username());
        users_.erase(it);
        return {};
    case messages::SNAPSHOT_USER:
        return {};  // asks for the list, changes nothing
    default:
        return "Operación de usuario desconocida.";
    }
}

// Changes nothing itself; it builds the reply once changePassword() has succeeded. A name without
// a record gets an empty list.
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
