// The watch-list grid's rows: eighteen columns in each column's format, the rows that come and
// go, and the live changes of many rows going out as one ranged change.
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/utils/GridFormats.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QMetaProperty>
#include <QtCore/QRegularExpression>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QColor>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Model = PortfolioStatisticsModel;

std::unique_ptr<StatisticVO> row(const char* symbol) {
    messages::Subscribe subscribe;
    subscribe.set_symbol(symbol);
    return std::make_unique<StatisticVO>(subscribe);
}

QStringList symbols(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, Model::SymbolColumn).data().toString();
    return out;
}

TEST(PortfolioStatistics, EighteenColumnsEachInItsFormatAndNumbersSortAsNumbers) {
    Model model;
    const QStringList& headers = modeltest::watchListHeaders();
    ASSERT_EQ(model.columnCount(), 18);
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]) << c;

    // A row before its statistic: zero in each column's own format.
    auto ltm = row("LTM");
    model.append(ltm.get());
    const auto text = [&](int column) { return model.index(0, column).data().toString(); };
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
    ltm->setImbalance(1e7);
    ltm->setVolume(2.5);
    EXPECT_EQ(text(Model::ImbalanceColumn), QStringLiteral("10.000.000,00"));
    EXPECT_EQ(text(Model::VolumeColumn), QStringLiteral("2"));

    EXPECT_EQ(model.index(0, Model::BidPxColumn).data(Model::StyleClassRole).toString(), QStringLiteral("buyOrder"));
    EXPECT_EQ(model.index(0, Model::AskPxColumn).data(Model::StyleClassRole).toString(), QStringLiteral("sellOrder"));
    EXPECT_EQ(model.index(0, Model::SymbolColumn).data(Model::StyleClassRole).toString(), QString());
    EXPECT_EQ(model.index(0, Model::AskPxColumn).data(Qt::ForegroundRole).value<QColor>(), QColor("#ff7070"));
    EXPECT_EQ(model.index(0, Model::BidPxColumn).data(Qt::ForegroundRole).value<QColor>(), QColor("#4cd964"));
    model.setDayMode(true);
    EXPECT_EQ(model.index(0, Model::BidPxColumn).data(Qt::ForegroundRole).value<QColor>(), QColor("#1b5e20"));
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
    model.append({a.get(), nullptr, b.get(), c.get()});
    EXPECT_EQ(changes.inserted, 1);
    EXPECT_EQ(symbols(model), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(model.indexOf(c.get()), 2);
    model.removeAt(1);
    model.removeAt(7);
    EXPECT_EQ(changes.removed, 1);
    EXPECT_EQ(model.rows(), (std::vector<StatisticVO*>{a.get(), c.get()}));
    // A row whose book is gone shows nothing.
    a.reset();
    EXPECT_EQ(model.rowAt(0), nullptr);
    EXPECT_FALSE(model.index(0, Model::SymbolColumn).data().isValid());
    EXPECT_EQ(model.rowAt(1), c.get());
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
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });
    rows[2]->setVolume(3);
    rows[1]->setHigh(4);
    rows[2]->setVolume(5);
    EXPECT_TRUE(changed.empty()) << "nothing goes out inside the stretch";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }, 5000));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].first.row(), 1);
    EXPECT_EQ(changed[0].second.row(), 2);
    EXPECT_EQ(changed[0].first.column(), Model::HighColumn) << "only the columns that changed";
    EXPECT_EQ(changed[0].second.column(), Model::VolumeColumn);
    EXPECT_EQ(model.index(2, Model::VolumeColumn).data().toString(), QStringLiteral("5"));
}

// A statistic handed over by a worker: the grid is told of the cells it changed only (a change
// of a figure the grid does not show tells nothing), its texts are the ones the UI thread makes
// and were made off it, and an older statistic handled late never replaces a newer one.
TEST(PortfolioStatistics, AWorkersStatisticTellsOnlyTheCellsItChanged) {
    Model model;
    auto vo = row("SQM-B");
    auto other = row("LTM");
    model.append(vo.get());
    model.append(other.get());
    messages::Statistic base;
    base.set_symbol("SQM-B");
    base.set_securityexchange(messages::BCS);
    base.set_settltype(messages::T2);
    base.set_bidpx(500.5);
    base.set_askpx(501);
    base.set_bidqty(10);
    base.set_last(500.75);
    base.mutable_ohlcv()->set_close(500);
    std::uint64_t seq = 1;
    std::vector<std::pair<QModelIndex, QModelIndex>> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });
    const auto hand = [&](StatisticVO& to, const messages::Statistic& s) {
        const std::uint64_t at = seq++;
        modeltest::onWorker([&] { to.update(s, at); });
    };
    messages::Statistic mark;
    mark.set_symbol("LTM");
    mark.set_securityexchange(messages::BCS);
    hand(*vo, base);
    hand(*other, mark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }, 5000));

    struct Case {
        const char* what;
        void (*change)(messages::Statistic&);
        int firstColumn, lastColumn;  // -1: no cell changed
    };
    const Case cases[] = {
        {"bid price", [](messages::Statistic& s) { s.set_bidpx(499); }, Model::BidPxColumn, Model::BidPxColumn},
        {"both quantities", [](messages::Statistic& s) { s.set_bidqty(11), s.set_askqty(7); }, Model::BidQtyColumn,
         Model::AskQtyColumn},
        {"close", [](messages::Statistic& s) { s.mutable_ohlcv()->set_close(502); }, Model::CloseColumn,
         Model::CloseColumn},
        {"volume", [](messages::Statistic& s) { s.set_tradevolume(1200); }, Model::VolumeColumn, Model::VolumeColumn},
        {"theoretical price", [](messages::Statistic& s) { s.set_pricetheoric(503.25); }, Model::PriceTheoricColumn,
         Model::PriceTheoricColumn},
        {"last only, not in the grid", [](messages::Statistic& s) { s.set_last(510); }, -1, -1},
        {"nothing", [](messages::Statistic&) {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        changed.clear();
        messages::Statistic next = base;
        c.change(next);
        hand(*vo, next);
        base = next;
        // The other row's change closes the stretch: what goes out is this case's and its.
        mark.set_amount(static_cast<double>(seq));
        hand(*other, mark);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }, 5000));
        ASSERT_EQ(changed.size(), 1u);
        if (c.firstColumn < 0) {
            EXPECT_EQ(changed[0].first.row(), 1);
            EXPECT_EQ(changed[0].first.column(), Model::AmountColumn);
            EXPECT_EQ(changed[0].second.column(), Model::AmountColumn);
        } else {
            EXPECT_EQ(changed[0].first.row(), 0);
            EXPECT_EQ(changed[0].first.column(), std::min<int>(c.firstColumn, Model::AmountColumn));
            EXPECT_EQ(changed[0].second.column(), std::max<int>(c.lastColumn, Model::AmountColumn));
        }
    }

    // The texts were made by the worker, as the UI thread would have made them.
    const std::uint64_t formattedBefore = StatisticVO::textsFormatted();
    EXPECT_EQ(model.index(0, Model::BidPxColumn).data().toString(), QStringLiteral("499,00"));
    EXPECT_EQ(vo->getLast(), QStringLiteral("510,00"));
    EXPECT_EQ(vo->getMid(), QStringLiteral("500,00"));
    EXPECT_EQ(vo->getPriceTheoric(), QStringLiteral("503,25"));
    EXPECT_EQ(StatisticVO::textsFormatted(), formattedBefore) << "no price text made on the UI thread";

    // Newer handed first, older after it: the newer stays.
    messages::Statistic newer = base;
    newer.set_bidpx(480);
    messages::Statistic older = base;
    older.set_bidpx(470);
    const std::uint64_t first = seq++;
    const std::uint64_t late = seq++;
    modeltest::onWorker([&] { vo->update(newer, late); });
    modeltest::onWorker([&] { vo->update(older, first); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return vo->appliedSeq() == late; }, 5000));
    modeltest::onWorker([&] { vo->update(older, first); });
    modeltest::drain();
    EXPECT_EQ(vo->getBidPx(), QStringLiteral("480,00"));
    EXPECT_EQ(vo->appliedSeq(), late);
}

// Whoever handles a statistic, the worker or the UI thread, every property and every cell of the
// grid reads the same.
TEST(PortfolioStatistics, AWorkersTextsAreTheUiThreadsForEveryColumn) {
    const auto make = [](double bid, double ask, double volume, double theoric, double close) {
        messages::Statistic s;
        s.set_symbol("CAP");
        s.set_securityexchange(messages::BCS);
        s.set_settltype(messages::T2);
        s.set_bidpx(bid);
        s.set_askpx(ask);
        s.set_bidqty(bid * 3);
        s.set_askqty(ask * 7);
        s.set_tradevolume(volume);
        s.set_delta(-1.5);
        s.set_previusclose(close - 1);
        s.set_referencialprice(close);
        s.set_indicativeopening(close + 0.125);
        s.set_last(close + 2);
        s.set_tickdirecion(1);
        s.set_amount(bid * volume);
        s.set_vwap(close / 3);
        s.set_imbalance(-0.4);
        s.set_amounttheoric(theoric * 1000);
        s.set_pricetheoric(theoric);
        s.set_desbaltheoric(-theoric);
        s.set_totaldeamnd(12345.678);
        s.set_owndemand(0.004);
        s.set_ratio("1,2");
        s.mutable_ohlcv()->set_close(close);
        s.mutable_ohlcv()->set_open(close - 3);
        s.mutable_ohlcv()->set_high(close + 5);
        s.mutable_ohlcv()->set_low(close - 5);
        return s;
    };
    const messages::Statistic cases[] = {
        make(500.5, 501, 1200, 503.25, 500),      // two decimals
        make(0.0123, 0.0125, 0, 0.0124, 0.0122),  // many decimals, no volume
        make(12500, 0, 3, 12510, 12400),          // no ask: no mid
        make(1e9, 1.1e9, 1e7, -2.5, 1e9),         // grouped thousands
    };
    for (const messages::Statistic& s : cases) {
        SCOPED_TRACE(s.bidpx());
        StatisticVO onUi(s, 1);
        StatisticVO onWorker(s, 1);
        Model uiGrid, workerGrid;
        uiGrid.append(&onUi);
        workerGrid.append(&onWorker);
        messages::Statistic next = s;
        next.set_last(s.last() + 1);
        onUi.update(next, 2);
        modeltest::onWorker([&] { onWorker.update(next, 2); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return onWorker.appliedSeq() == 2u; }, 5000));
        const QMetaObject* meta = onUi.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const char* name = meta->property(i).name();
            EXPECT_EQ(onWorker.property(name), onUi.property(name)) << name;
        }
        for (int c = 0; c < Model::ColumnCount; ++c)
            EXPECT_EQ(workerGrid.index(0, c).data().toString(), uiGrid.index(0, c).data().toString()) << c;
    }
}

}  // namespace

namespace {

// Every number of a statistic a hair below zero: no column of the grid reads a signed zero
// ("-0", "-0,00"); a value that rounds to zero reads without a sign.
TEST(PortfolioStatistics, AValueThatRoundsToZeroReadsWithoutASign) {
    for (double tiny : {-0.000001, -0.0000004, -0.004}) {
        SCOPED_TRACE(tiny);
        messages::Statistic s;
        s.set_symbol("LTM");
        s.set_securityexchange(messages::BCS);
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
            EXPECT_FALSE(text.startsWith(QStringLiteral("-0")) && !text.contains(QRegularExpression("[1-9]")))
                << model.headerData(c, Qt::Horizontal).toString().toStdString() << " reads " << text.toStdString();
        }
    }
}

}  // namespace
