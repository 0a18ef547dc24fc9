#pragma once

// Fakes of the screens, the pop-ups, the sound and the link for the client actor's tests: every
// call they get is written as one line into a shared journal.

#include "blotter/Repository.h"
#include "blotter/core/AccountSnapshotScreen.h"
#include "blotter/core/AdminScreen.h"
#include "blotter/core/BalanceScreen.h"
#include "blotter/core/BasketScreen.h"
#include "blotter/core/BookPaneScreen.h"
#include "blotter/core/ConsoleScreen.h"
#include "blotter/core/CustodyScreen.h"
#include "blotter/core/FooterScreen.h"
#include "blotter/core/MainScreen.h"
#include "blotter/core/NewsScreen.h"
#include "blotter/core/OrdersScreen.h"
#include "blotter/core/PreselectScreen.h"
#include "blotter/core/UserScreen.h"
#include "blotter/model/BookVO.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"
#include "blotter/utils/SoundPlayer.h"

#include <QtCore/QCoreApplication>

#include <google/protobuf/message.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clienttest {

struct Journal {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<google::protobuf::Message>> sent;

    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    bool has(const std::string& part) const {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::size_t size() const {
        std::lock_guard lock(mutex);
        return lines.size();
    }
    template <typename T>
    std::vector<T> sentOf() const {
        std::lock_guard lock(mutex);
        std::vector<T> out;
        for (const auto& m : sent)
            if (m->GetDescriptor() == T::descriptor())
                out.push_back(static_cast<const T&>(*m));
        return out;
    }
};

class FakeScreens : public OrdersScreen, public BasketScreen, public ConsoleScreen, public FooterScreen,
                    public MainScreen, public NewsScreen, public BalanceScreen, public CustodyScreen,
                    public AccountSnapshotScreen, public PreselectScreen, public AdminScreen, public UserScreen,
                    public BookPaneScreen {
public:
    explicit FakeScreens(Journal& j) : j_(j) {}
    void registerAll() {
        Repository::ordersScreens().add(this);
        Repository::basketScreens().add(this);
        Repository::consoleScreens().add(this);
        Repository::footerScreens().add(this);
        Repository::mainScreens().add(this);
        Repository::newsScreens().add(this);
        Repository::balanceScreens().add(this);
        Repository::custodyScreens().add(this);
        Repository::simultaneasScreens().add(this);
        Repository::prestamosScreens().add(this);
        Repository::preselectScreens().add(this);
        Repository::adminScreens().add(this);
        Repository::userScreens().add(this);
        Repository::bookPanes().add(this);
    }

    void ordersChanged(std::size_t n) override { j_.add("ordersChanged:" + std::to_string(n)); }
    void basketChanged(const std::string& id) override { j_.add("basketChanged:" + id); }
    void addNotifications(const std::vector<messages::Notification>& rows) override {
        for (const auto& r : rows)
            j_.add("console:" + r.title());
    }
    void updateDollarStatistics(const messages::Statistic& s) override { j_.add("dollar:" + s.symbol()); }
    void setAdminVisible(bool admin) override { j_.add(std::string("admin:") + (admin ? "1" : "0")); }
    void tradeGeneralesAppended(std::size_t first, std::size_t count) override {
        j_.add("tape:" + std::to_string(first) + ":" + std::to_string(count));
    }
    void setTradesGeneralesText(const QString& text) override { j_.add("tab:" + text.toStdString()); }
    void addDatosDeMercado(const messages::PortfolioResponse& r) override { j_.add("portfolio:" + r.nameportfolio()); }
    void addSnpashot(const messages::SnapshotPositions& s) override { j_.add("positions:" + s.id()); }
    void isLight(bool light) override { j_.add(std::string("light:") + (light ? "1" : "0")); }
    void setDayMode() override { j_.add("day"); }
    void setNightMode() override { j_.add("night"); }
    void newsAppended(std::size_t first, std::size_t count) override {
        j_.add("news:" + std::to_string(first) + ":" + std::to_string(count));
    }
    void updateBalance(const messages::Balance& b) override { j_.add("balance:" + b.cuenta()); }
    void updateTreeTableView(const messages::Patrimonio&) override { j_.add("patrimonio"); }
    void removeData() override { j_.add("removeData"); }
    void addPositions(const messages::SnapshotPositionHistory& s) override { j_.add("custody:" + s.id()); }
    void clear() override { j_.add("custodyClear"); }
    void addSnapshot(const messages::SnapshotSimultaneas& s) override { j_.add("simultaneas:" + s.account()); }
    void addSnapshot(const messages::SnapshotPrestamos& s) override { j_.add("prestamos:" + s.account()); }
    void setPreselect(const std::vector<messages::Order>& o) override { j_.add("preselect:" + std::to_string(o.size())); }
    void updateUsers(const messages::UserList& u) override { j_.add("users:" + std::to_string(u.users_size())); }
    void applyUser(const messages::User& u) override { j_.add("applyUser:" + u.username()); }
    std::string idSubscribeBook() const override { return paneTopic; }
    void update(BookVO& book) override { j_.add("pane:" + book.getId()); }

    std::string paneTopic;

private:
    Journal& j_;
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

inline void drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents();
    }
}

// Runs the UI thread's queue until the condition holds (a safety net against a hang, not a measure).
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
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
    ClientFixtureBase() : screens(journal) {
        Repository::resetForTests();
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(std::make_shared<FakePresenter>(journal));
        Repository::setSoundPlayer(std::make_shared<FakeSound>(journal));
        Repository::setSenderForTests([this](const google::protobuf::Message& m) {
            std::shared_ptr<google::protobuf::Message> copy(m.New());
            copy->CopyFrom(m);
            std::lock_guard lock(journal.mutex);
            journal.sent.push_back(std::move(copy));
            return true;
        });
    }
    ~ClientFixtureBase() {
        drain();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        Repository::resetForTests();
    }

    Journal journal;
    FakeScreens screens;
};

} // namespace clienttest
