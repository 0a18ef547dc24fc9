#pragma once
// Baskets as a trader makes them against the local trading server: lines of the clipboard
// format pasted into the basket window, the question answered yes, the server's basket back as
// its tab. The files the terminal keeps for the user (removed basket orders) go to a folder of
// the test's own.
#include "TradingServer.h"
#include "bktstrategy.pb.h"
#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/basket/BasketTabController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/utils/ConfigManager.h"
#include "support/MouseReach.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace basketpaste {

// One clipboard line of the basket format for the user "ana" (account CTA201, operator 031).
inline QString line(const char* side, double qty, const QString& price, const char* basket) {
    return QStringLiteral("%1\tCOPEC\tXSGO\t%2\tCTA201\t\t\t\tNQ\t%3\t\t031\tT2\tCS\t%4")
        .arg(QString::fromLatin1(side))
        .arg(qty)
        .arg(price, QString::fromLatin1(basket));
}

inline const QString kHeader = OrdersHelper::columns().join(QLatin1Char('\t'));

// The files the terminal keeps for the user (removed basket orders) in a folder of the test's own.
template <typename Base>
class WithOwnHome : public Base {
protected:
    void SetUp() override {
        ConfigManager::setHomeFolder(QString::fromStdString(home.path().string()));
        Base::SetUp();
    }
    void TearDown() override {
        Base::TearDown();
        ConfigManager::setHomeFolder(std::nullopt);
    }
    TempDir home;
};

// Pastes baskets on the fixture's server (`Base` has one, as MainWindowLogin does).
template <typename Base>
class WithBaskets : public WithOwnHome<Base> {
protected:
    void TearDown() override {
        OrdersHelper::setClipboardSource(nullptr);
        WithOwnHome<Base>::TearDown();
    }

    // The clipboard holds `text`; the basket button is pressed and its question answered yes.
    void paste(BasketController* window, const QString& text) {
        OrdersHelper::setClipboardSource([text] { return std::optional<QString>(text); });
        Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(window->basketCopy()));
    }

    // Pastes the lines under the template's header and waits for the server's basket and its tab.
    std::pair<messages::Basket, BasketTabController*> pasteBasket(BasketController* window, const std::string& id,
                                                                  const QStringList& lines) {
        const std::size_t before = this->server->template receivedOf<messages::Basket>().size();
        paste(window, kHeader + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        const auto baskets = [&] { return this->server->template receivedOf<messages::Basket>(); };
        EXPECT_TRUE(TradingServer::waitUntil([&] { return baskets().size() == before + 1; }, std::chrono::seconds(10)));
        if (baskets().size() != before + 1)
            return {};
        const messages::Basket sent = baskets().back();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto* tab = window->tabFor(id);
                return tab && tab->executionsOrderController()->rows()->rowCount() == sent.orders_size();
            },
            10000));
        return {sent, window->tabFor(id)};
    }
};

}  // namespace basketpaste
