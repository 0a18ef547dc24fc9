// What the ticket holds as the user sees it: "Monto" after the program writes the price or
// quantity (the book's "Mejor" and "Agredir", a click on a level of the main window's book),
// and a default routing the user's roles do not allow.
#include "TicketFixture.h"

#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/core/model/ModelTestSupport.h"
#include "blotter/model/market/BookVO.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include <QtWidgets/QTableView>

namespace {

using TicketState = TicketFixture;

TEST_F(TicketState, MontoFollowsThePriceAndQuantityTheBookWrites) {
    messages::Security listed;
    listed.set_symbol("AB");
    listed.set_securityexchange(messages::BCS);
    listed.set_securitytype("CS");
    Repository::putSecurity(listed);
    auto* t = openTicket();
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("AB"));
    QTest::keyClick(formChild<QLineEdit>(t, "ticket"), Qt::Key_Return);
    const auto book = Repository::book(window->subscribeBook());
    ASSERT_TRUE(book);
    messages::IncrementalBook levels;
    levels.set_id(window->subscribeBook());
    auto offer = modeltest::level(6600, 500);
    offer.set_symbol("AB");
    *levels.add_asks() = offer;
    auto bid = modeltest::level(6543, 300);
    bid.set_symbol("AB");
    *levels.add_bids() = bid;
    book->update(levels, 1);
    drain();

    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("100"));
    EXPECT_TRUE(formChild<QLineEdit>(t, "cash")->text().isEmpty());  // no price yet

    // "Agredir" buys at the best offer, "Mejor" one tick above the best bid.
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "hitR")));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("6.600,0000"));
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("$660.000"));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "bestR")));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("6.543,1000"));
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("$654.310"));

    // A click on the best bid writes its price, then its size, and sells.
    // The book the window shows (the user's setting picks the vertical or the horizontal one),
    // drawn: a level is taken as the trader sees it.
    QTableView* bids = window->tableViewBookHController()->bidViewTable();
    if (!bids->isVisible())
        bids = window->tableViewBookVController()->bidViewTable();
    ASSERT_TRUE(bids->isVisible());
    settleUi();
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, bids->visualRect(bids->model()->index(0, 0)).center());
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Venta"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("300"));
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("$1.962.900"));
    EXPECT_TRUE(takePopups().isEmpty());
}

TEST_F(TicketState, ADefaultRoutingForADestinationTheRolesLackIsNotChosen) {
    auto record = userRecord();
    auto* roles = record.mutable_roles();
    roles->clear_destinorouting();
    roles->add_destinorouting(messages::XSGO);
    roles->add_destinorouting(messages::NUAM);
    roles->clear_defaultrouting();
    roles->add_defaultrouting("IB_SMART-CTA2-USD-031-DAY-MARKET-CASH-IBKR-PRIVATE_ORDER");
    auto* t = openTicket(record);
    EXPECT_EQ(items(formChild<QComboBox>(t, "secExchOrder")), (QStringList{"XSGO", "NUAM"}));
    EXPECT_EQ(formChild<QComboBox>(t, "secExchOrder")->currentIndex(), -1);
    EXPECT_TRUE(formChild<QComboBox>(t, "currency")->currentText().isEmpty());
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("LIMIT"));
    EXPECT_EQ(formChild<QComboBox>(t, "brokerOrder")->currentIndex(), -1);
    EXPECT_FALSE(t->form().secExchOrder);
}

}  // namespace
