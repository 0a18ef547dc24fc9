// The two waits of the start the terminal logs of itself: the login window on screen, and the
// first rows of a watch list on screen after "Ingresar", each once and only once shown.
#include "MainWindowLoginFixture.h"

#include "support/LogSinks.h"

#include "blotter/controller/shell/StartTimes.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtWidgets/QTableView>

#include <spdlog/sinks/ostream_sink.h>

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
