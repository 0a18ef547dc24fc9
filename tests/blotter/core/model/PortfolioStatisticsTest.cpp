// The watch-list grid's rows: eighteen columns in each column's format, the rows that come and
// go, and the live changes of many rows going out as one ranged change.
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/utils/GridFormats.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QColor>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace {

using Model = PortfolioStatisticsModel;

// The row is built from a bare subscription, so it has a symbol but no statistic yet. The caller
// keeps ownership: the model is handed the raw pointer, so the unique_ptr has to outlive the
// reads, except where a test drops it on purpose.
std::unique_ptr<StatisticVO> row(const char* symbol) {
    messages::Subscribe subscribe;
    subscribe.set_symbol(symbol);
    return std::make_unique<StatisticVO>(subscribe);
}

// Reading through QAbstractItemModel lets one helper serve both the model and a sort proxy over
// it; with a proxy the symbols come in the proxy's order.
QStringList symbols(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, Model::SymbolColumn).data().toString();
    return out;
}

TEST(PortfolioStatistics, EighteenColumnsEachInItsFormatAndNumbersSortAsNumbers) {
    Model model;
    const QStringList& headers = modeltest::watchListHeaders();
    // This check is fatal so that a wrong count stops the test before the loop asks for columns 0
    // to 17.
    ASSERT_EQ(model.columnCount(), 18);
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]) << c;

    // A row before its statistic: zero in each column's own format.
    auto ltm = row("LTM");
    model.append(ltm.get());
    // The model is asked again on each call, so the same lambda shows the new text after a setter
    // has run.
    const auto text = [&](int column) { return model.index(0, column).data().toString(); };
    // The expected zeros come from the shared formatters, so the loops below check which format a
    // column uses. The literal texts further down check the characters themselves.
    const QString zero0 = QString::fromStdString(GridFormats::formatter0dec().format(0.0));
    const QString zero2 = QString::fromStdString(GridFormats::formatter2dec().format(0.0));
    const QString zero4 = QString::fromStdString(GridFormats::formatter4dec().format(0.0));
    for (int c : {Model::VolumeColumn, Model::BidQtyColumn, Model::AskQtyColumn})
        EXPECT_EQ(text(c), zero0) << c;
    for (int c : {Model::OpenColumn, Model::AmountColumn, Model::CloseColumn})
        EXPECT_EQ(text(c), zero2) << c;
    for (int c : {Model::HighColumn, Model::LowColumn, Model::VwapColumn})
        EXPECT_EQ(text(c), zero4) << c;
    EXPECT_EQ(text(Model::ImbalanceColumn), QStringLiteral("0,00"));
    // Ten million shows both the thousands dots and the two decimals after a comma.
    ltm->setImbalance(1e7);
    // 2.5 is an exact tie in binary, and the volume column reads it as "2": halves go to the even
    // neighbour, where rounding away from zero would give "3".
    ltm->setVolume(2.5);
    // The cell is read right after the setter, with no event loop turn between them. The text is
    // current at once; it is the change signal that comes later, as the ranged change test shows.
    EXPECT_EQ(text(Model::ImbalanceColumn), QStringLiteral("10.000.000,00"));
    EXPECT_EQ(text(Model::VolumeColumn), QStringLiteral("2"));

    EXPECT_EQ(model.index(0, Model::BidPxColumn).data(Model::StyleClassRole).toString(), QStringLiteral("buyOrder"));
    EXPECT_EQ(model.index(0, Model::AskPxColumn).data(Model::StyleClassRole).toString(), QStringLiteral("sellOrder"));
    EXPECT_EQ(model.index(0, Model::SymbolColumn).data(Model::StyleClassRole).toString(), QString());
    // Before any call to setDayMode the night colours apply. The bid cell is read again after the
    // switch to show that the same row takes the day colour.
    EXPECT_EQ(model.index(0, Model::AskPxColumn).data(Qt::ForegroundRole).value<QColor>(), QColor("#ff7070"));
    EXPECT_EQ(model.index(0, Model::BidPxColumn).data(Qt::ForegroundRole).value<QColor>(), QColor("#4cd964"));
    model.setDayMode(true);
    EXPECT_EQ(model.index(0, Model::BidPxColumn).data(Qt::ForegroundRole).value<QColor>(), QColor("#1b5e20"));
    // An invalid variant leaves the alignment of the symbol to the view, while number cells ask
    // for the right edge.
    EXPECT_FALSE(model.index(0, Model::SymbolColumn).data(Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model.index(0, Model::VolumeColumn).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    // Volumes 10 and 9: as texts "10" would come first.
    auto sqm = row("SQM-B");
    model.append(sqm.get());
    ltm->setVolume(10);
    sqm->setVolume(9);
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(Model::SortRole);
    // This order is the reverse of the order of appending, so it cannot pass on an unsorted proxy.
    // The sort by symbol then turns it round again.
    sorted.sort(Model::VolumeColumn, Qt::AscendingOrder);
    EXPECT_EQ(symbols(sorted), (QStringList{"SQM-B", "LTM"}));
    sorted.sort(Model::SymbolColumn, Qt::AscendingOrder);
    EXPECT_EQ(symbols(sorted), (QStringList{"LTM", "SQM-B"}));
}

TEST(PortfolioStatistics, RowsComeInOneInsertGoOnRemovalAndWhenTheirBookGoes) {
    Model model;
    auto a = row("A");
    auto b = row("B");
    auto c = row("C");
    modeltest::ModelSignals changes(&model);
    // The null takes no row: four pointers give three rows in a single insert, and C stands at row
    // 2, not 3.
    model.append({a.get(), nullptr, b.get(), c.get()});
    EXPECT_EQ(changes.inserted, 1);
    EXPECT_EQ(symbols(model), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(model.indexOf(c.get()), 2);
    model.removeAt(1);
    // Only two rows are left here, so 7 is out of range. The call changes nothing and sends no
    // removal, which is why the count below stays at 1.
    model.removeAt(7);
    EXPECT_EQ(changes.removed, 1);
    EXPECT_EQ(model.rows(), (std::vector<StatisticVO*>{a.get(), c.get()}));
    // A row whose book is gone shows nothing.
    a.reset();
    // The destroyed row keeps its place and reads as null, so C is still found at row 1. Code that
    // walks the rows has to expect a null among them.
    EXPECT_EQ(model.rowAt(0), nullptr);
    EXPECT_FALSE(model.index(0, Model::SymbolColumn).data().isValid());
    EXPECT_EQ(model.rowAt(1), c.get());
    // Clearing goes out as a reset, not as row removals.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(changes.reset, 1);
}

// Changes of several rows in one stretch go out as one change over the rows between them,
// without the instrument column when no instrument changed.
TEST(PortfolioStatistics, LiveChangesOfManyRowsGoOutAsOneRangedChange) {
    Model model;
    std::vector<std::unique_ptr<StatisticVO>> rows;
    for (const char* s : {"A", "B", "C", "D"}) {
        rows.push_back(row(s));
        model.append(rows.back().get());
    }
    std::vector<std::pair<QModelIndex, QModelIndex>> changed;
    // The connection is made after the appends, so the list holds just what the setters below
    // cause.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });
    // Row 2 changes twice and row 1 once, out of row order. The one signal has to span rows 1 to 2
    // and leave out the untouched rows 0 and 3.
    rows[2]->setVolume(3);
    rows[1]->setHigh(4);
    rows[2]->setVolume(5);
    EXPECT_TRUE(changed.empty()) << "nothing goes out inside the stretch";
    // The wait runs the event loop, which lets the collected change go out. It is fatal on a
    // timeout because changed[0] is read below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }, 5000));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].first.row(), 1);
    EXPECT_EQ(changed[0].second.row(), 2);
    // The range starts just after the symbol and runs to the last column, though only volume and
    // high were set.
    EXPECT_EQ(changed[0].first.column(), Model::SymbolColumn + 1);
    EXPECT_EQ(changed[0].second.column(), Model::ColumnCount - 1);
    EXPECT_EQ(model.index(2, Model::VolumeColumn).data().toString(), QStringLiteral("5"));
}

}  // namespace

namespace {

// Every number of a statistic a hair below zero: no column of the grid reads a signed zero
// ("-0", "-0,00"); a value that rounds to zero reads without a sign.
TEST(PortfolioStatistics, AValueThatRoundsToZeroReadsWithoutASign) {
    // The first two values vanish at four decimals. -0.004 becomes zero at two decimals but is
    // still -0.0040 at four, where its sign is right.
    for (double tiny : {-0.000001, -0.0000004, -0.004}) {
        SCOPED_TRACE(tiny);
        messages::Statistic s;
        s.set_symbol("LTM");
        s.set_securityexchange(messages::BCS);
        // Reflection sets each singular double field, so a field added to the message later is
        // covered without touching the test. Repeated fields are skipped because SetDouble works
        // on singular ones only. The walk does not enter nested messages, so ohlcv gets a call of
        // its own.
        auto set = [tiny](google::protobuf::Message& m) {
            const auto* d = m.GetDescriptor();
            for (int i = 0; i < d->field_count(); ++i)
                if (d->field(i)->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_DOUBLE &&
                    !d->field(i)->is_repeated())
                    m.GetReflection()->SetDouble(&m, d->field(i), tiny);
        };
        set(s);
        set(*s.mutable_ohlcv());
        StatisticVO vo(s, 1);
        modeltest::drain();
        Model model;
        model.append(&vo);
        for (int c = 0; c < Model::ColumnCount; ++c) {
            const QString text = model.index(0, c).data().toString();
            // A text fails only if it starts with "-0" and has no digit from 1 to 9: "-0,00"
            // fails, "-0,0040" passes.
            EXPECT_FALSE(text.startsWith(QStringLiteral("-0")) && !text.contains(QRegularExpression("[1-9]")))
                << model.headerData(c, Qt::Horizontal).toString().toStdString() << " reads " << text.toStdString();
        }
    }
}

}  // namespace
