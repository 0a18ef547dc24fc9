// The order launcher dialog: its choices, and an amount that follows what the user types.
#include "../ticket/TicketFixture.h"

#include "blotter/Repository.h"
#include "blotter/controller/ticket/OrderLauncherController.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

namespace {

// Drives a launcher dialog shown in a real window and reads its widgets back as text. The accounts
// on offer come from the user held in the shared Repository, so open() stores that user before it
// builds the dialog, and every test starts and ends with a reset to keep accounts from leaking
// between tests. One test checks the choices offered on opening; the other fills the form from a
// book level, then types over it and watches the amount.
class OrderLauncher : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    void TearDown() override { Repository::resetForTests(); }

    std::unique_ptr<OrderLauncherController> open(std::vector<std::string> accounts) {
        messages::User user;
        for (auto& a : accounts)
            user.add_account(a);
        Repository::setUser(user);
        auto dialog = std::make_unique<OrderLauncherController>();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    static QStringList items(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
};

TEST_F(OrderLauncher, OffersBothSidesTheUsersAccountsAndTheOrderTypes) {
    auto dialog = open({"CTA101", "CTA201"});
    EXPECT_EQ(items(dialog->sideComboBox()), (QStringList{"Compra", "Venta"}));
    EXPECT_EQ(dialog->sideComboBox()->currentText(), QStringLiteral("Compra"));
    EXPECT_EQ(items(dialog->accountComboBox()), (QStringList{"CTA101", "CTA201"}));
    EXPECT_EQ(dialog->accountComboBox()->currentText(), QStringLiteral("CTA101"));
    EXPECT_EQ(items(dialog->orderTypeComboBox()), (QStringList{"MARKET", "LIMIT", "MARKET_CLOSE", "STOP_LOSS"}));
    EXPECT_EQ(dialog->orderTypeComboBox()->currentText(), QStringLiteral("LIMIT"));

    // The first dialog is still alive here, while open() has put a user without accounts in its
    // place in Repository. With nothing to select, the combo's index is -1 rather than 0.
    auto none = open({});
    EXPECT_EQ(none->accountComboBox()->count(), 0);
    EXPECT_EQ(none->accountComboBox()->currentIndex(), -1);
}

TEST_F(OrderLauncher, ABookLevelFillsTheFormAndTheAmountFollowsTheTyping) {
    auto dialog = open({"CTA101"});
    messages::DataBook level;
    level.set_symbol("SQM-B");
    level.set_price(1e7);
    level.set_size(1500.5);
    dialog->initData(level);
    EXPECT_EQ(dialog->symbolField()->text(), QStringLiteral("SQM-B"));
    EXPECT_EQ(dialog->priceField()->text(), QStringLiteral("10.000.000"));
    EXPECT_EQ(dialog->quantityField()->text(), QStringLiteral("1.500,5"));
    EXPECT_EQ(dialog->amountField()->text(), QStringLiteral("15.005.000.000,00"));

    struct Case {
        const char* quantity;
        const char* price;
        const char* amount;
    };
    // 1,005 is stored in binary as slightly less than 1.005, so rounding the stored value would
    // give 1,00; the expected 1,01 needs rounding from the decimal digits.
    const Case cases[] = {
        {"1.000", "12,5", "12.500,00"},
        {"2", "12,5", "25,00"},  // a comma marks the decimals
        {"1", "1,005", "1,01"},  // half up from the shortest decimal
        {"1000", "0,125", "125,00"},
        {"-3", "2,5", "-7,50"},
        {"2", "12.5", "25,00"},  // one reading only: the point groups nothing
        {"2", "12.5.1", ""},     // no number: nothing is shown rather than a guess
        {"", "10", ""},
        {"10", "abc", ""},
    };
    // One dialog serves all cases, so a blank result also proves that the earlier amount was
    // cleared: "12.5.1" follows a case that left 25,00. Between the two typeInto calls the new
    // quantity stands beside the previous price, so the amount is read only after both.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " x " + c.price);
        typeInto(dialog->quantityField(), QString::fromUtf8(c.quantity));
        typeInto(dialog->priceField(), QString::fromUtf8(c.price));
        EXPECT_EQ(dialog->amountField()->text(), QString::fromUtf8(c.amount));
    }
    EXPECT_TRUE(dialog->amountField()->isReadOnly());
}

}  // namespace
