// What the local trading server answers to a session's messages: the Connect snapshot,
// subscriptions, watch lists, pre-typed orders, ten-book layouts, baskets, orders, custody
// corrections and the user directory; and the check of a session's credentials.
#include "TradingServerImpl.h"
#include "RequestBounds.h"

#include "module/protocolbuff/crypt/AESEncryption.h"
#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

namespace {
// The title of the notification that refuses a request, by what it asked for.
std::string titleOf(const google::protobuf::Message& m) {
    const auto& name = m.GetDescriptor()->name();
    if (name == "Basket")
        return "Basket";
    if (name == "PreselectRequest")
        return "Predigitadas";
    if (name == "PortfolioRequest")
        return "Portafolios";
    if (name == "PositionHistory")
        return "Custodia";
    if (name == "User" || name == "UserList")
        return "Usuarios";
    if (name == "Multibook")
        return "Multibook";
    return "Solicitud";
}

// Heartbeats are neither kept nor answered: nothing of them to bound.
bool isHeartbeat(const google::protobuf::Message& m) {
    return dynamic_cast<const messages::Ping*>(&m) || dynamic_cast<const messages::Pong*>(&m);
}

bool isOrderRequest(const google::protobuf::Message& m) {
    using namespace messages;
    return dynamic_cast<const NewOrderRequest*>(&m) || dynamic_cast<const OrderReplaceRequest*>(&m) ||
           dynamic_cast<const OrderCancelRequest*>(&m) || dynamic_cast<const OrdersCancelRequestList*>(&m);
}

// A basket or a pre-typed order: requests whose orders the server keeps as they came.
bool keepsOrders(const google::protobuf::Message& m) {
    return dynamic_cast<const messages::Basket*>(&m) || dynamic_cast<const messages::PreselectRequest*>(&m);
}

// WebSocket's "policy violation": the session's user may no longer log in.
constexpr int kPolicyClose = 1008;
}  // namespace

void Connection::answer(const google::protobuf::Message& m) {
    using namespace messages;
    // One set of field rules for every request, whatever it asks for: strings within their
    // bounds and free of control and direction characters, numbers finite and in range. The
    // broker answers an order request of its own, with an execution report or a cancel reject,
    // by the same rules; a basket's and a pre-typed order's numbers get their desk's reasons,
    // which name the order (RequestBounds::keptOrderRefusal).
    if (!isOrderRequest(m) && !isHeartbeat(m)) {
        if (const auto why = RequestBounds::textRefusal(m); !why.empty())
            return refuse(titleOf(m), why);
        if (!keepsOrders(m))
            if (const auto why = RequestBounds::numberRefusal(m); !why.empty())
                return refuse(titleOf(m), why);
    }
    if (const auto* connect = dynamic_cast<const Connect*>(&m)) {
        // A Connect of the terminal carries no id; its echo of ours does and needs no answer.
        if (!connect->id().empty())
            return;
        if (server->hangUp.load() == static_cast<int>(TradingServer::HangUp::OnConnect))
            return hangUp();
        Connect reply;
        reply.set_id("SRV-" + std::to_string(server->nextServerConnect++));
        reply.set_text("Conectado al servidor local");
        reply.set_username(connect->username());
        reply.set_component(HALVANE_SERVICES);
        send(reply);
        for (const auto& list : server->catalog.securityLists())
            send(list);
        // The record of the user the session logged in as, whatever name the Connect gives.
        auto record = server->directory.record(user);
        record.set_statususer(SNAPSHOT_USER);
        send(record);
        if (auto layout = server->multibookOf(user))
            send(*layout);
        const auto account = server->accountData(user);
        for (const auto& m : account.positions)
            send(m);
        for (const auto& m : account.balances)
            send(m);
        for (const auto& m : account.patrimonios)
            send(m);
        for (const auto& m : account.custody)
            send(m);
        for (const auto& m : account.simultaneas)
            send(m);
        for (const auto& m : account.prestamos)
            send(m);
        // A new session lists the user's orders again, as a trading server does after a
        // reconnection, every one of them, a page at a time; the baskets, the pre-typed list
        // and the news follow the last page.
        replayCarried = server->baskets.carried(user);
        replayIds = server->broker.entered(user);
        replayNext = 0;
        replaying = true;
        continueReplay();
        if (!session)
            BLOG_INFO(serverLog(), "sesión abierta: {} (conexión {})", user, id);
        session = true;
    } else if (dynamic_cast<const SecurityListRequest*>(&m)) {
        for (const auto& list : server->catalog.securityLists())
            send(list);
    } else if (const auto* sub = dynamic_cast<const Subscribe*>(&m)) {
        const auto* instrument = server->catalog.find(*sub);
        const auto index = instrument ? server->catalog.indexOf(MarketCatalog::topicOf(*instrument)) : std::nullopt;
        if (!index) {
            Rejected rejected;
            rejected.set_reason("UNKNOWN_SYMBOL");
            rejected.set_text("Instrumento no disponible: " + sub->symbol());
            rejected.set_id(sub->id());
            send(rejected);
            return;
        }
        subscribed.insert(MarketCatalog::topicOf(*instrument));
        const auto& market = server->market;
        send(market.snapshot(*index));
        send(market.book(*index));
        send(market.trade(*index));
        send(market.statistic(*index));
    } else if (const auto* unsub = dynamic_cast<const Unsubscribe*>(&m)) {
        subscribed.erase(unsub->id());
    } else if (const auto* request = dynamic_cast<const PortfolioRequest*>(&m)) {
        answerPortfolio(*request);
    } else if (const auto* layout = dynamic_cast<const Multibook*>(&m)) {
        if (layout->submultibook_size() > RequestBounds::kLayoutBooks)
            return refuse("Multibook",
                          "Multibook rechazado: más de " + std::to_string(RequestBounds::kLayoutBooks) + " libros");
        // Kept for the user the session logged in as, whatever name the message carries.
        Multibook kept = *layout;
        kept.set_username(user);
        std::lock_guard lock(server->multibookMutex);
        server->multibooks[user] = std::move(kept);
    } else if (const auto* basket = dynamic_cast<const Basket*>(&m)) {
        auto why = server->baskets.whyRefused(user, *basket);
        if (!why)
            why = foreignAccountIn(*basket);
        if (why)
            refuse("Basket", *why);
        else
            server->deliver(server->baskets.apply(user, *basket));
    } else if (const auto* preselect = dynamic_cast<const PreselectRequest*>(&m)) {
        answerPreselect(*preselect);
    } else if (const auto* order = dynamic_cast<const NewOrderRequest*>(&m)) {
        server->deliver(server->broker.newOrder(user, *order));
    } else if (const auto* replace = dynamic_cast<const OrderReplaceRequest*>(&m)) {
        server->deliver(server->broker.replace(user, *replace));
    } else if (const auto* cancel = dynamic_cast<const OrderCancelRequest*>(&m)) {
        server->deliver(server->broker.cancel(user, *cancel));
    } else if (const auto* cancelAll = dynamic_cast<const OrdersCancelRequestList*>(&m)) {
        server->deliver(server->broker.cancelAll(user, *cancelAll));
    } else if (const auto* correction = dynamic_cast<const PositionHistory*>(&m)) {
        answerCustodyCorrection(*correction);
    } else if (const auto* record = dynamic_cast<const User*>(&m);
               record && record->statususer() == UPDATE_USER && !record->password().empty()) {
        // A password change: the session's own login only, and nothing else of the record.
        const auto mode = static_cast<TradingServer::PasswordChanges>(server->passwordChanges.load());
        if (mode == TradingServer::PasswordChanges::Ignore)
            return;
        const auto refusal = mode == TradingServer::PasswordChanges::Refuse
                                 ? std::string("La contraseña no cumple la política de la corredora.")
                                 : server->changePassword(user, *record);
        if (refusal.empty())
            send(server->directory.passwordChanged(user));
        else
            refuseUsers(refusal);
    } else if (auto users = server->directory.answer(user, m)) {
        if (!users->list)
            noteRefusal("Usuarios", users->refusal);
        const auto frame = users->list ? frameOf(*users->list) : frameOf(refusalNotice("Usuarios", users->refusal));
        const auto* change = dynamic_cast<const User*>(&m);
        if (change && change->statususer() != SNAPSHOT_USER && server->holdUserChanges.load())
            server->heldUserAnswers.emplace_back(weak_from_this(), frame);
        else
            send(frame);
        // A changed record reaches its user's open sessions at once, and their account views
        // with it: an account taken away or given back shows in their ticket.
        if (change && change->statususer() == UPDATE_USER && users->list) {
            const auto name = UserDirectory::normalized(change->username());
            auto record = server->directory.record(name);
            record.set_statususer(SNAPSHOT_USER);
            if (record.active()) {
                const auto pushed = frameOf(record);
                server->forEachOpen([&](Connection& c) {
                    if (c.user == name && c.session)
                        c.send(pushed);
                });
                server->settling.users.insert(name);
                server->scheduleSettle();
            }
        }
        // A removed or disabled user is logged out everywhere.
        for (const auto& gone : users->shutOut)
            server->forEachOpen([&](Connection& c) {
                if (c.user == gone) {
                    BLOG_INFO(serverLog(), "sesión cerrada: {} ya no puede entrar (conexión {})", gone, c.id);
                    c.close(kPolicyClose, "Usuario sin acceso");
                }
            });
    }
}

void Connection::refuseUsers(const std::string& why) { refuse("Usuarios", why); }

void Connection::noteRefusal(const std::string& title, const std::string& why) {
    server->refusedRequests.note(
        [&] { return fmt::format("{} de {}: {}", title, LogText::escaped(user), LogText::escaped(why)); });
}

void Connection::refuse(const std::string& title, const std::string& why) {
    noteRefusal(title, why);
    send(refusalNotice(title, why));
}

messages::Notification Connection::refusalNotice(const std::string& title, const std::string& why) {
    messages::Notification n;
    n.set_title(title);
    n.set_message(why);
    n.set_component(messages::HALVANE_SERVICES);
    n.set_level(messages::WARN);
    *n.mutable_time() = TimeGenerator::getTimeProto();
    return n;
}

std::optional<std::string> Connection::foreignAccountIn(const messages::Basket& basket) const {
    const std::string refused = "Basket " + basket.basketid() + " rechazado: ";
    if (!basket.account().empty() && !server->directory.holdsAccount(user, basket.account()))
        return refused + "cuenta no autorizada " + basket.account() + ".";
    for (const auto& o : basket.orders())
        if (!server->directory.holdsAccount(user, o.account()))
            return refused + "orden " + o.id() + ": cuenta no autorizada " + o.account() + ".";
    return std::nullopt;
}

void Connection::answerPreselect(const messages::PreselectRequest& request) {
    if (request.statuspreselect() == messages::ADD_PRESELECT && !request.orders().id().empty() &&
        !server->directory.holdsAccount(user, request.orders().account()))
        return refuse("Predigitadas", "Cuenta no autorizada: " + request.orders().account());
    const auto outcome = server->preselects.apply(user, request);
    if (!outcome)
        return;
    if (!outcome->refusal.empty())
        return refuse("Predigitadas", outcome->refusal);
    if (!outcome->toEverySession)
        return send(outcome->response);
    const auto frame = frameOf(outcome->response);
    server->forEachOpen([&](Connection& c) {
        if (c.user == user)
            c.send(frame);
    });
}

void Connection::answerCustodyCorrection(const messages::PositionHistory& correction) {
    const auto record = server->directory.record(user);
    std::string refusal;
    if (!MessageUtils::hasAdminAccess(record))
        refusal = "Solo un administrador puede corregir posiciones de custodia.";
    else if (correction.account().empty() || correction.instrument().empty())
        refusal = "La corrección no indica cuenta e instrumento.";
    if (!refusal.empty())
        return refuse("Custodia", refusal);
    const auto& account = correction.account();
    // The account's custody as a user sees it now; the record alone for one who does not hold it.
    const auto custodyOf = [&](const std::string& viewer) {
        messages::SnapshotPositionHistory snapshot;
        snapshot.set_id(account);
        for (const auto& s : server->accountData(viewer).custody)
            if (s.id() == account)
                return s;
        return snapshot;
    };
    // Checked against the holding the account's owner sees, whoever corrects it.
    std::string owner = user;
    if (!server->directory.holdsAccount(user, account))
        for (const auto& u : server->directory.users())
            if (server->directory.holdsAccount(u.username(), account)) {
                owner = u.username();
                break;
            }
    const auto held = custodyOf(owner);
    if (const auto why = AccountDesk::whyRefused(held, correction, server->catalog))
        return refuse("Custodia", *why);
    {
        std::lock_guard lock(server->correctionsMutex);
        AccountDesk::correct(server->corrections, held, correction);
    }
    // Every session of every holder of the account hears it, and the administrator's own, so no
    // two terminals show two holdings for one account; each as its user's record ranks it.
    std::map<std::string, std::shared_ptr<const std::string>> frames;
    server->forEachOpen([&](Connection& c) {
        if (c.user != user && !server->directory.holdsAccount(c.user, account))
            return;
        auto& frame = frames[c.user];
        if (!frame) {
            auto snapshot = custodyOf(c.user);
            if (snapshot.positionshistory_size() == 0)
                *snapshot.add_positionshistory() = correction;
            frame = frameOf(snapshot);
        }
        c.send(frame);
    });
}

bool Connection::takeListEdit() {
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> since = now - listRefilled;
    listRefilled = now;
    listTokens = std::min(RequestBounds::kListEdits, listTokens + since.count() * RequestBounds::kListEditsPerSecond);
    if (listTokens < 1)
        return false;
    listTokens -= 1;
    return true;
}

namespace {

bool isEdit(messages::StatusPortfolio s) { return s == messages::ADD_ASSET || s == messages::REMOVE_ASSET; }
bool isListing(messages::StatusPortfolio s) { return s == messages::NEW_PORTFOLIO || s == messages::DELETE_PORTFOLIO; }
bool adds(messages::StatusPortfolio s) { return s == messages::ADD_ASSET || s == messages::NEW_PORTFOLIO; }

}  // namespace

void Connection::relay(const messages::PortfolioResponse& change) {
    const auto status = change.statusportfolio();
    auto& waiting = relayPending;
    if (isEdit(status) || isListing(status)) {
        // What waits of the same asset of the list (since the last change of another kind), or
        // of the same list.
        const auto topic = TopicGenerator::getTopicMKD(change.asset().statistic());
        std::vector<std::size_t> same;
        for (std::size_t i = waiting.size(); i-- > 0;) {
            const auto& w = waiting[i];
            if (isEdit(status) && !isEdit(w.statusportfolio()))
                break;
            const bool match = isEdit(status)
                                   ? w.nameportfolio() == change.nameportfolio() &&
                                         TopicGenerator::getTopicMKD(w.asset().statistic()) == topic
                                   : isListing(w.statusportfolio()) && w.nameportfolio() == change.nameportfolio();
            if (match)
                same.insert(same.begin(), i);
        }
        if (!same.empty()) {
            const bool lastAdds = adds(waiting[same.back()].statusportfolio());
            if (adds(status) == lastAdds)
                return;  // added again (a list shows an asset once, a list is made once) or removed again
            if (lastAdds) {
                // Added and removed: the addition goes; after a removal before it, the removal stands.
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(same.back()));
                if (same.size() > 1)
                    return;
            }
        }
    }
    waiting.push_back(change);
    server->scheduleRelay();
}

void Connection::answerPortfolio(const messages::PortfolioRequest& request) {
    if (request.statusportfolio() != messages::SNAPSHOT_PORTFOLIO) {
        if (!takeListEdit()) {
            ++server->listEditsRefused;
            const std::string why = "Demasiados cambios de listas de seguimiento seguidos: se descartan; " +
                                    std::to_string(static_cast<int>(RequestBounds::kListEditsPerSecond)) +
                                    " por segundo a lo más.";
            noteRefusal("Portafolios", why);
            // Told once a flood.
            const auto now = std::chrono::steady_clock::now();
            if (now - std::exchange(listRefusedLast, now) > kFloodQuiet)
                send(refusalNotice("Portafolios", why));
            return;
        }
        ++server->listEditsTaken;
    }
    auto outcome = server->portfolios.apply(user, request);
    if (!outcome.refusal.empty()) {
        messages::Notification n;
        n.set_title("Portafolios");
        n.set_message(outcome.refusal);
        n.set_component(messages::HALVANE_SERVICES);
        n.set_level(messages::WARN);
        *n.mutable_time() = TimeGenerator::getTimeProto();
        send(n);
    }
    if (!outcome.response)
        return;
    server->withStatistics(*outcome.response);
    if (request.statusportfolio() == messages::SNAPSHOT_PORTFOLIO) {
        send(*outcome.response);
        return;
    }
    // A change shows in every session of the user: this one's at once, the others' folded.
    send(*outcome.response);
    server->forEachOpen([&](Connection& c) {
        if (c.user == user && c.id != id)
            c.relay(*outcome.response);
    });
}

std::optional<std::string> TradingServer::Impl::authorized(const std::string& header, bool* disabled) const {
    constexpr std::string_view scheme = "Basic ";
    if (header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    const auto decoded = AESEncryption::fromBase64(std::string_view(header).substr(scheme.size()));
    if (!decoded)
        return std::nullopt;
    const auto colon = decoded->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto user = AESEncryption::decrypt(std::string_view(*decoded).substr(0, colon), options.cipherKey);
    const auto password = AESEncryption::decrypt(std::string_view(*decoded).substr(colon + 1), options.cipherKey);
    if (!user || !password)
        return std::nullopt;
    // The directory, not the start-up list: users added, disabled or removed since count.
    if (!directory.loginHolds(*user, *password)) {
        if (disabled)
            *disabled = directory.disabledLogin(*user, *password);
        return std::nullopt;
    }
    return UserDirectory::normalized(*user);
}

std::string TradingServer::Impl::changePassword(const std::string& sessionUser, const messages::User& update) {
    const auto name = AESEncryption::decrypt(update.username(), options.cipherKey);
    const auto password = AESEncryption::decrypt(update.password(), options.cipherKey);
    // The current password travels encrypted in the token.
    const auto current = AESEncryption::decrypt(update.token(), options.cipherKey);
    if (!name || !password || *name != sessionUser || password->empty())
        return "La solicitud no corresponde al usuario de la sesión.";
    if (!current)
        return "Falta la contraseña actual.";
    // The bare reason: the terminal says itself that the change was refused.
    if (auto refusal = directory.changePassword(sessionUser, *current, *password); !refusal.empty())
        return refusal;
    BLOG_INFO(serverLog(), "contraseña cambiada: {}", sessionUser);
    return {};
}
