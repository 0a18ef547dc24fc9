// The imbalance cell of a portfolio grid flashes three times when a row's imbalance changes,
// coloured by the sign of the imbalance at each colour step, and ends transparent.
#include "blotter/Repository.h"
#include "blotter/controller/widgets/BlinkingColoredCell.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"

#include <gtest/gtest.h>

#include <QtWidgets/QTableView>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Colour = BlinkingColoredCell::Colour;

TEST(BlinkingCell, ColourFollowsTheSignOfTheImbalance) {
    struct Case {
        double imbalance;
        Colour colour;
    };
    const Case cases[] = {
        {1e-300, Colour::Positive},  {25, Colour::Positive},
        {0.0, Colour::Zero},         {-0.0, Colour::Zero},
        {-1e-300, Colour::Negative}, {std::numeric_limits<double>::quiet_NaN(), Colour::Negative},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlinkingColoredCell::colourOf(c.imbalance), c.colour) << c.imbalance;
}

TEST(BlinkingCell, AChangeOfImbalanceFlashesThreeCyclesAndEndsTransparent) {
    Repository::resetForTests();
    PortfolioStatisticsModel model;
    QTableView table;
    table.setModel(&model);
    auto cell = std::make_unique<BlinkingColoredCell>(&model, &table);
    cell->setTimerEnabled(false);
    messages::Statistic s;
    s.set_symbol("SQM-B");
    StatisticVO first(s);
    StatisticVO second(s);
    model.append(&first);
    model.append(&second);
    EXPECT_FALSE(cell->isFlashing(&first)) << "a new row's value is no change";

    first.setImbalance(5);
    model.refresh();
    ASSERT_TRUE(cell->isFlashing(&first));
    EXPECT_FALSE(cell->isFlashing(&second)) << "only the row that changed";
    EXPECT_EQ(cell->shownColour(&first), std::nullopt) << "each cycle starts transparent";

    // Frames of 250 ms: coloured from 250 to 500 ms of each cycle, read afresh each time.
    const std::optional<Colour> expected[] = {Colour::Positive, std::nullopt, Colour::Negative, std::nullopt,
                                              Colour::Negative};
    for (std::size_t frame = 0; frame < std::size(expected); ++frame) {
        if (frame == 2)
            first.setImbalance(-3);  // changes during the run show from the next colour step
        cell->advance();
        EXPECT_EQ(cell->shownColour(&first), expected[frame]) << "frame " << frame + 1;
    }
    model.refresh();  // the -3 is itself a change: it restarts the run
    for (int frame = 0; frame < BlinkingColoredCell::kFrames; ++frame)
        cell->advance();
    EXPECT_FALSE(cell->isFlashing(&first));
    EXPECT_EQ(cell->shownColour(&first), std::nullopt);
    Repository::resetForTests();
}

}  // namespace
