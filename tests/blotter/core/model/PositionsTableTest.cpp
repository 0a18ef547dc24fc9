// The intraday positions table and its filtered, sorted view.
#include "blotter/model/Theme.h"
#include "blotter/model/account/PositionRows.h"
#include "blotter/model/account/PositionsFilterProxy.h"
#include "blotter/model/account/PositionsTableModel.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>

#include <string>

namespace {

using Col = PositionsTableModel::Column;

// Two figures are derived so that columns differ within a row: 1000 bought and 10 sold give a buy
// trade of 100 and a net amount of 990.
messages::Position position(const std::string& account, const std::string& symbol, int destination, double bought,
                            double sold) {
    messages::Position p;
    p.set_account(account);
    p.set_symbol(symbol);
    p.set_securityexchange(static_cast<messages::SecurityExchangeRouting>(destination));
    p.set_tradebuy(bought / 10);
    p.set_cashboughtbuy(bought);
    p.set_cashsell(sold);
    p.set_amountnet(bought - sold);
    return p;
}

// The helper takes the abstract model, so it reads the table in arrival order and the proxy in its
// filtered and sorted order.
QStringList column(const QAbstractItemModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data().toString();
    return out;
}

// The expected text comes from the same rule the position figures use, so these tests check which
// field lands in which column. The format itself is checked with the position rules.
QString text(double v) { return QString::fromStdString(PositionRows::positionNumber(v)); }

TEST(PositionsTable, CellsShowTheNumbersColouredBySideAndSortOnRawValues) {
    PositionsTableModel model;
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // The buy and sell blocks repeat the same five headers, and the net block reuses two of them.
    // A header text therefore does not identify a column; the Column enum does.
    EXPECT_EQ(headers, (QStringList{"Instrumento", "Mercado", "Cuenta", "Enviadas", "Trabajando", "Ejecutadas",
                                    "Precio", "Monto", "Enviadas", "Trabajando", "Ejecutadas", "Precio", "Monto",
                                    "Cantidad", "Precio", "Monto"}));
    modeltest::ModelSignals changes(&model);
    model.setRows({position("12", "LTM", messages::XSGO, 1000, 10), position("9", "X", 14, 90, 0)});
    // Both rows arrive in a single reset.
    EXPECT_EQ(changes.reset, 1);
    EXPECT_EQ(column(model, Col::Market), (QStringList{"XSGO", "UNRECOGNIZED"}));
    EXPECT_EQ(model.index(0, Col::BuyCashBought).data().toString(), text(1000));
    EXPECT_EQ(model.index(0, Col::NetAmount).data().toString(), text(990));
    // The sort role returns the raw number. Sorting on the shown text would compare characters and
    // place 1.000 before 90.
    EXPECT_EQ(model.index(0, Col::BuyCashBought).data(PositionsTableModel::SortRole).toDouble(), 1000);
    // The market shows a name but sorts on its place in the declaration order.
    EXPECT_EQ(model.index(0, Col::Market).data(PositionsTableModel::SortRole).toInt(),
              PositionRows::destinationOrder(messages::XSGO));
    EXPECT_EQ(model.index(0, Col::BuyTrade).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(model.index(0, Col::Symbol).data(Qt::TextAlignmentRole).isValid());

    // The model starts in the night style, so the first pass sets what is already set and sends
    // nothing. Only the switch to day counts, which leaves one dataChanged in total.
    for (bool day : {false, true}) {
        model.setDayMode(day);
        EXPECT_EQ(model.index(0, Col::BuyPx).data(Qt::ForegroundRole).value<QColor>(), Theme::buyOrderText(day));
        EXPECT_EQ(model.index(0, Col::SellCash).data(Qt::ForegroundRole).value<QColor>(), Theme::sellOrderText(day));
        // Net figures belong to neither side, so the cell gives no colour and the view keeps its
        // own.
        EXPECT_FALSE(model.index(0, Col::NetQty).data(Qt::ForegroundRole).isValid());
    }
    EXPECT_EQ(changes.dataChanged, 1) << "the night style was already set";
}

TEST(PositionsFilter, LetsThroughWhatTheThreeFiltersAcceptAndSortsMercadoByDeclarationOrder) {
    PositionsTableModel model;
    // The first four bought amounts are all different, so a sort on them has one right answer. X1
    // and X2 tie at zero.
    model.setRows({position("12", "LTM", messages::XSGO, 100, 10), position("123", "SQM-B", messages::XSGO, 200, 0),
                   position("4512", "ltm", messages::XBCL, 400, 40), position("xab1", "COPEC", messages::XSGO, 800, 0),
                   position("9", "X1", messages::NUAM, 0, 0), position("9", "X2", 14, 0, 0)});
    PositionsFilterProxy view;
    view.setSourceModel(&model);
    EXPECT_EQ(view.sortRole(), PositionsTableModel::SortRole);
    // By name NUAM would come first; by declaration order it follows XSGO and XBCL, and the
    // undeclared 14 comes last.
    view.sort(Col::Market, Qt::AscendingOrder);
    EXPECT_EQ(column(view, Col::Market), (QStringList{"XSGO", "XSGO", "XSGO", "XBCL", "NUAM", "UNRECOGNIZED"}));
    EXPECT_EQ(column(view, Col::Symbol), (QStringList{"LTM", "SQM-B", "COPEC", "ltm", "X1", "X2"}))
        << "equal destinations keep their arrival order";

    // The expected symbols keep the case of the source rows, so the filter "ltm" returns both
    // "LTM" and "ltm".
    const struct {
        std::optional<int> destination;
        const char* account;
        const char* symbol;
        QStringList shown;  // by arrival order
    } cases[] = {
        {std::nullopt, "", "", {"LTM", "SQM-B", "ltm", "COPEC", "X1", "X2"}},
        {messages::ALL_SECURITY_EXCHANGE, "", "", {"LTM", "SQM-B", "ltm", "COPEC", "X1", "X2"}},
        {messages::XSGO, "", "", {"LTM", "SQM-B", "COPEC"}},
        {messages::XSGO, "12", "", {"LTM", "SQM-B"}},
        {std::nullopt, "AB", "", {"COPEC"}},
        {std::nullopt, "", "ltm", {"LTM", "ltm"}},
        {14, "", "", {}},  // an undeclared destination is never chosen
        {messages::XBCL, "", "cop", {}},
    };
    // Sorting by column -1 puts the proxy back into the source order, which the lists above are
    // written in.
    view.sort(-1);
    for (const auto& c : cases) {
        // Each call sets all three filters together, so nothing from the case before is left over.
        view.setCriteria(c.destination, QString::fromLatin1(c.account), QString::fromLatin1(c.symbol));
        EXPECT_EQ(column(view, Col::Symbol), c.shown) << c.account << "/" << c.symbol;
    }
    view.setCriteria(std::nullopt, QString(), QString());
    // The amounts run 800, 400, 200, 100. The comparison stops after four rows because the last
    // two tie at zero.
    view.sort(Col::BuyCashBought, Qt::DescendingOrder);
    EXPECT_EQ(column(view, Col::Symbol).mid(0, 4), (QStringList{"COPEC", "ltm", "SQM-B", "LTM"}));
}

}  // namespace
