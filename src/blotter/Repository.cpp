// CAF before Qt: Qt's keyword macros break CAF's headers.
#include <caf/send.hpp>

#include "blotter/Repository.h"
#include "blotter/model/market/CandleHistory.h"

#include "blotter/service/PasswordChange.h"

#include "blotter/desk/OrderDesk.h"
#include "blotter/utils/Notifier.h"
#include "blotter/ws/ListenerHooks.h"
#include "module/protocolbuff/tcp/TransportingObjects.h"
#include "module/protocolbuff/utils/SanitizerHandoff.h"

void Repository::loadProperties(const QString& path) {
    init();
    SessionStore::instance().loadProperties(path);
}

const QTimeZone& Repository::zoneID() {
    static const QTimeZone zone(QByteArrayLiteral("America/Santiago"));
    return zone;
}

ListenerHooks Repository::listenerHooks() {
    ListenerHooks hooks;
    hooks.username = [] { return username().value_or(QString()).toStdString(); };
    hooks.setSound = [](bool on) { sound = on; };
    hooks.setWebSocketListener = [](SimpleWebSocketListener* listener) { setClientService(listener); };
    hooks.dolarSymbol = [] { return dolarSymbol().value_or(QString()).toStdString(); };
    hooks.createSuscripcion = [](const std::string& symbol, messages::SecurityExchangeMarketData exchange,
                                 messages::SettlType settl,
                                 messages::SecurityType type) { createSuscripcion(symbol, exchange, settl, type); };
    hooks.notifyWarning = [](const std::string& title, const std::string& message) {
        Notifier::INSTANCE().notifyWarning(QString::fromStdString(title), QString::fromStdString(message));
    };
    hooks.tellDisconnect = [](MessagePtr message) {
        if (auto actor = clientActor()) {
            SanitizerHandoff::release();
            caf::anon_send(actor, DecodedMessage{0, std::move(message)});
        }
    };
    hooks.tellNotification = [](const TransportingObjects& envelope) {
        if (auto actor = clientActor()) {
            SanitizerHandoff::release();
            caf::anon_send(actor, envelope);
        }
    };
    return hooks;
}

OrderDesk& Repository::orderDesk() {
    static OrderDesk desk([](const google::protobuf::Message& m) { return SessionStore::instance().sendMessage(m); },
                          [] { return username().value_or(QString()); }, [] { return user(); });
    return desk;
}

void Repository::resetForTests() {
    SessionStore::instance().resetForTests();
    MarketModel::instance().resetForTests();
    OrdersModel::instance().resetForTests();
    AccountModel::instance().resetForTests();
    UserModel::instance().resetForTests();
    CandleHistory::instance().clearForTests();
    PasswordChange::resetForTests();
}
