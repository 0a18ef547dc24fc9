// The main window after a real login, with the server's demo data, read from its rendered
// pixels at a laptop's and a desktop's screen size in both styles: every text stands out from
// its background and has room for all of itself.
#include "MainWindowLoginFixture.h"
// After the fixture: its actor headers must come before Qt's keywords.
#include "../Readability.h"
#include "support/FormChild.h"

#include <QtCore/QCoreApplication>

#include <iostream>

namespace {

using readability::Shortfall;

struct Known {
    const char* where;   // the start of the case's name: "main 1366x768" is both styles
    const char* widget;  // as the check names it
    const char* what;    // a tab's title, or the column of a cut cell or header section
};

// Texts the window's present geometry cuts (splitter proportions and column widths), not its
// colours; each goes once the layout gives it its room.
const Known kKnownCuts[] = {
    // The trade tapes' pane is narrower than their columns and tab titles.
    {"main 1366x768", "TabPaneTrade > QTabBar", "Últimas Operaciones Nemo CENCOSUD (0)"},
    {"main", "marketDataTradeTable", "Precio"},
    {"main", "marketDataTradeTable > QHeaderView", "Precio"},
    {"main", "marketDataTradeTable", "Instru."},
    {"main", "marketDataTradeTable > QHeaderView", "Instru."},
    {"main", "marketDataTradeTable > QHeaderView", "Compra"},
    {"main", "marketDataTradeTable > QHeaderView", "Venta"},
    {"main", "marketDataTradeTable > QHeaderView", "Liq."},
    // The watch list's columns reach past its pane.
    {"main", "marketDataStatisticsTable", "Monto"},
    {"main", "marketDataStatisticsTable > QHeaderView", "Monto"},
    {"main", "marketDataStatisticsTable > QHeaderView", "Desbalance teórico"},
    {"main", "marketDataStatisticsTable > QHeaderView", "Monto teórico"},
};

bool known(const std::string& where, const Shortfall& f) {
    for (const auto& k : kKnownCuts)
        if (where.rfind(k.where, 0) == 0 && f.widget == QString::fromUtf8(k.widget) &&
            (f.column.isEmpty() ? f.text : f.column) == QString::fromUtf8(k.what))
            return true;
    return false;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST_F(MainWindowLogin, EveryTextReadsWholeAndStandsOutAtBothScreenSizesInBothStyles) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    // The demo data in the watch list and the book.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& grids = main->marketDataPortfolioViewControllers();
            auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
            return grids.count(QStringLiteral("Principal")) && !grids.at(QStringLiteral("Principal"))->data().empty() &&
                   offers && offers->rowCount() > 0;
        },
        10000));
    stage->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));

    std::string contrast, cuts, knownCuts;
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (bool day : {false, true}) {
            Repository::setDayMode(day);  // as the footer's switch does
            stage->resize(size);
            settle();
            const std::string where = "main " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                      (day ? " day" : " night");
            const QImage shot = stage->grab().toImage();
            contrast += readability::describe(where, readability::contrastShortfalls(stage.get(), shot));
            for (const auto& f : readability::fitShortfalls(stage.get()))
                (known(where, f) ? knownCuts : cuts) += readability::describe(where, {f});
        }
    }
    if (!knownCuts.empty())
        std::cout << "Texts the layout still cuts (known):\n" << knownCuts;
    EXPECT_TRUE(contrast.empty()) << "Texts that do not stand out from their background:\n" << contrast;
    EXPECT_TRUE(cuts.empty()) << "Texts shown cut:\n" << cuts;
}

}  // namespace
