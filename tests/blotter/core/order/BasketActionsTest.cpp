// What a basket tab's buttons send, the basket button's confirmation text, and the template
// handed to the desktop from a private copy.
#include "blotter/order/BasketActions.h"
#include "blotter/order/BasketTemplate.h"
#include "support/SentMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <google/protobuf/util/message_differencer.h>

#include <fstream>
#include <tuple>

namespace {

using namespace messages;

Order order(const std::string& id, OrderStatus status) {
    Order o;
    o.set_id(id);
    o.set_ordstatus(status);
    o.set_symbol("SQM-B");
    o.set_orderqty(100);
    o.set_price(42000.5);
    o.set_basketid("B1");
    return o;
}

std::vector<std::string> newOrderIds(const SentMessages& sent) {
    std::vector<std::string> ids;
    for (const auto& r : sent.of<NewOrderRequest>())
        ids.push_back(r.order().id());
    return ids;
}

TEST(BasketExecAll, SendsEachPendingOrderUnchangedAndNeverTheSameIdTwice) {
    SentMessages sent;
    BasketActions actions;
    const std::vector<Order> basket = {order("P1", PENDING_NEW), order("N1", NEW), order("F1", FILLED),
                                       order("P2", PENDING_NEW)};
    EXPECT_EQ(actions.execAll(basket), 2);
    ASSERT_EQ(newOrderIds(sent), (std::vector<std::string>{"P1", "P2"}));
    const auto requests = sent.of<NewOrderRequest>();
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(requests[0].order(), basket[0]));

    // Pressed again before the broker answered: the orders are still pending here.
    sent.clear();
    EXPECT_EQ(actions.execAll(basket), 0);
    EXPECT_EQ(sent.size(), 0u);

    // An order the link refused was never sent: the next press sends it.
    std::vector<Order> more = basket;
    more.push_back(order("P3", PENDING_NEW));
    sent.linkUp = false;
    EXPECT_EQ(actions.execAll(more), 0);
    EXPECT_FALSE(actions.wasSent("P3"));
    sent.linkUp = true;
    EXPECT_EQ(actions.execAll(more), 1);
    EXPECT_EQ(newOrderIds(sent), (std::vector<std::string>{"P3"}));
}

TEST(BasketCancel, AllCancelsWorkingOrdersOnlyAndOneCancelsWhateverItIs) {
    SentMessages sent;
    BasketActions actions;
    const std::pair<OrderStatus, bool> statuses[] = {{NEW, true},
                                                     {REPLACED, true},
                                                     {PARTIALLY_FILLED, true},
                                                     {PENDING_NEW, false},
                                                     {PENDING_REPLACE, false},
                                                     {PENDING_CANCEL, false},
                                                     {FILLED, false},
                                                     {CANCELED, false},
                                                     {REJECTED, false},
                                                     {static_cast<OrderStatus>(4242), false}};
    std::vector<Order> basket;
    std::vector<std::string> expected;
    for (const auto& [status, cancelled] : statuses) {
        basket.push_back(order("O" + std::to_string(basket.size()), status));
        if (cancelled)
            expected.push_back(basket.back().id());
        EXPECT_EQ(BasketActions::isCancellable(status), cancelled) << status;
    }
    EXPECT_EQ(actions.cancelAll(basket), static_cast<int>(expected.size()));
    std::vector<std::string> ids;
    for (const auto& c : sent.of<OrderCancelRequest>())
        ids.push_back(c.id());
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(sent.of<NewOrderRequest>().empty());

    sent.clear();
    EXPECT_TRUE(actions.cancelOrder(order("F9", FILLED)));
    ASSERT_EQ(sent.of<OrderCancelRequest>().size(), 1u);
    EXPECT_EQ(sent.of<OrderCancelRequest>()[0].id(), "F9");
}

TEST(BasketConfirmation, ListsCountAccountsTotalAndEachOrdersQuantityAndPrice) {
    Basket b;
    b.set_basketid("B<1>");
    for (auto [account, side, qty, px] : {std::tuple{"CTA1", BUY, 1000.0, 0.125}, std::tuple{"CTA2", SELL, 2.0, 1500.0},
                                          std::tuple{"CTA1", BUY, 1234567.0, 10.0}}) {
        auto* o = b.add_orders();
        o->set_account(account);
        o->set_side(side);
        o->set_symbol("IAM");
        o->set_orderqty(qty);
        o->set_price(px);
    }
    const QString text = BasketActions::confirmText(b);
    for (const char* part : {"\"B<1>\" con 3 órdenes", "Cuentas: CTA1, CTA2", "Monto total: $12.348.795",
                             "BUY 1.000 IAM a $0,125", "SELL 2 IAM a $1.500", "BUY 1.234.567 IAM a $10"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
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
