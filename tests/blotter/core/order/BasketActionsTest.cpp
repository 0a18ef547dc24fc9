// The basket button's confirmation text, the tab's questions, the totals without the orders
// taken out, those removals kept across a restart, and the template handed to the desktop from
// a private copy. What a tab's buttons send is the order desk's (desk/OrderDeskTest).
#include "blotter/order/BasketActions.h"
#include "blotter/Repository.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/order/BasketTemplate.h"
#include "blotter/utils/BasketRemovals.h"
#include "support/TempDir.h"

#include "BasketDesk.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

namespace {

using namespace messages;

TEST(BasketQuestions, NameEachOrderByItsSideQuantityAndSymbol) {
    Order o;
    o.set_symbol("SQM-B");
    o.set_orderqty(1500);
    o.set_price(40);
    for (auto [side, name] : {std::pair{BUY, "Compra 1.500 SQM-B"}, std::pair{SELL, "Venta 1.500 SQM-B"},
                              std::pair{SELL_SHORT, "Venta corta 1.500 SQM-B"}}) {
        o.set_side(side);
        EXPECT_EQ(BasketActions::orderName(o), QString::fromUtf8(name));
    }
}

Order basketOrder(const std::string& id, Side side, double qty, double price, OrderStatus status, double cum = 0,
                  double avg = 0) {
    Order o;
    o.set_id(id);
    o.set_side(side);
    o.set_orderqty(qty);
    o.set_price(price);
    o.set_ordstatus(status);
    o.set_cumqty(cum);
    o.set_avgprice(avg);
    return o;
}

// The broker's totals of a basket less some of its orders are the broker's totals of the rest.
TEST(BasketTotalsWithoutRemovedOrders, AreTheTotalsOfTheOrdersLeft) {
    const std::vector<Order> orders = {
        basketOrder("P1", BUY, 10, 6000, PENDING_NEW), basketOrder("P2", SELL, 20, 1000, PENDING_NEW),
        basketOrder("F1", BUY, 100, 10, FILLED, 100, 9.5), basketOrder("W1", SELL, 50, 20, PARTIALLY_FILLED, 10, 21),
        basketOrder("C1", SELL_SHORT, 30, 5, CANCELED, 4, 5)};
    const std::vector<std::vector<std::string>> removals = {{},     {"P1"},       {"P1", "P2"},
                                                            {"W1"}, {"C1", "F1"}, {"P1", "P2", "F1", "W1", "C1"}};
    for (const auto& ids : removals) {
        Basket all;
        all.set_basketid("MIX");
        Basket kept = all;
        std::vector<Order> removed;
        for (const auto& o : orders) {
            *all.add_orders() = o;
            if (std::find(ids.begin(), ids.end(), o.id()) != ids.end())
                removed.push_back(o);
            else
                *kept.add_orders() = o;
        }
        BasketDesk::total(all);
        BasketDesk::total(kept);
        all.clear_orders();
        kept.clear_orders();
        const Basket shown = BasketActions::withoutOrders(all, removed);
        const std::string trace = ids.empty() ? std::string("none") : ids.front() + " +" + std::to_string(ids.size());
        EXPECT_EQ(shown.basketid(), "MIX") << trace;
        for (int column = BasketTotalsModel::NBuy; column < BasketTotalsModel::ColumnCount; ++column)
            EXPECT_NEAR(BasketTotalsModel::value(shown, column), BasketTotalsModel::value(kept, column), 1e-9)
                << trace << " column " << column;
    }
}

// A removal outlives the terminal: a store read again from the same file, as the next start
// does, still has it, for that basket only.
TEST(BasketRemovalsAcrossARestart, KeepEachBasketsRemovedOrdersInTheUsersFile) {
    TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "anabasketRemovals.json").string());
    const std::vector<Order> pending = {basketOrder("P1", BUY, 10, 6000, PENDING_NEW),
                                        basketOrder("P2", BUY, 5, 6000, PENDING_NEW)};
    {
        BasketActions tab(std::make_shared<BasketRemovals>(file));
        tab.setBasket("CESTA");
        tab.removed("P1");
        ASSERT_EQ(tab.toSend(pending).size(), 1u);
    }
    // Two tabs of one run, each with the file as it read it: neither drops the other's removal.
    auto first = std::make_shared<BasketRemovals>(file);
    auto second = std::make_shared<BasketRemovals>(file);
    EXPECT_TRUE(first->add("OTRA", "X1"));
    EXPECT_TRUE(second->add("CESTA", "P2"));

    BasketActions restarted(std::make_shared<BasketRemovals>(file));
    restarted.setBasket("CESTA");
    EXPECT_TRUE(restarted.wasRemoved("P1"));
    EXPECT_TRUE(restarted.wasRemoved("P2"));
    EXPECT_TRUE(restarted.toSend(pending).empty());
    restarted.setBasket("OTRA");
    EXPECT_FALSE(restarted.wasRemoved("P1")) << "another basket's order of the same id";
    EXPECT_TRUE(restarted.wasRemoved("X1"));
    EXPECT_EQ(std::filesystem::status(dir.path() / "anabasketRemovals.json").permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(BasketRemovalsAcrossARestart, ACorruptFileIsKeptAsideAndAnUnwritableOneStillHoldsThisRun) {
    TempDir dir;
    const auto path = dir.path() / "anabasketRemovals.json";
    std::ofstream(path) << "{\"CESTA\": [\"P1\"";
    BasketRemovals store(QString::fromStdString(path.string()));
    EXPECT_FALSE(store.contains("CESTA", "P1"));
    EXPECT_EQ(readFile(dir.path() / "anabasketRemovals.json.bad"), "{\"CESTA\": [\"P1\"");
    EXPECT_TRUE(store.add("CESTA", "P2"));
    EXPECT_TRUE(BasketRemovals(QString::fromStdString(path.string())).contains("CESTA", "P2"));
    // Entries of another shape are skipped, the rest read.
    std::ofstream(path, std::ios::trunc) << R"({"CESTA": ["P3", 7], "OTRA": "P4"})";
    const BasketRemovals mixed(QString::fromStdString(path.string()));
    EXPECT_TRUE(mixed.contains("CESTA", "P3"));
    EXPECT_FALSE(mixed.contains("OTRA", "P4"));

    BasketActions tab(
        std::make_shared<BasketRemovals>(QString::fromStdString((dir.path() / "missing" / "f.json").string())));
    tab.setBasket("CESTA");
    // The store cannot write there: the caller hears so, and the removal holds for this run.
    EXPECT_FALSE(tab.removed("P9"));
    EXPECT_TRUE(tab.wasRemoved("P9"));
    BasketActions kept(std::make_shared<BasketRemovals>(QString::fromStdString(path.string())));
    kept.setBasket("CESTA");
    EXPECT_TRUE(kept.removed("P10"));
}

// A removal the disk did not keep holds until the terminal closes, as the notice says: the store
// a tab gets after a drop, another user's session and the same user's return still has it.
TEST(BasketRemovalsAcrossARestart, WhatTheDiskDidNotKeepHoldsThroughAnotherUsersSession) {
    TempDir dir;
    Repository::resetForTests();
    ConfigManager::setHomeFolder(QString::fromStdString(dir.path().string()));
    Repository::setUsername(QStringLiteral("demo"));
    auto store = BasketRemovals::forSessionUser();
    // The file cannot be replaced nor set aside (folders in its place and in the place kept for
    // it): the removal holds in memory only.
    const std::string file = store->file().toStdString();
    std::filesystem::create_directories(std::filesystem::path(file) / "ocupado");
    std::filesystem::create_directories(std::filesystem::path(file + ".bad") / "ocupado");
    EXPECT_FALSE(store->add("RST-A", "CHILE"));
    store.reset();
    struct Step {
        const char* what;
        const char* user;
    } steps[] = {{"same user again", "demo"}, {"user changed", "otro"}, {"back to the first user", "demo"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Repository::setUsername(QString::fromUtf8(step.user));
        BasketActions tab(BasketRemovals::forSessionUser());
        tab.setBasket("RST-A");
        const bool first = std::string(step.user) == "demo";
        EXPECT_EQ(tab.wasRemoved("CHILE"), first);
        EXPECT_EQ(tab.toSend({basketOrder("CHILE", BUY, 100, 6000, PENDING_NEW)}).empty(), first);
    }
    ConfigManager::setHomeFolder(std::nullopt);
    Repository::resetForTests();
}

class BasketTemplateFile : public ::testing::Test {
protected:
    void TearDown() override { BasketTemplate::setOpener(nullptr); }
    QString writeResource(const std::string& bytes) {
        const auto path = dir.path() / "basket.xlsx";
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path.string());
    }
    TempDir dir;
    std::vector<QString> opened;
};

TEST_F(BasketTemplateFile, OpensAPrivateCopyAndReportsEveryFailure) {
    const QString resource = writeResource(std::string("PK\x03\x04 sheet"));
    bool answer = true;
    BasketTemplate::setOpener([&](const QString& path) {
        opened.push_back(path);
        return answer;
    });
    ASSERT_TRUE(BasketTemplate::open(resource));
    ASSERT_EQ(opened.size(), 1u);
    const QFileInfo copy(opened[0]);
    EXPECT_NE(copy.absoluteFilePath(), QFileInfo(resource).absoluteFilePath());
    EXPECT_EQ(copy.fileName(), QStringLiteral("basket.xlsx"));
    QFile file(opened[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("PK\x03\x04 sheet"));
    // Only this user may enter the folder or touch the file.
    const auto folder = QFileInfo(copy.absolutePath()).permissions();
    EXPECT_EQ(folder & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(folder & QFileDevice::ExeOwner);
    EXPECT_EQ(copy.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), QFileDevice::Permissions());

    // Opened again: a fresh copy, even after the user changed the last one.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("edited");
    file.close();
    ASSERT_TRUE(BasketTemplate::open(resource));
    QFile again(opened.back());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("PK\x03\x04 sheet"));

    // The desktop refuses; the resource is missing (the opener is then not asked).
    answer = false;
    EXPECT_FALSE(BasketTemplate::open(resource));
    opened.clear();
    EXPECT_FALSE(BasketTemplate::open(QString::fromStdString((dir.path() / "missing.xlsx").string())));
    EXPECT_TRUE(opened.empty());
}

}  // namespace
