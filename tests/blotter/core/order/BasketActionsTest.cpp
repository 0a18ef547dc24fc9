// The basket button's confirmation text, and the template handed to the desktop from a
// private copy. What a tab's buttons send is the order desk's (desk/OrderDeskTest).
#include "blotter/order/BasketActions.h"
#include "blotter/order/BasketTemplate.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fstream>
#include <tuple>

namespace {

using namespace messages;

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
