// Editing watch lists against the in-process trading server: each press sends one request and
// the grid changes only when the server's answer comes back.
#include "MainWindowLoginFixture.h"

#include "blotter/model/StatisticVO.h"

#include <QtWidgets/QComboBox>

namespace {

using namespace std::chrono_literals;

StatisticVO* rowOf(MarketDataPortfolioViewController* grid, const QString& symbol) {
    for (StatisticVO* row : grid->data())
        if (row && row->getSymbol() == symbol)
            return row;
    return nullptr;
}

std::size_t requestsOf(const TradingServer& server, messages::StatusPortfolio status) {
    std::size_t n = 0;
    for (const auto& r : server.receivedOf<messages::PortfolioRequest>())
        n += r.statusportfolio() == status ? 1 : 0;
    return n;
}

TEST_F(MainWindowLogin, RemovingAndAddingLtmChangesPrincipalOnTheServersAnswer) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& grids = main->marketDataPortfolioViewControllers();
            return grids.count(QStringLiteral("Principal")) &&
                   rowOf(grids.at(QStringLiteral("Principal")), QStringLiteral("LTM")) &&
                   grids.at(QStringLiteral("Principal"))->cbMarket()->count() > 0;
        },
        10000));
    MarketDataPortfolioViewController* grid =
        main->marketDataPortfolioViewControllers().at(QStringLiteral("Principal"));
    auto* table = grid->marketDataStatisticsTable();

    // Click the LTM row, then "Remover".
    QModelIndex ltm;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == QStringLiteral("LTM"))
            ltm = table->model()->index(r, 0);
    ASSERT_TRUE(ltm.isValid());
    table->scrollTo(ltm);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(ltm).center());
    ASSERT_NE(grid->selectedItem(), nullptr);
    grid->removeSymbol();
    EXPECT_NE(rowOf(grid, QStringLiteral("LTM")), nullptr) << "nothing changes before the answer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(grid, QStringLiteral("LTM")) == nullptr; }, 10000));
    EXPECT_EQ(requestsOf(*server, messages::REMOVE_ASSET), 1u);

    // Add it back through the form.
    grid->txtSymbol()->setText(QStringLiteral("LTM"));
    grid->cbMarket()->setCurrentIndex(grid->cbMarket()->findText(QStringLiteral("BCS")));
    grid->addSymbol();
    EXPECT_EQ(rowOf(grid, QStringLiteral("LTM")), nullptr) << "nothing changes before the answer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(grid, QStringLiteral("LTM")) != nullptr; }, 10000));
    EXPECT_EQ(requestsOf(*server, messages::ADD_ASSET), 1u);

    // A new list, then deleting it (after the confirmation).
    Dialogs::queueAnswer({true, QStringLiteral("Vigilar")});
    main->tpMkData()->setCurrentIndex(main->findTabByText(QStringLiteral("+")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return main->marketDataPortfolioViewControllers().count(QStringLiteral("Vigilar")) > 0; }, 10000));
    MarketDataPortfolioViewController* fresh = main->marketDataPortfolioViewControllers().at(QStringLiteral("Vigilar"));
    Dialogs::queueAnswer({true, {}});
    fresh->deletePorfolio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->findTabByText(QStringLiteral("Vigilar")) < 0; }, 10000));
    EXPECT_EQ(requestsOf(*server, messages::DELETE_PORTFOLIO), 1u);
    // The server keeps the lists for the next login.
    bool kept = false;
    for (const auto& p : server->portfolios("ana"))
        for (const auto& a : p.asset())
            kept = kept || (p.nameportfolio() == "Principal" && a.symbol() == "LTM");
    EXPECT_TRUE(kept);
}

}  // namespace
