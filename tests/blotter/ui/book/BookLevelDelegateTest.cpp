// The book views draw each level by its owner: colours per side and column, the layout's
// alignment, and the night style's numeric font in the vertical book.
#include "blotter/adaptor/ClientActor.h"

#include "blotter/Repository.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/BookLevelDelegate.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/controller/widgets/BookTableView.h"
#include "../Readability.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/service/BookOwnerRules.h"
#include "blotter/core/model/ModelTestSupport.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPalette>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>

#include <memory>
#include <vector>

namespace {

using Owner = BookSideModel::Owner;
using Side = BookSideModel::Side;

using modeltest::subscribe;

messages::DataBook level(double price, const std::string& account, const std::string& operatorCode = "X") {
    messages::DataBook l;
    l.set_price(price);
    l.set_size(1000);
    l.set_account(account);
    l.set_operator_(operatorCode);
    l.set_securityexchange(messages::BCS);
    l.set_symbol("SQM-B");
    return l;
}

class BookLevels : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        Repository::properties.setProperty("houseAccount", "9000");
        Repository::properties.setProperty("houseOperatorCode", "NQ1");
        Repository::properties.setProperty("highlightUsers", "mesa");
    }
    void TearDown() override {
        BookOwnerRules::uninstall();
        Repository::resetForTests();
    }

    // Bids: own account, house account, house operator, plain; asks the same.
    void fill(BookVO& book) {
        messages::IncrementalBook b;
        b.set_id(TopicGenerator::getTopicMKD(subscribe()));
        for (auto* side : {b.mutable_bids(), b.mutable_asks()}) {
            *side->Add() = level(500, "1234");
            *side->Add() = level(499, "9000");
            *side->Add() = level(498, "7777", "NQ1");
            *side->Add() = level(497, "7777");
        }
        book.update(b, 1);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }

    // The owner rules of the highlighted user "mesa", whose account is 1234.
    static void installMesaOwningAccount1234() {
        messages::User u;
        u.set_username("mesa");
        u.add_account("1234");
        BookOwnerRules::install(u);
    }

    // A user record as the server sends it, through the client actor's handler.
    // Each record arrives after the one before it, as frames do.
    static void userRecordArrives(const std::string& username, const std::string& account) {
        static std::uint64_t seq = 0;
        auto user = std::make_shared<messages::User>();
        user->set_username(username);
        user->add_account(account);
        user->mutable_roles()->set_perfil("avanzado");
        ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{++seq, user}));
    }
};

struct Expected {
    const char* background;  // "" for none
    const char* border;
    const char* text;
};

TEST_F(BookLevels, ColoursBySideColumnAndOwner) {
    BookSideModel bids(Side::Bid);
    BookSideModel asks(Side::Ask);
    installMesaOwningAccount1234();
    for (BookSideModel* model : {&bids, &asks}) {
        std::vector<BookSideModel::Row> rows;
        for (const auto& [account, op] : std::vector<std::pair<std::string, std::string>>{
                 {"1234", "X"}, {"9000", "X"}, {"7777", "NQ1"}, {"7777", "X"}})
            rows.push_back(std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", account, op,
                                                                  messages::BCS, 500, 10));
        model->replaceAll(std::move(rows));
    }
    struct Case {
        Side side;
        int row;
        int column;
        Owner owner;
        Expected look;
        const char* dayText = nullptr;  // the day style's text when it differs
    };
    const int price = BookSideModel::PriceColumn;
    const int size = BookSideModel::SizeColumn;
    const std::vector<Case> cases{
        {Side::Bid, 0, price, Owner::OwnAccount, {"#3e782b", "#856714", "#ffffff"}},
        {Side::Bid, 1, size, Owner::HouseAccount, {"#056774", "#14e8cf", "#ffffff"}},
        {Side::Bid, 2, price, Owner::HouseOperator, {"#2b3178", "#e01919", "#ffffff"}},
        {Side::Bid, 3, price, Owner::Plain, {"", "", "#4cd964"}, "#1b5e20"},
        {Side::Bid, 3, size, Owner::Plain, {"", "", "#4cd964"}, "#1b5e20"},
        {Side::Ask, 0, size, Owner::OwnAccount, {"#8b3a3a", "#856714", "#ffffff"}},
        {Side::Ask, 1, price, Owner::HouseAccount, {"#450574", "#14e8cf", "#ffffff"}},
        {Side::Ask, 2, size, Owner::HouseOperator, {"#e01919", "#2b3178", "#ffffff"}},
        {Side::Ask, 3, price, Owner::Plain, {"", "", "#ff7070"}, "#a31515"},
        {Side::Ask, 3, size, Owner::Plain, {"", "", "#ff7a7a"}, "#9c1414"},
    };
    for (auto layout : {BookLevelDelegate::Layout::Vertical, BookLevelDelegate::Layout::Horizontal}) {
        BookLevelDelegate delegate(layout);
        for (bool day : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << (layout == BookLevelDelegate::Layout::Vertical ? "vertical" : "horizontal")
                             << (day ? " day" : " night") << " side " << int(c.side) << " row " << c.row << " column "
                             << c.column);
                const BookSideModel& model = c.side == Side::Bid ? bids : asks;
                const QModelIndex index = model.index(c.row, c.column);
                ASSERT_EQ(Owner(index.data(BookSideModel::OwnerRole).toInt()), c.owner);
                const auto look = delegate.lookFor(index, day);
                EXPECT_EQ(look.background.isValid() ? look.background.name() : QString(),
                          QString::fromLatin1(c.look.background));
                EXPECT_EQ(look.border.isValid() ? look.border.name() : QString(), QString::fromLatin1(c.look.border));
                EXPECT_EQ(look.foreground.name(), QString::fromLatin1(day && c.dayText ? c.dayText : c.look.text));
                const bool vertical = layout == BookLevelDelegate::Layout::Vertical;
                EXPECT_EQ(look.alignment, Qt::AlignVCenter | (vertical ? Qt::AlignRight : Qt::AlignHCenter));
                // The numeric font only in the night style's vertical book.
                EXPECT_EQ(look.font.has_value(), vertical && !day);
                if (look.font) {
                    EXPECT_EQ(look.font->pixelSize(), 12);
                    EXPECT_EQ(look.padding, 4);
                }
            }
        }
    }
}

// The focused level stays visible on an owner's level: its frame is drawn over the owner's
// colours, not under them.
TEST_F(BookLevels, TheFocusFrameShowsOnAnOwnersLevel) {
    BookSideModel bids(Side::Bid);
    installMesaOwningAccount1234();
    bids.replaceAll(
        {std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "1234", "X", messages::BCS, 500, 10)});
    const QModelIndex index = bids.index(0, BookSideModel::PriceColumn);
    ASSERT_EQ(Owner(index.data(BookSideModel::OwnerRole).toInt()), Owner::OwnAccount);
    BookLevelDelegate delegate(BookLevelDelegate::Layout::Vertical);
    const auto render = [&](bool focused) {
        QImage image(80, 20, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | (focused ? QStyle::State_HasFocus : QStyle::State_None);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        return image;
    };
    EXPECT_NE(render(true), render(false));
}

// A plain level the user selects reads on the selection's navy in both styles, in each layout
// and on both sides (its side's own day colour read 1.4:1 there).
TEST_F(BookLevels, ASelectedPlainLevelReadsOnTheSelection) {
    for (Side side : {Side::Bid, Side::Ask}) {
        BookSideModel model(side);
        model.replaceAll(
            {std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "9000", "X", messages::BCS, 500, 10)});
        for (auto layout : {BookLevelDelegate::Layout::Vertical, BookLevelDelegate::Layout::Pane}) {
            for (bool day : {false, true}) {
                for (int column : {BookSideModel::PriceColumn, BookSideModel::SizeColumn}) {
                    SCOPED_TRACE(testing::Message() << "side " << int(side) << " layout " << int(layout)
                                                    << (day ? " day" : " night") << " column " << column);
                    BookLevelDelegate delegate(layout);
                    delegate.keepStyle(day);
                    const QModelIndex index = model.index(0, column);
                    ASSERT_FALSE(delegate.lookFor(index, day).background.isValid());
                    QImage image(90, 22, QImage::Format_ARGB32);
                    image.fill(day ? QColor(0xff, 0xff, 0xff) : QColor(0x1b, 0x1e, 0x27));
                    QStyleOptionViewItem option;
                    option.rect = image.rect();
                    option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active;
                    option.palette.setColor(QPalette::Highlight, QColor(0x2b, 0x31, 0x78));
                    {
                        QPainter painter(&image);
                        delegate.paint(&painter, option, index);
                    }
                    const auto m = readability::measure(image, image.rect());
                    EXPECT_EQ(m.background.name(), QStringLiteral("#2b3178"));
                    ASSERT_TRUE(m.hasInk);
                    EXPECT_GE(m.ratio, readability::kLeastContrast) << m.text.name().toStdString();
                }
            }
        }
    }
}

// Before the user record nothing is highlighted; once it arrives through the client actor the
// views repaint the user's level in the own-account colours, without a new book message.
TEST_F(BookLevels, BookViewsHighlightTheUsersLevelOnceItsRecordArrives) {
    BookVO book(subscribe());
    fill(book);
    BookVerticalController vertical;
    BookHorizontalController horizontal;
    vertical.bind(book);
    horizontal.bind(book);
    vertical.resize(400, 400);
    horizontal.resize(500, 200);
    vertical.show();
    horizontal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vertical));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&horizontal));

    struct View {
        const char* name;
        BookViewController* controller;
    };
    const std::vector<View> views{{"vertical", &vertical}, {"horizontal", &horizontal}};
    for (const auto& v : views)
        for (QTableView* table : {v.controller->bidViewTable(), v.controller->offerViewTable()}) {
            auto* delegate = v.controller->levelDelegate(table);
            ASSERT_NE(delegate, nullptr) << v.name;
            for (int row = 0; row < 4; ++row)
                EXPECT_FALSE(delegate->lookFor(table->model()->index(row, 0)).background.isValid()) << v.name;
        }

    userRecordArrives("ana", "1234");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Repository::user().has_value(); }, 2000));

    // The cell as painted: its border at the edge and its background inside, away from the text.
    // `row` is the book's row; the vertical offer table shows it through its reversing proxy.
    auto pixelsOf = [](QTableView* table, int row) {
        table->doItemsLayout();  // the pending layout first (the bottom-aligned rows move with it)
        table->viewport()->repaint();
        const QImage image = table->viewport()->grab().toImage();
        int shown = 0;
        while (BookViewController::levelAt(table, shown) != BookViewController::sideOf(table)->entryAt(row))
            ++shown;
        const QRect cell = table->visualRect(table->model()->index(shown, BookSideModel::PriceColumn));
        return std::pair{image.pixelColor(cell.left(), cell.center().y()).name(),
                         image.pixelColor(cell.left() + 2, cell.top() + 2).name()};
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        QTableView* bids = v.controller->bidViewTable();
        QTableView* offers = v.controller->offerViewTable();
        const auto ownBid = pixelsOf(bids, 0);
        EXPECT_EQ(ownBid.first, QStringLiteral("#856714"));
        EXPECT_EQ(ownBid.second, QStringLiteral("#3e782b"));
        const auto houseOffer = pixelsOf(offers, 1);
        EXPECT_EQ(houseOffer.first, QStringLiteral("#14e8cf"));
        EXPECT_EQ(houseOffer.second, QStringLiteral("#450574"));
        // "ana" is not a highlighted user: the house operator's level stays plain.
        const auto operatorBid = pixelsOf(bids, 2);
        const auto plainBid = pixelsOf(bids, 3);
        EXPECT_EQ(operatorBid, plainBid);
        EXPECT_NE(plainBid.second, QStringLiteral("#2b3178"));
    }

    // A later record replaces the rules: the highlighted user sees the house operator.
    userRecordArrives("mesa", "5555");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Repository::user() && Repository::user()->username() == "mesa"; }, 2000));
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(pixelsOf(v.controller->bidViewTable(), 2).second, QStringLiteral("#2b3178"));
        EXPECT_EQ(pixelsOf(v.controller->offerViewTable(), 2).second, QStringLiteral("#e01919"));
        EXPECT_NE(pixelsOf(v.controller->bidViewTable(), 0).second, QStringLiteral("#3e782b"));
    }
}

// A book table leaves its cells' background to its delegate and fills only what lies outside
// them. Every pixel a repaint covers is painted, on an image that starts magenta: the rows'
// cells copied from images, a selected row, cells drawn in place over a gradient, alternate
// rows, with and without the grid, and the blank space below the rows.
TEST_F(BookLevels, ABookTablesRepaintPaintsEveryPixelItCovers) {
    BookSideModel bids(Side::Bid);
    std::vector<BookSideModel::Row> rows;
    for (double price : {500.0, 499.0, 498.0})
        rows.push_back(
            std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "7777", "X", messages::BCS, price, 10));
    bids.replaceAll(std::move(rows));
    struct Case {
        const char* name;
        bool gradient;
        bool alternate;
        bool grid;
    };
    const QColor unpainted(255, 0, 255);
    for (const Case& c : {Case{"plain", false, false, true}, Case{"gradient", true, false, true},
                          Case{"alternate", false, true, true}, Case{"no grid", false, false, false}}) {
        SCOPED_TRACE(c.name);
        BookTableView table;
        table.setModel(&bids);
        table.setItemDelegate(new BookLevelDelegate(BookLevelDelegate::Layout::Pane, &table));
        table.setAlternatingRowColors(c.alternate);
        table.setShowGrid(c.grid);
        if (c.gradient) {
            QLinearGradient gradient(0, 0, 300, 0);
            gradient.setColorAt(0, QColor(0x10, 0x20, 0x30));
            gradient.setColorAt(1, QColor(0x30, 0x40, 0x50));
            QPalette palette = table.palette();
            palette.setBrush(QPalette::Active, table.backgroundRole(), QBrush(gradient));
            table.setPalette(palette);
        }
        table.resize(300, 220);
        table.show();
        table.selectRow(1);
        QCoreApplication::processEvents();
        QWidget* viewport = table.viewport();
        const int rowsEnd = table.rowViewportPosition(2) + table.rowHeight(2);
        ASSERT_LT(rowsEnd, viewport->height() - 10);
        const QRect cell = table.visualRect(bids.index(0, BookSideModel::PriceColumn));
        const QRect selected = table.visualRect(bids.index(1, BookSideModel::SizeColumn));
        const QRect below(0, rowsEnd - 4, viewport->width(), 14);
        // The whole viewport, and a repaint of a few cells and the blank space under the rows.
        for (const QRegion& area : {QRegion(viewport->rect()), QRegion(cell) + selected + below}) {
            QImage image(viewport->size(), QImage::Format_RGB32);
            image.fill(unpainted);
            viewport->render(&image, QPoint(), area, QWidget::RenderFlags());
            int left = 0;
            for (const QRect& r : area)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        left += QColor(image.pixel(x, y)) == unpainted;
            EXPECT_EQ(left, 0) << area.rectCount() << " rectangles";
        }
    }
}

// Hands each cell to a book delegate from outside: a table with it draws its cells the way the
// view itself does.
class Forwarding : public QStyledItemDelegate {
public:
    explicit Forwarding(QAbstractItemDelegate* to) : to_(to) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        to_->paint(painter, option, index);
    }

private:
    QAbstractItemDelegate* to_;
};

// The book table's own drawing of its cells shows the pixels the view's drawing shows: the
// selection, the focused cell, a hidden column and row, with and without the grid, for the
// whole viewport and for a few cells.
TEST_F(BookLevels, ABookTableDrawsItsCellsAsTheViewDrawsThem) {
    installMesaOwningAccount1234();
    BookSideModel bids(Side::Bid);
    std::vector<BookSideModel::Row> rows;
    for (const auto& [account, price] : std::vector<std::pair<std::string, double>>{
             {"1234", 500}, {"7777", 499}, {"9000", 498}, {"7777", 497}, {"7777", 496}})
        rows.push_back(std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", account, "X", messages::BCS,
                                                              price, 10));
    bids.replaceAll(std::move(rows));
    for (bool grid : {true, false}) {
        SCOPED_TRACE(grid ? "grid" : "no grid");
        BookTableView table;
        table.setModel(&bids);
        auto* delegate = new BookLevelDelegate(BookLevelDelegate::Layout::Horizontal, &table);
        Forwarding forwarding(delegate);
        table.setItemDelegate(delegate);
        table.setShowGrid(grid);
        table.setColumnHidden(BookSideModel::AccountColumn, true);
        table.setRowHidden(3, true);
        table.resize(420, 220);
        table.show();
        table.activateWindow();
        table.setFocus();
        table.setCurrentIndex(bids.index(2, BookSideModel::SizeColumn));
        table.selectionModel()->select(bids.index(1, BookSideModel::PriceColumn),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        ASSERT_TRUE(table.selectionModel()->isSelected(bids.index(1, BookSideModel::SizeColumn)));
        QWidget* viewport = table.viewport();
        const QRegion few = QRegion(table.visualRect(bids.index(0, BookSideModel::PriceColumn))) +
                            table.visualRect(bids.index(2, BookSideModel::SizeColumn)) +
                            table.visualRect(bids.index(4, BookSideModel::PriceColumn));
        for (const QRegion& area : {QRegion(viewport->rect()), few}) {
            const auto render = [&] {
                QImage image(viewport->size(), QImage::Format_RGB32);
                image.fill(Qt::black);
                viewport->render(&image, QPoint(), area, QWidget::RenderFlags());
                return image;
            };
            const QImage own = render();
            table.setItemDelegate(&forwarding);
            const QImage views = render();
            table.setItemDelegate(delegate);
            EXPECT_TRUE(own == views) << area.rectCount() << " rectangles";
        }
    }
}

}  // namespace
