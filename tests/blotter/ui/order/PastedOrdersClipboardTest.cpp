#include "blotter/order/OrdersHelper.h"

#include "../ticket/TicketFixture.h"
#include "blotter/Repository.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/model/MarketModel.h"
#include "support/MouseReach.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

// The reader's default source is the application's clipboard.
TEST(PastedOrdersClipboard, ReadsTheSystemClipboard) {
    Repository::resetForTests();
    messages::User user;
    user.add_account("12345");
    user.mutable_roles()->add_destinorouting(messages::XSGO);
    Repository::setUser(user);

    QGuiApplication::clipboard()->setText(
        QStringLiteral("BUY\tIAM\tXSGO\t1000\t12345\t\t\t\tNQ\t1500\t\tOP1\tT2\tCS\r\n"));
    const auto basket = OrdersHelper::sendNewBasketFromClipboard();
    ASSERT_TRUE(basket);
    ASSERT_EQ(basket->orders_size(), 1);
    EXPECT_EQ(basket->orders(0).symbol(), "IAM");

    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(OrdersHelper::sendNewBasketFromClipboard());
    Repository::resetForTests();
}

namespace {
class PastedNumbers : public TicketFixture {};
}  // namespace

// A pasted number that reads two ways, or not at all, refuses its line before any question:
// the user is told which line, which field and both readings, and nothing goes out.
TEST_F(PastedNumbers, TheTicketsPasteRefusesANumberItCannotReadOneWay) {
    auto* t = openTicket();
    sent->clear();
    Dialogs::takeShown();
    takePopups();
    QGuiApplication::clipboard()->setText(
        QStringLiteral("BUY\tLTM\tXSGO\t1,000\tCTA2\t\t\t\tNQ\t1500\t\t031\tT2\tCS\r\n"
                       "SELL\tSQM-B\tXSGO\t100\t9/0\t\t\t\tNQ\t6,400\t\t031\tT2\tCS\r\n"
                       "BUY\tLTM\tXSGO\t1E+03\tCTA2\t\t\t\tNQ\t1500\t\t031\tT2\tCS\r\n"));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "paste")));
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "asked to confirm what was misread";
    (void)QTest::qWaitFor([&] { return popups->shown.size() >= 4; }, 5000);
    EXPECT_EQ(takePopups(),
              (QStringList{QString::fromUtf8("Línea 1: «1,000» en Cantidad puede leerse como 1000 o como 1,00: "
                                             "escríbalo sin separador de miles (1000) o con decimales (1,00)."),
                           QString::fromUtf8("Línea 2: «6,400» en Precio puede leerse como 6400 o como 6,40: "
                                             "escríbalo sin separador de miles (6400) o con decimales (6,40)."),
                           QString::fromUtf8("Línea 3: El campo Cantidad no es un número: «1E+03»."),
                           QString::fromUtf8("No se encontraron órdenes válidas en el portapapeles.")}));
    EXPECT_TRUE(sentOf<messages::NewOrderRequest>().empty());
    QGuiApplication::clipboard()->clear();
}

// A pasted line's class is named on its line when it is not the one the market lists its symbol
// in: two lines of one fund that differ only in class read apart, and the listed class goes
// without saying.
TEST_F(PastedNumbers, APastedClassOtherThanTheListedOneIsNamed) {
    messages::Security fund;
    fund.set_symbol("CFIFONDO");
    fund.set_securitytype("CFI");
    fund.set_securityexchange(messages::BCS);
    auto* t = openTicket();
    MarketModel::instance().putSecurity(fund);
    Dialogs::takeShown();
    takePopups();
    QGuiApplication::clipboard()->setText(
        QStringLiteral("BUY\tCFIFONDO\tXSGO\t20\tCTA2\t\t\t\tNQ\t6000\t\t031\tT2\tCFI\r\n"
                       "BUY\tCFIFONDO\tXSGO\t20\tCTA2\t\t\t\tNQ\t6000\t\t031\tT2\tCS\r\n"));
    Dialogs::queueAnswer({false, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "paste")));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u) << takePopups().join(u'|').toStdString();
    const QStringList lines = shown[0].message.text.split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_FALSE(lines[3].contains(QStringLiteral("Clase"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral(" - Liquidación: T2 - Clase: CS"))) << lines[4].toStdString();
    EXPECT_TRUE(sentOf<messages::NewOrderRequest>().empty());
    QGuiApplication::clipboard()->clear();
}
