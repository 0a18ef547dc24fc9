#pragma once

// The client actor's tests: a journal of the models' signals, fakes of the pop-ups and the
// sound, and a recorder of what is sent. Every signal and call is written as one line into a
// shared journal, in the order they happen.

#include "support/SentMessages.h"
#include "blotter/Repository.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"
#include "blotter/utils/SoundPlayer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <google/protobuf/message.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clienttest {

struct Journal {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    // What was sent (created by the fixture once the repository is reset).
    std::unique_ptr<SentMessages> sent;

    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    bool has(const std::string& part) const {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::size_t size() const {
        std::lock_guard lock(mutex);
        return lines.size();
    }
    template <typename T>
    std::vector<T> sentOf() const {
        return sent ? sent->of<T>() : std::vector<T>{};
    }
    std::size_t sentCount() const { return sent ? sent->size() : 0; }
};

// Writes every signal of the four models into the journal while connected. A screen connects
// the same way, so what the journal sees is what an open screen would be told.
class ModelJournal {
public:
    explicit ModelJournal(Journal& j) : j_(j) {}

    void connectAll() {
        disconnectAll();
        context_ = std::make_unique<QObject>();
        auto* c = context_.get();
        auto& market = MarketModel::instance();
        auto& orders = OrdersModel::instance();
        auto& account = AccountModel::instance();
        auto& user = UserModel::instance();
        QObject::connect(&orders, &OrdersModel::ordersChanged, c, [this](std::size_t n) { add("ordersChanged:", n); });
        QObject::connect(&orders, &OrdersModel::basketChanged, c,
                         [this](const std::string& id) { j_.add("basketChanged:" + id); });
        QObject::connect(&orders, &OrdersModel::preselectChanged, c,
                         [this](const std::vector<messages::Order>& o) { add("preselect:", o.size()); });
        QObject::connect(&user, &UserModel::consoleAppended, c,
                         [this](const std::vector<messages::Notification>& rows) {
                             for (const auto& r : rows)
                                 j_.add("console:" + r.title());
                         });
        QObject::connect(&user, &UserModel::adminChanged, c, [this](bool on) { add("admin:", on); });
        QObject::connect(&user, &UserModel::lightChanged, c, [this](bool on) { add("light:", on); });
        QObject::connect(&user, &UserModel::dayModeChanged, c, [this](bool on) { add("dayMode:", on); });
        QObject::connect(&user, &UserModel::connectionChanged, c, [this](bool on) { add("connected:", on); });
        QObject::connect(&user, &UserModel::userChanged, c,
                         [this](const messages::User& u) { j_.add("user:" + u.username()); });
        QObject::connect(&user, &UserModel::newsAppended, c,
                         [this](std::size_t first, std::size_t count) { add("news:", first, count); });
        QObject::connect(&user, &UserModel::userListChanged, c, [this](const messages::UserList& u) {
            add("users:", static_cast<std::size_t>(u.users_size()));
        });
        QObject::connect(&market, &MarketModel::dollarQuoteChanged, c,
                         [this](const messages::Statistic& s) { j_.add("dollar:" + s.symbol()); });
        QObject::connect(&market, &MarketModel::tradeGeneralesAppended, c,
                         [this](std::size_t first, std::size_t count) { add("tape:", first, count); });
        QObject::connect(&market, &MarketModel::tradeGeneralArrived, c,
                         [this](std::size_t n) { add("tapeCount:", n); });
        QObject::connect(&market, &MarketModel::portfolioResponse, c,
                         [this](const messages::PortfolioResponse& r) { j_.add("portfolio:" + r.nameportfolio()); });
        QObject::connect(&account, &AccountModel::positionsChanged, c,
                         [this](const messages::SnapshotPositions& s) { j_.add("positions:" + s.id()); });
        QObject::connect(&account, &AccountModel::custodyChanged, c,
                         [this](const messages::SnapshotPositionHistory& s) { j_.add("custody:" + s.id()); });
        QObject::connect(&account, &AccountModel::balanceChanged, c,
                         [this](const messages::Balance& b) { j_.add("balance:" + b.cuenta()); });
        QObject::connect(&account, &AccountModel::patrimonioChanged, c,
                         [this](const messages::Patrimonio&) { j_.add("patrimonio"); });
        QObject::connect(&account, &AccountModel::simultaneasChanged, c,
                         [this](const messages::SnapshotSimultaneas& s) { j_.add("simultaneas:" + s.account()); });
        QObject::connect(&account, &AccountModel::prestamosChanged, c,
                         [this](const messages::SnapshotPrestamos& s) { j_.add("prestamos:" + s.account()); });
        QObject::connect(&account, &AccountModel::accountDataCleared, c, [this] { j_.add("accountCleared"); });
    }
    // Like every screen closing: the connections end with their context.
    void disconnectAll() { context_.reset(); }

private:
    template <typename... N>
    void add(const char* what, N... numbers) {
        std::string line = what;
        bool first = true;
        ((line += (first ? "" : ":") + std::to_string(numbers), first = false), ...);
        j_.add(line);
    }

    Journal& j_;
    std::unique_ptr<QObject> context_;
};

class FakePresenter : public PopupPresenter {
public:
    explicit FakePresenter(Journal& j) : j_(j) {}
    void setStage(QWidget*) override {}
    void show(const PopupNotification& popup) override {
        j_.add("popup:" + popup.TITLE.toStdString() + "|" + popup.MESSAGE.toStdString());
    }
    void stop() override {}

private:
    Journal& j_;
};

class FakeSound : public SoundPlayer {
public:
    explicit FakeSound(Journal& j) : j_(j) {}
    void play(Sound s) override {
        j_.add(std::string("sound:") + (s == Sound::New ? "new" : s == Sound::Trade ? "trade" : "rejected"));
    }

private:
    Journal& j_;
};

// Lets the UI thread run what is posted to it, the orders model's later slices included.
inline void drain() {
    // What is handed over a slice a turn (orders, user lists) is run to its end.
    for (int i = 0;
         i < 3 || OrdersModel::instance().queuedSteps() > 0 || (UserModel::instance().pendingForUi() > 0 && i < 10000);
         ++i) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents();
    }
}

// Runs the UI thread's queue until the condition holds (a safety net against a hang, not a measure).
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        drain();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    drain();
    return condition();
}

// A repository with the fakes installed; everything is undone at the end.
class ClientFixtureBase {
public:
    ClientFixtureBase() : models(journal) {
        Repository::resetForTests();
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(std::make_shared<FakePresenter>(journal));
        Repository::setSoundPlayer(std::make_shared<FakeSound>(journal));
        journal.sent = std::make_unique<SentMessages>();
    }
    ~ClientFixtureBase() {
        drain();
        models.disconnectAll();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        journal.sent.reset();
        Repository::resetForTests();
    }

    Journal journal;
    ModelJournal models;
};

}  // namespace clienttest
