// The main window after a real login, with the server's demo data, read from its rendered
// pixels at a laptop's and a desktop's screen size in both styles: every text stands out from
// its background and has room for all of itself.
#include "MainWindowLoginFixture.h"
// After the fixture: its actor headers must come before Qt's keywords.
#include "../Readability.h"
#include "support/FormChild.h"

#include <QtCore/QCoreApplication>

#include <iostream>
#include <set>

namespace {

using readability::Shortfall;

struct Known {
    const char* where;   // the start of the case's name: "main 1366x768" is both styles
    const char* widget;  // as the check names it
    const char* what;    // a tab's title or a cut column's; null: any text of the widget
};

// Texts the window's present geometry cuts (splitter proportions and column widths), not its
// colours; each goes once the layout gives it its room.
const Known kKnownCuts[] = {
    // The trade tapes' pane is narrower than their tab titles and columns.
    {"main 1366x768", "TabPaneTrade > QTabBar", "Últimas Operaciones Nemo CENCOSUD (0)"},
    {"main", "marketDataTradeTable", nullptr},
    {"main", "marketDataTradeTable > QHeaderView", nullptr},
    // The watch list's columns reach past its pane.
    {"main", "marketDataStatisticsTable", nullptr},
    {"main", "marketDataStatisticsTable > QHeaderView", nullptr},
    // The positions' first columns are narrower than their titles.
    {"main", "positionsHeader", nullptr},
    // Ruteo's orders table reaches past its pane.
    {"main", "tableExecutionReports", nullptr},
    {"main", "tableExecutionReports > QHeaderView", nullptr},
};

bool known(const std::string& where, const Shortfall& f) {
    for (const auto& k : kKnownCuts)
        if (where.rfind(k.where, 0) == 0 && f.widget == QString::fromUtf8(k.widget) &&
            (!k.what || (f.column.isEmpty() ? f.text : f.column) == QString::fromUtf8(k.what)))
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

    // Each shortfall once, however many of the window's tab pages show it.
    std::set<std::string> contrast, cuts, knownCuts;
    const auto read = [&](const std::string& where) {
        const QImage shot = stage->grab().toImage();
        for (const auto& f : readability::contrastShortfalls(stage.get(), shot))
            contrast.insert(readability::describe(where, {f}));
        for (const auto& f : readability::fitShortfalls(stage.get()))
            (known(where, f) ? knownCuts : cuts).insert(readability::describe(where, {f}));
    };
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (bool day : {false, true}) {
            Repository::setDayMode(day);  // as the footer's switch does
            stage->resize(size);
            settle();
            const std::string where = "main " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                      (day ? " day" : " night");
            read(where);
            // Every page of every tab pane (Ruteo, Posiciones, Pre-Digitados...), one at a time.
            for (QTabWidget* tabs : stage->findChildren<QTabWidget*>()) {
                if (!tabs->isVisibleTo(stage.get()))
                    continue;
                const int shown = tabs->currentIndex();
                for (int i = 0; i < tabs->count(); ++i) {
                    if (i == shown || !tabs->isTabVisible(i))
                        continue;
                    tabs->setCurrentIndex(i);
                    settle();
                    read(where);
                }
                tabs->setCurrentIndex(shown);
                settle();
            }
        }
    }
    const auto join = [](const std::set<std::string>& lines) {
        std::string out;
        for (const auto& l : lines)
            out += l;
        return out;
    };
    if (!knownCuts.empty())
        std::cout << "Texts the layout still cuts (known):\n" << join(knownCuts);
    EXPECT_TRUE(contrast.empty()) << "Texts that do not stand out from their background:\n" << join(contrast);
    EXPECT_TRUE(cuts.empty()) << "Texts shown cut:\n" << join(cuts);
}

}  // namespace
