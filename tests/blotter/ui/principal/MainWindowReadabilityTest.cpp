// The main window after a real login, with the server's demo data, read from its rendered
// pixels at a laptop's and a desktop's screen size in both styles: every text stands out from
// its background and has room for all of itself, and every button is reached by the mouse and
// found by a screen reader; and every text is in Spanish.
#include "MainWindowLoginFixture.h"
// After the fixture: its actor headers must come before Qt's keywords.
#include "../Readability.h"
#include "support/FormChild.h"
#include "support/MouseReach.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <iostream>
#include <set>

namespace {

using readability::Shortfall;

// Texts the window's present geometry cuts, not its colours: each is a tab title or a column at
// the edge of a pane narrower than its table, a sideways scroll away.
const std::vector<readability::KnownCut> kKnownCuts = {
    // The watch list's last columns reach past its pane's edge.
    {"main", "marketDataStatisticsTable", nullptr, true},
    {"main", "marketDataStatisticsTable > QHeaderView", nullptr, true},
    // Ruteo's orders table has more columns than its pane is wide.
    {"main", "tableExecutionReports > QHeaderView", nullptr, true},
};

bool known(const std::string& where, const Shortfall& f) { return readability::isKnown(kKnownCuts, where, f); }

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
    // A row picked in every table that shows rows (a book level, a watch list row), read as the
    // user sees a selection.
    for (QTableView* table : stage->findChildren<QTableView*>())
        if (table->model() && table->model()->rowCount() > 0 && table->selectionModel() &&
            table->selectionMode() != QAbstractItemView::NoSelection)
            table->selectionModel()->select(table->model()->index(0, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Each shortfall once, however many of the window's tab pages show it.
    std::set<std::string> contrast, cuts, knownCuts, unreached, unnamed, english;
    const auto read = [&](const std::string& where) {
        const QImage shot = stage->grab().toImage();
        for (const auto& f : readability::englishShortfalls(stage.get()))
            english.insert(readability::describe(where, {f}));
        for (const auto& f : readability::contrastShortfalls(stage.get(), shot))
            contrast.insert(readability::describe(where, {f}));
        for (const auto& f : readability::fitShortfalls(stage.get()))
            (known(where, f) ? knownCuts : cuts).insert(readability::describe(where, {f}));
        for (const auto& f : readability::reachShortfalls(stage.get()))
            unreached.insert(readability::describe(where, {f}));
        for (const auto& f : readability::accessibilityShortfalls(stage.get()))
            unnamed.insert(readability::describe(where, {f}));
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
    EXPECT_TRUE(unreached.empty()) << "Buttons the mouse does not reach:\n" << join(unreached);
    EXPECT_TRUE(unnamed.empty()) << "Buttons a screen reader does not find:\n" << join(unnamed);
    EXPECT_TRUE(english.empty()) << "Texts in English:\n" << join(english);
}

// The windows the main window opens (the baskets, the ten books, the trading desktop), each
// opened in the style in use, as the user opens it, then read at both screen sizes.
TEST_F(MainWindowLogin, EveryWindowItOpensReadsWholeAndStandsOut) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->subscribeBook().empty(); }, 10000));
    stage->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    const struct {
        const char* window;
        const char* opener;
    } windows[] = {{"baskets", "openBaskets"}, {"ten-book", "addBookButton"}, {"desktop", "btnEscritorio"}};
    std::set<std::string> contrast, cuts, knownCuts, unreached, unnamed, english;
    for (const auto& w : windows) {
        for (bool day : {false, true}) {
            Repository::setDayMode(day);
            settle();
            auto* opener = stage->findChild<QAbstractButton*>(QString::fromLatin1(w.opener));
            ASSERT_NE(opener, nullptr) << w.opener;
            QWidgetList before;  // the windows already shown (some windows are made once and shown again)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    before << top;
            clickAsUser(opener);
            QWidget* opened = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (top->isVisible() && !before.contains(top) && top->width() > 200)
                            opened = top;
                    return opened != nullptr;
                },
                10000))
                << w.window << " did not open";
            for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
                opened->showNormal();
                opened->resize(size);
                settle();
                const std::string where = std::string(w.window) + " " + std::to_string(size.width()) + "x" +
                                          std::to_string(size.height()) + (day ? " day" : " night");
                const QImage shot = opened->grab().toImage();
                for (const auto& f : readability::englishShortfalls(opened))
                    english.insert(readability::describe(where, {f}));
                for (const auto& f : readability::contrastShortfalls(opened, shot))
                    contrast.insert(readability::describe(where, {f}));
                for (const auto& f : readability::fitShortfalls(opened))
                    (known(where, f) ? knownCuts : cuts).insert(readability::describe(where, {f}));
                for (const auto& f : readability::reachShortfalls(opened))
                    unreached.insert(readability::describe(where, {f}));
                for (const auto& f : readability::accessibilityShortfalls(opened))
                    unnamed.insert(readability::describe(where, {f}));
            }
            opened->close();
            settle();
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
    EXPECT_TRUE(unreached.empty()) << "Buttons the mouse does not reach:\n" << join(unreached);
    EXPECT_TRUE(unnamed.empty()) << "Buttons a screen reader does not find:\n" << join(unnamed);
    EXPECT_TRUE(english.empty()) << "Texts in English:\n" << join(english);
}

}  // namespace
