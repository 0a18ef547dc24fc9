#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "blotter/base/FrameTick.h"
#include "blotter/model/OrdersModel.h"
#include "marketdata.pb.h"

namespace modeltest {

// The watch list's eighteen column titles, in their order.
inline const QStringList& watchListHeaders() {
    static const QStringList headers{"Instrumento",
                                     "Condición",
                                     "Variación Porcentual",
                                     "Mercado",
                                     "Qty Compra",
                                     "Px Compra",
                                     "Px Venta",
                                     "Qty Venta",
                                     "Apertura",
                                     "Ultimo",
                                     "Mayor",
                                     "Menor",
                                     "Monto",
                                     "Volumen",
                                     "VWAP",
                                     "Desbalance teórico",
                                     "Precio teórico",
                                     "Monto teórico"};
    return headers;
}

// The frame clock run by hand, `frame` a display frame, on a time the test moves; unpaced and
// running by itself again once gone.
class PacedClock {
public:
    PacedClock(std::chrono::microseconds frame, std::chrono::nanoseconds start) : frame_(frame), now_(start) {
        FrameTick::setManualForTests(true);
        FrameTick::setInterval(frame);
        FrameTick::setNowForTests([this] { return now_; });
    }
    ~PacedClock() {
        FrameTick::setNowForTests(nullptr);
        FrameTick::tick();
        FrameTick::setManualForTests(false);
        FrameTick::setInterval(std::chrono::microseconds(0));
    }
    PacedClock(const PacedClock&) = delete;
    PacedClock& operator=(const PacedClock&) = delete;
    // The next display frame's tick, as the clock runs one by itself.
    void nextFrame() {
        now_ += frame_;
        FrameTick::tickAsFrameForTests();
    }

private:
    std::chrono::microseconds frame_;
    std::chrono::nanoseconds now_;
};

// Runs everything posted to the UI thread so far, the orders model's later slices included.
inline void drain() {
    QCoreApplication::sendPostedEvents(nullptr, 0);
    while (OrdersModel::instance().queuedSteps() > 0)
        QCoreApplication::sendPostedEvents(nullptr, 0);
}

// Runs fn on another thread and waits for it.
template <typename Fn>
void onWorker(Fn fn) {
    std::thread worker(fn);
    worker.join();
}

// Counts the change signals an item model emits.
struct ModelSignals {
    int reset = 0;
    int inserted = 0;
    int removed = 0;
    int dataChanged = 0;
    int moved = 0;
    int layout = 0;
    int total() const { return reset + inserted + removed + dataChanged + moved + layout; }

    // The counter is the connections' context: they end with it, and a model that outlives it
    // (as every book side does) never calls into a counter that is gone.
    explicit ModelSignals(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::modelReset, &context_, [this] { ++reset; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context_, [this] { ++inserted; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context_, [this] { ++removed; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context_, [this] { ++dataChanged; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &context_, [this] { ++moved; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &context_, [this] { ++layout; });
    }

private:
    QObject context_;
};

inline messages::DataBook level(double price, double size, const std::string& account = "",
                                const std::string& operatorCode = "",
                                messages::SecurityExchangeMarketData exchange = messages::BCS) {
    messages::DataBook l;
    l.set_price(price);
    l.set_size(size);
    l.set_account(account);
    l.set_operator_(operatorCode);
    l.set_securityexchange(exchange);
    l.set_symbol("SQM-B");
    return l;
}

// The subscription of the book most tests use.
inline messages::Subscribe subscribe() {
    messages::Subscribe s;
    s.set_symbol("SQM-B");
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    return s;
}

// A statistic of a BCS T2 share, named and no more.
inline messages::Statistic statisticOf(const std::string& symbol) {
    messages::Statistic s;
    s.set_symbol(symbol);
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    return s;
}

}  // namespace modeltest
