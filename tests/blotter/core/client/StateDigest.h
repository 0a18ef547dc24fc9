#pragma once

// One digest of everything in the repository that the server's messages replace or grow: every
// book (levels, statistic, tape), the market's kept data, the orders, the account data and the
// user's. Two runs over the same messages must end with the same digest, whatever order the
// pools handled them in; parts() names what differs when they do not.

#include "blotter/model/AccountModel.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/model/market/TradeListModel.h"
#include "blotter/model/UserModel.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMetaProperty>

#include <google/protobuf/message.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace clienttest {

struct StateDigest {
    // Part name -> its canonical text.
    std::map<std::string, std::string> parts;

    QByteArray digest() const {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const auto& [name, text] : parts) {
            hash.addData(QByteArray::fromStdString(name + "\n"));
            hash.addData(QByteArray::fromStdString(text + "\n"));
        }
        return hash.result().toHex();
    }
    // The parts whose texts differ from other's (either side's missing parts included).
    std::vector<std::string> differingParts(const StateDigest& other) const {
        std::vector<std::string> out;
        for (const auto& [name, text] : parts) {
            auto it = other.parts.find(name);
            if (it == other.parts.end() || it->second != text)
                out.push_back(name);
        }
        for (const auto& [name, text] : other.parts)
            if (!parts.count(name))
                out.push_back(name);
        return out;
    }
};

inline std::string textOf(const google::protobuf::Message& m) { return m.ShortDebugString(); }

// Every property the views bind to, by name.
inline std::string textOf(const QObject& object) {
    std::string out;
    const QMetaObject* meta = object.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        out += std::string(p.name()) + "=" + p.read(&object).toString().toStdString() + ";";
    }
    return out;
}

inline std::string textOf(const BookSideModel& side) {
    std::string out;
    for (const auto& row : side.rows())
        out += std::to_string(row->getPriceValue()) + "x" + std::to_string(row->getSizeValue()) + " " +
               row->getOperator().toStdString() + " " + row->getAccount().toStdString() + "\n";
    return out;
}

inline std::string textOf(const TradeListModel& tape) {
    std::string out;
    for (int i = 0; i < tape.size(); ++i)
        out += textOf(*tape.tradeAt(i)) + "\n";
    return out;
}

inline std::string textOf(const OrdersModel::OrderRow& row) { return textOf(row.order); }

template <typename T>
std::string textOf(const std::optional<T>& m) {
    return m ? textOf(*m) : std::string("-");
}

template <typename T>
std::string textOfAll(const std::vector<T>& list) {
    std::string out;
    for (const auto& m : list)
        out += textOf(m) + "\n";
    return out;
}

// Reads the state on the UI thread once everything handed to it has run (call drain() first).
// The accounts named are the keys of the account data without a listing of their own.
inline StateDigest captureState(const std::vector<std::string>& accounts = {}) {
    StateDigest d;
    auto& market = MarketModel::instance();
    auto books = market.books();
    std::sort(books.begin(), books.end(), [](const auto& a, const auto& b) { return a->getId() < b->getId(); });
    for (const auto& book : books) {
        const std::string key = "book " + book->getId();
        d.parts[key + " bids"] = textOf(*book->getBidBook());
        d.parts[key + " asks"] = textOf(*book->getAskBook());
        d.parts[key + " statistic"] = textOf(*book->getStatisticVO());
        d.parts[key + " trades"] = textOf(*book->getTradesVO());
    }
    d.parts["dollar quote"] = textOf(market.dolarStatistic());
    d.parts["exchange statistics"] = textOf(market.stats());
    d.parts["ten-book layout"] = textOf(market.multibook());
    d.parts["watch-list answer"] = textOf(market.lastPortfolioResponse());
    d.parts["market tape"] = textOfAll(market.tradeGenerales());
    std::string symbols;
    for (const auto& s : market.getAllSymbols())
        symbols += s.toStdString() + "\n";
    d.parts["instruments"] = symbols;

    auto& orders = OrdersModel::instance();
    d.parts["working orders"] = textOfAll(orders.workingOrders());
    d.parts["executed orders"] = textOfAll(orders.executedOrders());
    std::string baskets;
    for (const auto& id : orders.basketIds())
        if (const auto b = orders.basket(id))
            baskets += id + ": " + textOf(b->totals) + "\n" + textOfAll(b->orders);
    d.parts["baskets"] = baskets;
    const auto preselect = orders.preselect();
    d.parts["pre-typed orders"] = preselect ? textOfAll(*preselect) : std::string("-");

    auto& account = AccountModel::instance();
    d.parts["positions"] = textOfAll(account.allPositions());
    d.parts["balances"] = textOfAll(account.allBalances());
    d.parts["patrimony"] = textOfAll(account.allPatrimonios());
    for (const auto& a : accounts) {
        d.parts["custody " + a] = textOf(account.custody(a));
        d.parts["simultaneous " + a] = textOf(account.simultaneas(a));
        d.parts["loans " + a] = textOf(account.prestamos(a));
    }

    auto& user = UserModel::instance();
    d.parts["user"] = textOf(user.user());
    d.parts["user list"] = textOf(user.userList());
    d.parts["news"] = textOfAll(user.newsList());
    d.parts["console"] = textOfAll(user.consoleNotifications());
    return d;
}

}  // namespace clienttest
