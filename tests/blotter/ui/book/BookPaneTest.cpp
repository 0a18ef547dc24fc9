// The ten-book window's panes under a live feed: each pane's strip follows its own book's
// statistic alone, and a refill repaints only the cells whose texts changed.
#include "blotter/Repository.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/controller/widgets/LiveValueField.h"
#include "blotter/core/model/ModelTestSupport.h"
#include "blotter/model/market/BookVO.h"
#include "support/PaintedRegions.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QRegion>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

#include <memory>
#include <string>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace {

using modeltest::level;
using modeltest::onWorker;

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

messages::Statistic statisticOf(const std::string& symbol, double last) {
    messages::Statistic s;
    s.set_symbol(symbol);
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    s.set_bidpx(last - 1);
    s.set_askpx(last + 1);
    s.set_last(last);
    return s;
}

class BookPanes : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        Repository::setSenderForTests([](const google::protobuf::Message&) { return true; });
        window_ = LibroEmergentePrincipalController::addBook();
        window_->resize(1600, 900);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        for (int i = 0; i < 2; ++i) {
            LibroEmergenteController* pane = window_->pane(i);
            pane->ticket()->setText(QString::fromLatin1(kSymbols[i]));
            pane->subscribeSymbol();
            books_[i] = Repository::book(pane->idSubscribeBook());
            ASSERT_TRUE(books_[i]);
        }
        settle();
        FrameTick::setManualForTests(true);
    }
    void TearDown() override {
        FrameTick::tick();
        FrameTick::setManualForTests(false);
        LibroEmergentePrincipalController::resetForTests();
        Repository::resetForTests();
    }
    static constexpr const char* kSymbols[] = {"SQM-B", "CAP"};
    LibroEmergentePrincipalController* window_ = nullptr;
    std::shared_ptr<BookVO> books_[2];
};

// A statistic reaches the strip of its own book's pane, whether it came alone or in a snapshot;
// the other pane's strip keeps its own book's figures.
TEST_F(BookPanes, EachStripShowsItsOwnBooksNewestStatisticAlone) {
    LibroEmergenteController* sqm = window_->pane(0);
    LibroEmergenteController* cap = window_->pane(1);
    onWorker([&] {
        messages::Snapshot snapshot;
        *snapshot.mutable_statistic() = statisticOf("SQM-B", 510);
        books_[0]->update(snapshot, 1);
    });
    FrameTick::tick();
    EXPECT_EQ(sqm->closepriceGen()->text(), QStringLiteral("510,00"));
    EXPECT_EQ(cap->closepriceGen()->text(), QString());

    onWorker([&] {
        books_[1]->updateStatistic(statisticOf("CAP", 42), 2);
        books_[1]->updateStatistic(statisticOf("CAP", 43), 3);
    });
    FrameTick::tick();
    EXPECT_EQ(cap->closepriceGen()->text(), QStringLiteral("43,00"));
    EXPECT_EQ(sqm->closepriceGen()->text(), QStringLiteral("510,00"));

    // A pane subscribed anew follows its new book only.
    cap->ticket()->setText(QStringLiteral("LTM"));
    cap->subscribeSymbol();
    EXPECT_EQ(cap->closepriceGen()->text(), QString());
    onWorker([&] { books_[1]->updateStatistic(statisticOf("CAP", 44), 4); });
    FrameTick::tick();
    EXPECT_EQ(cap->closepriceGen()->text(), QString());
}

// A new strip value repaints its field alone, under either sheet: the pane and the window
// beneath it are not painted again, and the field looks as it does painted over them.
TEST_F(BookPanes, AStripValueRepaintsItsFieldAloneAndLooksAsOverItsPane) {
    LibroEmergenteController* sqm = window_->pane(0);
    LiveValueField* last = sqm->closepriceGen();
    int value = 500;
    for (const QString* sheet : {&StyleSheet::night(), &StyleSheet::day()}) {
        SCOPED_TRACE(sheet == &StyleSheet::night() ? "night" : "day");
        window_->setStyleSheet(*sheet);
        // A first value of each width lays the strip out; the next one of the same width does not.
        const auto show = [&](int v) {
            onWorker([&] { books_[0]->updateStatistic(statisticOf("SQM-B", v), static_cast<std::uint64_t>(v)); });
            FrameTick::tick();
            settle();
        };
        show(++value);
        PaintedRegions field, pane, below;
        last->installEventFilter(&field);
        sqm->installEventFilter(&pane);
        window_->installEventFilter(&below);
        show(++value);
        for (QObject* o : std::initializer_list<QObject*>{last, sqm, window_})
            o->removeEventFilter(o == last ? &field : o == sqm ? &pane : &below);
        EXPECT_EQ(last->text(), QString::number(value) + QStringLiteral(",00"));
        EXPECT_EQ(field.count, 1);
        EXPECT_EQ(pane.count, 0);
        EXPECT_EQ(below.count, 0);

        // The same field painted over its pane, as a field that paints nothing beneath it is.
        const QRect area(last->mapTo(window_, QPoint(0, 0)), last->size());
        const QImage screen = shownOnScreen(window_, last);
        last->setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage overPane = window_->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        last->setAttribute(Qt::WA_OpaquePaintEvent, true);
        ASSERT_EQ(screen.size(), overPane.size());
        EXPECT_TRUE(screen == overPane);
    }
}

// A refill tells the table of each run of changed rows over the columns that changed in it, so
// the tick repaints those cells alone; the screen shows what a fresh paint of the rows draws.
TEST_F(BookPanes, ARefillRepaintsTheCellsWhoseTextsChangedAlone) {
    const auto refill = [&](std::uint64_t seq, const std::vector<messages::DataBook>& bids) {
        onWorker([&] {
            messages::IncrementalBook b;
            b.set_id(books_[0]->getId());
            for (const auto& l : bids)
                *b.add_bids() = l;
            *b.add_asks() = level(600, 1);
            books_[0]->update(b, seq);
        });
        FrameTick::tick();
        settle();
    };
    std::vector<messages::DataBook> bids;
    for (int i = 0; i < 8; ++i)
        bids.push_back(level(500 - i, 100 * (i + 1)));
    refill(1, bids);
    QTableView* table = window_->pane(0)->bidViewTable();
    ASSERT_EQ(table->model()->rowCount(), 8);

    QSignalSpy changed(books_[0]->getBidBook(), &QAbstractItemModel::dataChanged);
    PaintedRegions paints;
    table->viewport()->installEventFilter(&paints);
    bids[2] = level(497.5, 300);  // the price alone
    bids[5] = level(495, 650);    // the size alone, here and in the next row
    bids[6] = level(494, 750);
    refill(2, bids);
    table->viewport()->removeEventFilter(&paints);

    using Range = std::tuple<int, int, int, int>;
    std::vector<Range> ranges;
    for (const QList<QVariant>& signal : changed) {
        const auto from = signal.at(0).value<QModelIndex>();
        const auto to = signal.at(1).value<QModelIndex>();
        ranges.emplace_back(from.row(), from.column(), to.row(), to.column());
    }
    EXPECT_EQ(ranges, (std::vector<Range>{{2, BookSideModel::PriceColumn, 2, BookSideModel::PriceColumn},
                                          {5, BookSideModel::SizeColumn, 6, BookSideModel::SizeColumn}}));

    EXPECT_EQ(paints.count, 1);
    // A cell's inside: a repaint takes in the grid line beside the cells it covers.
    const auto cell = [&](int row, int column) {
        return table->visualRect(table->model()->index(row, column)).adjusted(2, 2, -2, -2);
    };
    for (const QRect& shown :
         {cell(2, BookSideModel::PriceColumn), cell(5, BookSideModel::SizeColumn), cell(6, BookSideModel::SizeColumn)})
        EXPECT_TRUE(paints.painted.contains(shown));
    for (int row : {0, 1, 3, 4, 7})
        EXPECT_FALSE(paints.painted.intersects(cell(row, BookSideModel::PriceColumn))) << "row " << row;
    EXPECT_FALSE(paints.painted.intersects(cell(2, BookSideModel::SizeColumn)));
    EXPECT_FALSE(paints.painted.intersects(cell(5, BookSideModel::PriceColumn)));

    expectScreenMatchesAFreshPaint(window_, table->viewport());
}

}  // namespace
