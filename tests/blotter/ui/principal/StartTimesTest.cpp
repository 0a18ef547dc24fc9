// The two waits of the start the terminal logs of itself: the login window on screen, and the
// first rows of a watch list on screen after "Ingresar", each once and only once shown.
#include "MainWindowLoginFixture.h"

#include "support/LogSinks.h"

#include "blotter/controller/shell/StartTimes.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtWidgets/QTableView>

#include <spdlog/sinks/ostream_sink.h>

#include <map>
#include <regex>
#include <sstream>

namespace {

class StartTimesLog : public MainWindowLogin {
protected:
    void SetUp() override {
        MainWindowLogin::SetUp();
        StartTimes::resetForTests();
        logsinks::add(logger, sink);
    }
    void TearDown() override {
        logsinks::remove(logger, sink);
        StartTimes::resetForTests();
        MainWindowLogin::TearDown();
    }
    // The lines logged that match, with their captures.
    std::vector<std::smatch> lines(const std::regex& pattern) {
        text = logged.str();
        return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
    }

    const std::regex loginShown{R"(Arranque: ventana de ingreso en pantalla a (\d+) ms del inicio del proceso)"};
    const std::regex listShown{R"(Arranque: lista de mercado en pantalla \((\d+) filas\) a (\d+) ms de Ingresar)"};
    std::shared_ptr<spdlog::logger> logger = LogConfig::get("cl.nq.blotter.controller.StartTimes");
    std::ostringstream logged;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged);
    std::string text;
};

TEST_F(StartTimesLog, EachWaitIsLoggedOnceItsWindowIsOnScreen) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    // The login window painted before "Ingresar" was pressed.
    EXPECT_EQ(lines(loginShown).size(), 1u) << text;
    QTRY_COMPARE_WITH_TIMEOUT(lines(listShown).size(), std::size_t{1}, 10000);

    // The rows it counts are those of a list shown on screen when it was painted.
    const auto grids = main->marketDataPortfolioViewControllers();
    ASSERT_TRUE(grids.count(QStringLiteral("Principal")));
    MarketDataPortfolioViewController* grid = grids.at(QStringLiteral("Principal"));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->marketDataStatisticsTable()->viewport()->isVisible());
    const int rows = std::stoi(lines(listShown)[0][1].str());
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, grid->model()->rowCount());

    // Later paints log nothing more.
    main->repaint();
    grid->marketDataStatisticsTable()->viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(loginShown).size(), 1u);
    EXPECT_EQ(lines(listShown).size(), 1u);
}

// The wait to the rows is split into its steps, each logged once with its offset from
// "Ingresar", in the order the login takes them; once the rows are on screen no step logs more.
TEST_F(StartTimesLog, TheStepsToTheRowsAreLoggedInOrderUntilTheRowsShow) {
    StartTimes::step("antes de Ingresar");
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(lines(listShown).size(), std::size_t{1}, 10000);
    const int rowsAt = std::stoi(lines(listShown)[0][2].str());

    const std::regex anyStep{R"(Arranque: ([^\n]+?) a (\d+) ms de Ingresar)"};
    std::map<std::string, std::vector<int>> at;
    for (const auto& m : lines(anyStep))
        at[m[1].str()].push_back(std::stoi(m[2].str()));
    EXPECT_FALSE(at.count("antes de Ingresar")) << text;
    // Each pair: the first step comes no later than the second.
    const std::vector<std::pair<std::string, std::string>> order = {
        {"enlace abierto", "ventana principal: se arma"},
        {"ventana principal: se arma", "listas de mercado pedidas"},
        {"listas de mercado pedidas", "ventana principal armada"},
        {"ventana principal armada", "ventana principal mostrada"},
        {"listas de mercado pedidas", "listas de mercado recibidas"},
        {"listas de mercado recibidas", "listas de mercado en el modelo"},
    };
    for (const auto& [first, second] : order) {
        for (const auto& name : {first, second})
            ASSERT_EQ(at[name].size(), 1u) << name << " in\n" << text;
        EXPECT_LE(at[first][0], at[second][0]) << first << " / " << second << " in\n" << text;
    }
    EXPECT_LE(at["listas de mercado en el modelo"][0], rowsAt) << text;

    const std::size_t before = lines(anyStep).size();
    StartTimes::step("después de las filas");
    EXPECT_EQ(lines(anyStep).size(), before) << text;
}

// A start whose lists never show a row is not timed for ever: past the bound, paints are no
// longer looked at, and the next "Ingresar" times again.
TEST_F(StartTimesLog, PaintsAreLookedAtForABoundedNumberAfterIngresar) {
    StartTimes::loginPressed();
    ASSERT_TRUE(StartTimes::watchingEveryPaintForTests());
    QObject blank;  // paints every widget would get, as the application's filter sees them
    for (int i = 0; i < StartTimes::kMostPaintsWatched; ++i) {
        QEvent paint(QEvent::Paint);
        QCoreApplication::sendEvent(&blank, &paint);
    }
    EXPECT_TRUE(StartTimes::watchingEveryPaintForTests());
    QEvent last(QEvent::Paint);
    QCoreApplication::sendEvent(&blank, &last);
    EXPECT_FALSE(StartTimes::watchingEveryPaintForTests());
    EXPECT_TRUE(lines(listShown).empty());
    StartTimes::loginPressed();
    EXPECT_TRUE(StartTimes::watchingEveryPaintForTests());
}

}  // namespace
