// The news a trader reads against the in-process trading server: "Reconectar" brings the
// server's news again, and the news window still lists each item once.
#include "blotter/ui/principal/MainWindowLoginFixture.h"

#include "blotter/controller/shell/FooterController.h"
#include "blotter/model/market/NewsTableModel.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "support/MouseReach.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <map>

namespace {

std::size_t terminalConnects(const TradingServer& server) {
    std::size_t n = 0;
    for (const auto& c : server.receivedOf<messages::Connect>())
        n += c.id().empty() ? 1 : 0;  // not the echo of the server's own
    return n;
}

bool listed(const std::string& line) {
    const auto news = Repository::newsList();
    return std::any_of(news.begin(), news.end(), [&](const messages::News& n) { return n.lineoftext() == line; });
}

TEST_F(MainWindowLogin, ReconnectingTwiceListsEachNewsItemOnce) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    FooterController* footer = main->footerController();
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::newsList().size() >= 2; }, 10000));
    const std::size_t opening = Repository::newsList().size();

    for (std::size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(clickAsUser(footer->findChild<QPushButton*>(QStringLiteral("reconnect"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminalConnects(*server) == round + 1; }, 10000));
        // Sent after the reconnection's answer, so it arrives after the news that answer carries.
        messages::News marker;
        marker.set_lineoftext("Cierre " + std::to_string(round));
        marker.set_texto("Fin de la vuelta");
        marker.set_securityexchange(messages::BCS);
        *marker.mutable_t() = TimeGenerator::getTimeProto();
        server->sendMessage(marker);
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed(marker.lineoftext()); }, 10000));
    }

    // What the trader reads: "Noticias" lists the opening items and the two markers, once each.
    ASSERT_TRUE(clickAsUser(footer->findChild<QToolButton*>(QStringLiteral("news"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->viewconsole() && footer->viewconsole()->isVisible(); }, 5000));
    auto* table = footer->viewconsole()->findChild<QTableView*>(QStringLiteral("newsTableView"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() > 0; }, 5000));
    std::map<QString, int> rows;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        ++rows[table->model()->index(r, NewsTableModel::lineoftextColumn).data().toString()];
    EXPECT_EQ(table->model()->rowCount(), static_cast<int>(opening + 2));
    for (const auto& [line, count] : rows)
        EXPECT_EQ(count, 1) << line.toStdString();
    EXPECT_EQ(rows.count(QStringLiteral("Cierre 2")), 1u);
}

}  // namespace
