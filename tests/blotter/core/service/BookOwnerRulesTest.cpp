// Whose a book level is, by the user's record and the house settings.
#include "blotter/service/BookOwnerRules.h"

#include "blotter/Repository.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "module/protocolbuff/generator/TopicGenerator.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <optional>
#include <vector>

namespace {

using Owner = BookSideModel::Owner;

OrderBookEntry levelOf(const std::string& account, const std::string& operatorCode) {
    return OrderBookEntry("id", std::nullopt, "SQM-B", account, operatorCode, messages::BCS, 500, 100);
}

messages::User user(const std::string& username, std::vector<std::string> accounts) {
    messages::User u;
    u.set_username(username);
    for (const auto& a : accounts)
        u.add_account(a);
    return u;
}

BookOwnerRules::Settings house() {
    BookOwnerRules::Settings s;
    s.houseAccount = QStringLiteral("9000");
    s.houseOperatorCode = QStringLiteral("NQ1");
    s.highlightUsers = {QStringLiteral("mesa"), QStringLiteral("jefe")};
    return s;
}

TEST(BookOwnerRules, OwnersInTheirOrder) {
    const auto ana = user("ana", {"1234", "5678"});
    const auto mesa = user("mesa", {"1234"});
    const auto withEmptyAccount = user("mesa", {"", "1234"});
    auto noHouseAccount = house();
    noHouseAccount.houseAccount.clear();
    auto noOperatorCode = house();
    noOperatorCode.houseOperatorCode.clear();
    struct Case {
        const char* name;
        std::string account;
        std::string operatorCode;
        std::optional<messages::User> user;
        BookOwnerRules::Settings settings;
        Owner expected;
    };
    const std::vector<Case> cases{
        {"own account", "5678", "X", ana, house(), Owner::OwnAccount},
        {"house account", "9000", "X", ana, house(), Owner::HouseAccount},
        {"house account that is also the user's", "9000", "NQ1", user("ana", {"9000"}), house(), Owner::HouseAccount},
        {"own account with the house operator code", "1234", "NQ1", mesa, house(), Owner::OwnAccount},
        {"house operator, highlighted user", "7777", "NQ1", mesa, house(), Owner::HouseOperator},
        {"house operator, other user", "7777", "NQ1", ana, house(), Owner::Plain},
        {"house operator, empty account, highlighted user", "", "NQ1", mesa, house(), Owner::HouseOperator},
        {"empty account, empty house account", "", "X", ana, noHouseAccount, Owner::Plain},
        {"empty account, user holds an empty account", "", "X", withEmptyAccount, noHouseAccount, Owner::Plain},
        {"no operator code set, level without operator", "7777", "", mesa, noOperatorCode, Owner::Plain},
        {"before the user record: house account", "9000", "NQ1", std::nullopt, house(), Owner::Plain},
        {"before the user record: house operator", "7777", "NQ1", std::nullopt, house(), Owner::Plain},
        {"account differs in a blank", "5678 ", "X", ana, house(), Owner::Plain},
        {"house account differs in a blank", " 9000", "X", ana, house(), Owner::Plain},
        {"operator differs in case", "7777", "nq1", mesa, house(), Owner::Plain},
        {"login differs in case", "7777", "NQ1", user("MESA", {}), house(), Owner::Plain},
        {"plain", "7777", "X", ana, house(), Owner::Plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = levelOf(c.account, c.operatorCode);
        EXPECT_EQ(BookOwnerRules::classify(entry, c.user ? &*c.user : nullptr, c.settings), c.expected);
    }
}

// The ten-book panes: own account, then the house broker for a highlighted user, then plain;
// no house-account style.
TEST(BookOwnerRules, PaneOwners) {
    const auto ana = user("ana", {"1234"});
    const auto mesa = user("mesa", {"1234"});
    auto broker = house();
    broker.houseBrokerCode = QStringLiteral("035");
    struct Case {
        const char* name;
        std::string account;
        std::string operatorCode;
        std::optional<messages::User> user;
        Owner expected;
    };
    const std::vector<Case> cases{
        {"own account with the house broker", "1234", "035", ana, Owner::OwnAccount},
        {"house broker, other client's account, highlighted user", "7777", "035", mesa, Owner::HouseOperator},
        {"house broker, empty account, highlighted user", "", "035", mesa, Owner::HouseOperator},
        {"house broker, user not highlighted", "", "035", ana, Owner::Plain},
        {"house account is no pane owner", "9000", "X", ana, Owner::Plain},
        {"broker code differs by a blank", "", "035 ", mesa, Owner::Plain},
        {"before the user record", "1234", "035", std::nullopt, Owner::Plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = levelOf(c.account, c.operatorCode);
        EXPECT_EQ(BookOwnerRules::classifyPane(entry, c.user ? &*c.user : nullptr, broker), c.expected);
    }
    // An unset broker code marks no level, not even one without an operator.
    EXPECT_EQ(BookOwnerRules::classifyPane(levelOf("", ""), &mesa, house()), Owner::Plain);
}

TEST(BookOwnerRules, SettingsComeFromTheRepository) {
    Repository::properties.clear();
    auto empty = BookOwnerRules::Settings::fromRepository();
    EXPECT_TRUE(empty.houseAccount.isEmpty());
    EXPECT_TRUE(empty.houseOperatorCode.isEmpty());
    EXPECT_TRUE(empty.highlightUsers.isEmpty());

    Repository::properties.setProperty("houseAccount", "9000");
    Repository::properties.setProperty("houseOperatorCode", "NQ1");
    Repository::properties.setProperty("highlightUsers", " mesa, jefe ,,");
    Repository::properties.setProperty("houseBrokerCode", "035");
    const auto s = BookOwnerRules::Settings::fromRepository();
    EXPECT_EQ(s.houseBrokerCode, QStringLiteral("035"));
    EXPECT_EQ(s.houseAccount, QStringLiteral("9000"));
    EXPECT_EQ(s.houseOperatorCode, QStringLiteral("NQ1"));
    EXPECT_EQ(s.highlightUsers, (QStringList{QStringLiteral("mesa"), QStringLiteral("jefe")}));
    Repository::properties.clear();
}

// A user record installs the rules on every side; a later record replaces them.
TEST(BookOwnerRules, InstallingARecordReachesTheBooksAndALaterOneReplacesIt) {
    Repository::properties.clear();
    Repository::properties.setProperty("houseAccount", "9000");
    BookSideModel side(BookSideModel::Side::Ask);
    side.replaceAll({std::make_shared<const OrderBookEntry>(levelOf("1234", "")),
                     std::make_shared<const OrderBookEntry>(levelOf("9000", ""))});
    int repaints = 0;
    QObject::connect(&side, &QAbstractItemModel::dataChanged, [&] { ++repaints; });
    auto owner = [&](int row) { return Owner(side.data(side.index(row, 0), BookSideModel::OwnerRole).toInt()); };
    EXPECT_EQ(owner(0), Owner::Plain);
    EXPECT_EQ(owner(1), Owner::Plain);

    BookOwnerRules::install(user("ana", {"1234"}));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(owner(0), Owner::OwnAccount);
    EXPECT_EQ(owner(1), Owner::HouseAccount);

    BookOwnerRules::install(user("ana", {"5555"}));
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(owner(0), Owner::Plain);
    EXPECT_EQ(owner(1), Owner::HouseAccount);

    BookOwnerRules::uninstall();
    EXPECT_EQ(owner(1), Owner::Plain);
    Repository::properties.clear();
}

}  // namespace
