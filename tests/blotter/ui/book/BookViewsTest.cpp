// The single-instrument book views: where the best levels sit, the columns each view shows, and
// level cells that always draw their own row.
#include "blotter/Repository.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/BookLevelDelegate.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/core/model/ModelTestSupport.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/base/FrameTick.h"
#include "blotter/service/BookOwnerRules.h"
#include "module/protocolbuff/generator/TopicGenerator.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>

#include <map>

namespace {

using modeltest::level;
using modeltest::subscribe;

// A book of `asks` offers from 500 up and as many bids from 499 down (row 0 the best of each).
void refill(BookVO& book, int asks, int bids, std::uint64_t seq, const std::string& bestAccount = "") {
    messages::IncrementalBook b;
    b.set_id(TopicGenerator::getTopicMKD(subscribe()));
    for (int i = 0; i < asks; ++i)
        *b.add_asks() = level(500 + i, 100 * (i + 1), i == 0 ? bestAccount : "");
    for (int i = 0; i < bids; ++i)
        *b.add_bids() = level(499 - i, 100 * (i + 1), i == 0 ? bestAccount : "");
    book.update(b, seq);
    modeltest::drain();
}

// The visible columns of a table in visual order, by header text.
QStringList headers(const QTableView* table) {
    QStringList out;
    const QHeaderView* header = table->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            out << table->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return out;
}

class BookViews : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    void TearDown() override {
        BookOwnerRules::uninstall();
        Repository::resetForTests();
    }
};

// Best offer right above the divider, best bid right below it, whether the offers fit in their
// table or scroll inside it, and after the book grows and shrinks.
TEST_F(BookViews, VerticalBookMeetsAtTheDivider) {
    BookVO book(subscribe());
    BookVerticalController view;
    view.bind(book);
    view.resize(300, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* offers = view.offerViewTable();
    QTableView* bids = view.bidViewTable();
    EXPECT_EQ(offers->height(), BookVerticalController::kTableHeight);
    EXPECT_EQ(bids->height(), BookVerticalController::kTableHeight);
    EXPECT_FALSE(offers->horizontalHeader()->isVisible());
    EXPECT_FALSE(bids->horizontalHeader()->isVisible());
    EXPECT_EQ(headers(offers), (QStringList{QStringLiteral("Precio"), QStringLiteral("Cantidad")}));
    EXPECT_EQ(headers(bids), (QStringList{QStringLiteral("Precio"), QStringLiteral("Cantidad")}));
    // The offer table ends where the divider begins and the bid table starts after it.
    EXPECT_EQ(view.bookSplit()->sizes(),
              (QList<int>{BookVerticalController::kTableHeight, BookVerticalController::kTableHeight}));

    std::uint64_t seq = 0;
    for (int depth : {3, 12, 1, 7}) {
        SCOPED_TRACE(depth);
        refill(book, depth, depth, ++seq);
        offers->doItemsLayout();
        bids->doItemsLayout();
        const QModelIndex nextToDivider = offers->indexAt(QPoint(5, offers->viewport()->height() - 2));
        ASSERT_TRUE(nextToDivider.isValid());
        EXPECT_EQ(BookViewController::levelAt(offers, nextToDivider.row()), book.getAskBook()->entryAt(0));
        EXPECT_EQ(nextToDivider.data().toString(), QStringLiteral("500,00"));
        const QModelIndex belowDivider = bids->indexAt(QPoint(5, 2));
        ASSERT_TRUE(belowDivider.isValid());
        EXPECT_EQ(BookViewController::levelAt(bids, belowDivider.row()), book.getBidBook()->entryAt(0));
        // Deeper offers go upwards: the row above the best is the second best.
        if (depth > 1) {
            const QRect best = offers->visualRect(nextToDivider);
            const QModelIndex above = offers->indexAt(QPoint(5, best.top() - 2));
            EXPECT_EQ(BookViewController::levelAt(offers, above.row()), book.getAskBook()->entryAt(1));
        }
    }
}

TEST_F(BookViews, HorizontalBookPutsThePricesInTheMiddle) {
    BookVO book(subscribe());
    refill(book, 4, 4, 1);
    BookHorizontalController view;
    view.bind(book);
    view.resize(900, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* bids = view.bidViewTable();
    QTableView* offers = view.offerViewTable();
    EXPECT_TRUE(bids->horizontalHeader()->isVisible());
    EXPECT_EQ(headers(bids), (QStringList{QStringLiteral("Cantidad"), QStringLiteral("Precio")}));
    EXPECT_EQ(headers(offers), (QStringList{QStringLiteral("Precio"), QStringLiteral("Cantidad")}));
    EXPECT_EQ(bids->columnWidth(BookSideModel::PriceColumn), BookHorizontalController::kColumnWidth);
    // The window's extra width goes to neither table.
    const int bidWidth = bids->width();
    view.resize(1400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(bids->width(), bidWidth);
    EXPECT_EQ(offers->width(), bidWidth);
    // Row 0 of both is the best level.
    EXPECT_EQ(BookViewController::levelAt(bids, 0), book.getBidBook()->entryAt(0));
    EXPECT_EQ(BookViewController::levelAt(offers, 0), book.getAskBook()->entryAt(0));
}

// A cell draws its own row only: a refill that moves another owner's level onto a row, or a
// level made before the book had a price format, never shows a previous level's text or colours.
TEST_F(BookViews, LevelCellsDrawTheirOwnRow) {
    messages::User ana;
    ana.set_username("ana");
    ana.add_account("1234");
    BookOwnerRules::install(ana);
    BookVO book(subscribe());
    BookVerticalController view;
    view.bind(book);
    refill(book, 2, 2, 1, "1234");
    QTableView* bids = view.bidViewTable();
    BookLevelDelegate* delegate = view.levelDelegate(bids);
    const QModelIndex best = bids->model()->index(0, BookSideModel::PriceColumn);
    EXPECT_EQ(delegate->lookFor(best, false).background.name(), QStringLiteral("#3e782b"));

    refill(book, 2, 2, 2, "");  // the same row now holds another client's level
    EXPECT_FALSE(delegate->lookFor(best, false).background.isValid());
    EXPECT_EQ(delegate->lookFor(best, false).foreground.name(), QStringLiteral("#4cd964"));

    // A level without a price format yet (the book's first price not positive) shows its own text.
    BookSideModel side(BookSideModel::Side::Bid);
    side.replaceAll(
        {std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "", "", messages::BCS, 0, 5),
         std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "", "", messages::BCS, -1, 7)});
    view.setSides(nullptr, &side);
    for (int row = 0; row < 2; ++row) {
        const auto entry = side.entryAt(row);
        EXPECT_EQ(bids->model()->index(row, BookSideModel::PriceColumn).data().toString(),
                  entry->getPrice().value_or(QString()));
        EXPECT_EQ(bids->model()->index(row, BookSideModel::SizeColumn).data().toString(),
                  entry->getSize().value_or(QString()));
    }
    EXPECT_NE(bids->model()->index(0, BookSideModel::SizeColumn).data(),
              bids->model()->index(1, BookSideModel::SizeColumn).data());
    view.clear();
}

}  // namespace

namespace {

// Counts the paints of the widgets it watches.
struct PaintCounter : QObject {
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return QObject::eventFilter(watched, event);
    }
};

// Runs what the event loop holds, zero-interval timers included.
void settleEvents() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

class FrameTickPaints : public BookViews {
protected:
    void SetUp() override {
        BookViews::SetUp();
        FrameTick::setManualForTests(true);
    }
    void TearDown() override {
        FrameTick::tick();
        FrameTick::setManualForTests(false);
        BookViews::TearDown();
    }
};

// A refill handed over by an actor repaints each table once, inside the tick that applies it,
// also when the rows it brings or drops show or hide the scroll bar (the columns narrow or
// widen): nothing is left to repaint on a later turn of the event loop.
TEST_F(FrameTickPaints, EachTableRepaintsOnceInsideTheTick) {
    BookVO book(subscribe());
    BookVerticalController view;
    view.bind(book);
    view.resize(300, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settleEvents();
    PaintCounter counter;
    QWidget* viewports[] = {view.offerViewTable()->viewport(), view.bidViewTable()->viewport()};
    for (QWidget* v : viewports)
        v->installEventFilter(&counter);

    std::uint64_t seq = 0;
    // 12 rows need the scroll bar, 3 do not, 4 change rows without it.
    for (int depth : {12, 3, 4, 12, 12}) {
        SCOPED_TRACE(depth);
        counter.paints.clear();
        ++seq;
        modeltest::onWorker([&] {
            messages::IncrementalBook b;
            b.set_id(book.getId());
            for (int i = 0; i < depth; ++i) {
                *b.add_asks() = level(500 + i + static_cast<double>(seq), 100);
                *b.add_bids() = level(499 - i - static_cast<double>(seq), 100);
            }
            book.update(b, seq);
        });
        EXPECT_EQ(FrameTick::tick(), 1);
        for (QWidget* v : viewports)
            EXPECT_EQ(counter.paints[v], 1);
        settleEvents();
        for (QWidget* v : viewports)
            EXPECT_EQ(counter.paints[v], 1);
        EXPECT_EQ(book.getAskBook()->rowCount(), depth);
    }
}

}  // namespace
