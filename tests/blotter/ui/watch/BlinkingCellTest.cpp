// The imbalance cell of a portfolio grid flashes three times when a row's imbalance changes,
// coloured by the sign of the imbalance at each colour step, and ends transparent.
#include "blotter/Repository.h"
#include "blotter/controller/widgets/BlinkingColoredCell.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "support/Cover.h"
#include "support/UiSettle.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <climits>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Colour = BlinkingColoredCell::Colour;

// A paint device that keeps the texts drawn on it and nothing else.
class DrawnTexts : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine_; }
    const QStringList& texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return 800;
        case PdmHeight:
            return 100;
        case PdmWidthMM:
            return 211;
        case PdmHeightMM:
            return 26;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return QPaintDevice::metric(m);
    }

private:
    struct Engine : QPaintEngine {
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    mutable Engine engine_;
};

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

namespace {

struct RepositoryReset {
    RepositoryReset() { Repository::resetForTests(); }
    ~RepositoryReset() { Repository::resetForTests(); }
};

// A watch list's grid and its flashing cell, the timer off: a test drives the frames itself.
struct FlashingGrid {
    RepositoryReset reset;
    PortfolioStatisticsModel model;
    QTableView table;
    std::unique_ptr<BlinkingColoredCell> cell;
    messages::Statistic s;

    FlashingGrid() {
        table.setModel(&model);
        cell = std::make_unique<BlinkingColoredCell>(&model, &table);
        cell->setTimerEnabled(false);
        s.set_symbol("SQM-B");
    }
};

}  // namespace

TEST(BlinkingCell, AChangeOfImbalanceFlashesThreeCyclesAndEndsTransparent) {
    FlashingGrid grid;
    auto& [reset, model, table, cell, s] = grid;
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
}

// Under another window a change starts no flash, as no one would see it; back in sight, each row
// whose imbalance differs from the one last shown flashes, and a row that came back to it does not.
TEST(BlinkingCell, ChangesUnderAnotherWindowFlashOnceBackInSight) {
    WindowsInSight sight;
    FlashingGrid grid;
    auto& [reset, model, table, cell, s] = grid;
    StatisticVO moved(s);
    StatisticVO back(s);
    StatisticVO still(s);
    for (StatisticVO* row : {&moved, &back, &still})
        model.append(row);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    const auto cover = coverWindow(table);
    ASSERT_TRUE(cover);
    settleUi();
    ASSERT_TRUE(sight.holds(&table));
    moved.setImbalance(5);
    back.setImbalance(7);
    model.refresh();
    back.setImbalance(0);
    model.refresh();
    for (const StatisticVO* row : {&moved, &back, &still})
        EXPECT_FALSE(cell->isFlashing(row));

    cover->hide();
    settleUi();
    ASSERT_FALSE(sight.holds(&table));
    EXPECT_TRUE(cell->isFlashing(&moved));
    EXPECT_FALSE(cell->isFlashing(&back)) << "it shows the value it showed before";
    EXPECT_FALSE(cell->isFlashing(&still));

    still.setImbalance(-2);  // in sight, a change flashes as it comes
    model.refresh();
    EXPECT_TRUE(cell->isFlashing(&still));
}

// An imbalance wider than the room it has, in a narrow cell or one the pane's edge cuts, is drawn
// shortened with "…" in what shows of it, steady or flashing, never as digits cut off.
TEST(BlinkingCell, AnImbalanceWiderThanItsRoomIsDrawnElided) {
    Repository::resetForTests();
    PortfolioStatisticsModel model;
    QTableView table;
    table.setModel(&model);
    auto* cell = new BlinkingColoredCell(&model, &table);
    cell->setTimerEnabled(false);
    table.setItemDelegateForColumn(PortfolioStatisticsModel::ImbalanceColumn, cell);
    for (int c = 0; c < PortfolioStatisticsModel::ColumnCount; ++c)
        table.setColumnHidden(c, c != PortfolioStatisticsModel::SymbolColumn &&
                                     c != PortfolioStatisticsModel::ImbalanceColumn);
    messages::Statistic s;
    s.set_symbol("SQM-B");
    s.set_imbalance(17449820);
    StatisticVO row(s, 1);
    model.append(&row);
    table.resize(260, 120);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QModelIndex index = model.index(0, PortfolioStatisticsModel::ImbalanceColumn);
    const QString whole = index.data().toString();
    ASSERT_EQ(whole, QStringLiteral("17.449.820,00"));

    auto* header = table.horizontalHeader();
    header->moveSection(header->visualIndex(PortfolioStatisticsModel::ImbalanceColumn),
                        header->visualIndex(PortfolioStatisticsModel::SymbolColumn) + 1);
    const int pane = table.viewport()->width();
    struct Case {
        const char* name;
        int before;   // the width of the column on its left
        int section;  // its own
        bool flashing;
    };
    for (const Case& c : {Case{"narrow cell", 20, 40, false}, Case{"cut by the pane's edge", pane - 40, 200, false},
                          Case{"cut by the pane's edge, flashing", pane - 40, 200, true}}) {
        SCOPED_TRACE(c.name);
        header->resizeSection(PortfolioStatisticsModel::SymbolColumn, c.before);
        header->resizeSection(PortfolioStatisticsModel::ImbalanceColumn, c.section);
        if (c.flashing) {
            cell->start(&row);
            cell->advance();
        }
        ASSERT_EQ(cell->shownColour(&row).has_value(), c.flashing);
        QStyleOptionViewItem option;
        option.initFrom(table.viewport());
        option.widget = &table;
        option.rect = table.visualRect(index);
        option.textElideMode = Qt::ElideRight;
        const int room = std::min(option.rect.right(), table.viewport()->rect().right()) - option.rect.left() + 1;
        ASSERT_GT(QFontMetrics(option.font).horizontalAdvance(whole), room) << "the number is wider than its room";
        ASSERT_GT(room, QFontMetrics(option.font).horizontalAdvance(QString::fromUtf8("17…"))) << "a part of it fits";
        DrawnTexts device;
        {
            QPainter painter(&device);
            cell->paint(&painter, option, index);
        }
        ASSERT_EQ(device.texts().size(), 1);
        const QString drawn = device.texts().front();
        EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
        EXPECT_TRUE(whole.startsWith(drawn.chopped(1))) << drawn.toStdString();
        EXPECT_LE(QFontMetrics(option.font).horizontalAdvance(drawn), room) << drawn.toStdString();
        for (int frame = 0; frame < BlinkingColoredCell::kFrames; ++frame)
            cell->advance();
    }
    Repository::resetForTests();
}

}  // namespace
