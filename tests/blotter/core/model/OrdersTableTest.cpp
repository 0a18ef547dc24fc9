// The orders tables' rows: the filter, the cell texts and colours, the sort on raw values, and
// the rows emptied with their keys when the link drops.
#include "ModelTestSupport.h"
#include "blotter/model/orders/OrdersFilter.h"
#include "blotter/model/orders/OrdersFilterProxy.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "module/protocolbuff/generator/NumberGenerator.h"

#include <gtest/gtest.h>

#include <QtGui/QTextDocument>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace messages;
using M = OrdersTableModel;

// Defaults describe a plain buy, so a test names just the fields it is about. Quantity, price and
// time stay unset and read as zero, which later tests count on when such a row sorts first.
Order order(const std::string& id, OrderStatus status, Side side = BUY, const std::string& account = "CTA1",
            SecurityExchangeRouting exchange = XSGO, const std::string& symbol = "COPEC") {
    Order o;
    o.set_id(id);
    o.set_ordstatus(status);
    o.set_side(side);
    o.set_account(account);
    o.set_securityexchange(exchange);
    o.set_symbol(symbol);
    return o;
}

// Rows 0..7 of the fixture, by id.
std::vector<Order> fixture() {
    // The eight statuses differ, and a few rows also change the side, account, destination or
    // symbol, so that a filter on one of these picks out a known set. Row 8 has a destination
    // number the enumeration lacks and must still be listed.
    return {
        order("1", NEW),
        order("2", PARTIALLY_FILLED, SELL),
        order("3", FILLED, SELL_SHORT, "CTA2"),
        order("4", CANCELED, BUY, "CTA2", NUAM),
        order("5", REJECTED, SELL, "CTA1", XSGO, "SQM-B"),
        order("6", PENDING_NEW, BUY, "CTA1", RT_XP, "AAPL"),
        order("7", REPLACED),
        order("8", PENDING_CANCEL, SELL, "CTA1", static_cast<SecurityExchangeRouting>(77)),
    };
}

// Joins the ids without a separator, so ids must be one character long for the result to be clear.
// Rows are read through the proxy, which makes the string show both what passes the filter and in
// which order.
std::string shownIds(const OrdersFilterProxy& proxy) {
    std::string ids;
    for (int r = 0; r < proxy.rowCount(); ++r)
        ids += proxy.data(proxy.index(r, M::Id)).toString().toStdString();
    return ids;
}

// Some status filters stand for groups. On the fixture LIVE shows 127 (new, partially filled,
// replaced), LIVE_TRADE adds the filled 3, and PENDING_LIVE adds the pending 6 and 8 to LIVE
// instead. The cases named "plain" match their own status alone.
TEST(OrdersFilter, TableOfFilterCases) {
    struct Case {
        const char* name;
        OrdersFilter filter;
        const char* expected;  // ids shown, in row order
    };
    // Starts from a default filter, which lets everything through, so each case restricts just the
    // fields it sets.
    auto with = [](auto set) {
        OrdersFilter f;
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"everything", OrdersFilter{}, "12345678"},
        {"PENDING_ONLY", with([](OrdersFilter& f) { f.status = PENDING_ONLY; }), "68"},
        {"PENDING_LIVE", with([](OrdersFilter& f) { f.status = PENDING_LIVE; }), "12678"},
        {"LIVE", with([](OrdersFilter& f) { f.status = LIVE; }), "127"},
        {"LIVE_TRADE", with([](OrdersFilter& f) { f.status = LIVE_TRADE; }), "1237"},
        {"TRADE", with([](OrdersFilter& f) { f.status = TRADE; }), "23"},
        {"FILLED takes partial fills", with([](OrdersFilter& f) { f.status = FILLED; }), "23"},
        {"NEW", with([](OrdersFilter& f) { f.status = NEW; }), "1"},
        {"ABORTED", with([](OrdersFilter& f) { f.status = ABORTED; }), "45"},
        {"plain CANCELED", with([](OrdersFilter& f) { f.status = CANCELED; }), "4"},
        {"plain REPLACED", with([](OrdersFilter& f) { f.status = REPLACED; }), "7"},
        {"plain PENDING_NEW", with([](OrdersFilter& f) { f.status = PENDING_NEW; }), "6"},
        {"side Compra", with([](OrdersFilter& f) { f.side = QStringLiteral("Compra"); }), "1467"},
        {"side Venta leaves out short sales", with([](OrdersFilter& f) { f.side = QStringLiteral("Venta"); }), "258"},
        {"account", with([](OrdersFilter& f) { f.account = QStringLiteral("CTA2"); }), "34"},
        {"account in another case", with([](OrdersFilter& f) { f.account = QStringLiteral("cta2"); }), ""},
        {"account prefix", with([](OrdersFilter& f) { f.account = QStringLiteral("CTA"); }), ""},
        {"account blank", with([](OrdersFilter& f) { f.account = QStringLiteral("  "); }), "12345678"},
        {"destination NUAM", with([](OrdersFilter& f) { f.exchange = NUAM; }), "4"},
        {"destination XSGO", with([](OrdersFilter& f) { f.exchange = XSGO; }), "12357"},
        {"symbol part", with([](OrdersFilter& f) { f.symbol = QStringLiteral("QM"); }), "5"},
        {"symbol case counts", with([](OrdersFilter& f) { f.symbol = QStringLiteral("copec"); }), ""},
        {"together", with([](OrdersFilter& f) {
             // The conditions must hold together: LIVE leaves 127, of these only 2 is a "Venta",
             // and it passes the account and has "COP" in its symbol.
             f.status = LIVE;
             f.side = QStringLiteral("Venta");
             f.account = QStringLiteral("CTA1");
             f.symbol = QStringLiteral("COP");
         }),
         "2"},
    };
    // One table and one proxy serve all the cases. The sort by id makes the expected strings
    // independent of the order in which rows enter and leave the view.
    M rows;
    rows.setOrders(fixture());
    OrdersFilterProxy proxy;
    proxy.setOrdersModel(&rows);
    proxy.sort(M::Id, Qt::AscendingOrder);
    EXPECT_EQ(shownIds(proxy), "12345678") << "no filter: every row";
    for (const auto& c : cases) {
        // Replaces the whole filter, so nothing of the previous case is left in force.
        proxy.setFilter(c.filter);
        EXPECT_EQ(shownIds(proxy), c.expected) << c.name;
    }
    // Rows that arrive later are tested as they come.
    proxy.setFilter(with([](OrdersFilter& f) { f.status = LIVE; }));
    // Before these two reports the view shows 127. The new 9 passes and comes in, while 1, now
    // canceled, drops out although it was shown: 279.
    rows.upsert(order("9", NEW));
    rows.upsert(order("1", CANCELED));
    EXPECT_EQ(shownIds(proxy), "279");
}

// Calls the static text function directly, without a table, so this is the formatting alone. The
// amount is worked out from price and quantity: 12.5 * 1000 shows as 12.500,00, with two decimals.
TEST(OrdersTable, CellTextsFollowTheColumnFormats) {
    Order o = order("A1", NEW);
    o.set_orderqty(1000);
    o.set_price(12.5);
    o.set_leaves(1000);
    o.set_ordtype(LIMIT);
    o.set_settltype(T2);
    EXPECT_EQ(M::text(o, M::Qty), "1.000");
    EXPECT_EQ(M::text(o, M::Leave), "1.000");
    EXPECT_EQ(M::text(o, M::Px), "12,5000");
    EXPECT_EQ(M::text(o, M::Amount), "12.500,00");
    // Every price column has the price's four decimals, every quantity the decimals it has.
    for (int c : {M::LastQty, M::ExecQty, M::Iceberg})
        EXPECT_EQ(M::text(o, c), "0") << c;
    // These fields were not set on the order; unset reads as zero and shows as a figure, not as an
    // empty cell.
    for (int c : {M::LastPx, M::AvgPrice, M::Spread, M::Limit})
        EXPECT_EQ(M::text(o, c), "0,0000") << c;
    EXPECT_EQ(M::text(o, M::OrdType), "LIMIT");
    EXPECT_EQ(M::text(o, M::SettlType), "T2");
    EXPECT_EQ(M::text(o, M::Market), "XSGO");

    struct Number {
        int column;
        double value;
        const char* text;
    };
    // NaN and both infinities share one mark, so a cell doesn't show a figure that isn't one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& n : std::vector<Number>{
             {M::Px, 1234.56789, "1.234,5679"},
             {M::AvgPrice, 1234.5, "1.234,5000"},
             {M::LastPx, 999.99995, "1.000,0000"},
             {M::LastPx, 0.03125, "0,0312"},  // exact ties go to the even neighbour
             {M::LastPx, 0.09375, "0,0938"},
             {M::LastPx, -0.00004, "0,0000"},  // a value that rounds to zero has no sign
             {M::Px, -0.0000004, "0,0000"},
             {M::AvgPrice, -0.000001, "0,0000"},
             {M::AvgPrice, 12345678.9, "12.345.678,9000"},
             {M::Iceberg, 100, "100"},
             {M::Qty, 250, "250"},
             {M::Qty, 1e8, "100.000.000"},
             {M::ExecQty, 0.25, "0,25"},
             {M::Spread, 0.0005, "0,0005"},
             {M::LastPx, nan, NumberGenerator::kNotAFigure},
             {M::AvgPrice, nan, NumberGenerator::kNotAFigure},
             {M::LastPx, inf, NumberGenerator::kNotAFigure},
             {M::LastPx, -inf, NumberGenerator::kNotAFigure},
             {M::AvgPrice, -inf, NumberGenerator::kNotAFigure},
         }) {
        // A fresh order for each case, with one field set. The last branch takes whatever column
        // the others don't name, which in this list is Spread; a case for a further column needs
        // its own branch.
        Order v;
        if (n.column == M::Px)
            v.set_price(n.value);
        else if (n.column == M::AvgPrice)
            v.set_avgprice(n.value);
        else if (n.column == M::LastPx)
            v.set_lastpx(n.value);
        else if (n.column == M::Iceberg)
            v.set_maxfloor(n.value);
        else if (n.column == M::Qty)
            v.set_orderqty(n.value);
        else if (n.column == M::ExecQty)
            v.set_cumqty(n.value);
        else
            v.set_spread(n.value);
        EXPECT_EQ(M::text(v, n.column), QString::fromUtf8(n.text)) << n.value;
    }
    // "Monto" is the product, not the order's own amount.
    Order p;
    // 0.1 * 3 shows as 0,30; the 99 stored in the order must not appear.
    p.set_price(0.1);
    p.set_orderqty(3);
    p.set_amount(99);
    EXPECT_EQ(M::text(p, M::Amount), "0,30");

    // Status words; enumeration numbers the schema lacks.
    const std::vector<std::pair<OrderStatus, const char*>> words = {
        {NEW, "NUEVA"},          {FILLED, "CALZADA"},      {PARTIALLY_FILLED, "PARCIAL"}, {REJECTED, "RECHAZADA"},
        {CANCELED, "CANCELADA"}, {REPLACED, "REMPLAZADA"}, {PENDING_NEW, "PENDING_NEW"},  {SUSPENDED, "SUSPENDED"}};
    // Statuses with no Spanish word of their own, here PENDING_NEW and SUSPENDED, show the name
    // the schema gives them.
    for (const auto& [status, word] : words)
        EXPECT_EQ(M::statusText(status), word);
    // A number from a newer schema must still give a text, so it shows as UNRECOGNIZED.
    Order odd;
    odd.set_ordtype(static_cast<OrdType>(55));
    EXPECT_EQ(M::text(odd, M::OrdType), "UNRECOGNIZED");
}

// Every layout shows a quantity as it was written: every decimal it has and no more.
TEST(OrdersTable, QuantitiesShowEveryDecimalTheyHave) {
    // The quantities need three decimals, the iceberg one, and the price keeps its fixed four. The
    // amount is 0.004 * 1500 = 6,00.
    Order o = order("F1", PARTIALLY_FILLED);
    o.set_orderqty(0.004);
    o.set_cumqty(0.001);
    o.set_lastqty(0.001);
    o.set_leaves(0.003);
    o.set_maxfloor(1234.5);
    o.set_price(1500);
    M table;
    // No row has this id yet, so the upsert adds one, and the lambda below can read row 0.
    table.upsert(o);
    const auto shown = [&](int column) { return table.index(0, column).data().toString(); };
    const std::vector<std::pair<int, const char*>> full = {
        {M::Qty, "0,004"},       {M::ExecQty, "0,001"}, {M::LastQty, "0,001"}, {M::Leave, "0,003"},
        {M::Iceberg, "1.234,5"}, {M::Px, "1.500,0000"}, {M::Amount, "6,00"}};
    for (const auto& [column, text] : full)
        EXPECT_EQ(shown(column), QString::fromUtf8(text)) << column;
    // Same id, so row 0 is replaced. The text "0,004" has already been read from it and must give
    // way to the new one, with no decimals left over.
    o.set_orderqty(1000);
    table.upsert(o);
    EXPECT_EQ(shown(M::Qty), "1.000");
}

// An order without a time counts as the epoch: 00:00:00 UTC is 21:00:00 in Santiago, and the added
// second makes it 21:00:01.
TEST(OrdersTable, TimeIsShownInSantiagoOneSecondLater) {
    Order o;
    EXPECT_EQ(M::timeText(o), "21:00:01.000");  // 1970-01-01T00:00:00Z, the evening before
    const QDateTime local(QDate(2026, 3, 10), QTime(13, 0, 0, 123), QTimeZone(QByteArrayLiteral("America/Santiago")));
    // The whole seconds and the fraction travel in separate fields. The nanos 123456789 are cut to
    // .123, and 13:00:00 becomes 13:00:01.
    o.mutable_time()->set_seconds(local.toSecsSinceEpoch());
    o.mutable_time()->set_nanos(123456789);
    EXPECT_EQ(M::timeText(o), "13:00:01.123");
}

// Goes through one row's life: coloured by side and status, replaced by a version without either
// colour source, then shown in the day style. Whatever the old version had must be gone after the
// replacement.
TEST(OrdersTable, ColoursAndTooltipsBelongToEachRow) {
    M rows;
    Order buy = order("1", NEW, BUY);
    buy.set_text("Rechazo <b>saldo</b>");
    Order none = order("2", PENDING_NEW, NONE_SIDE);
    rows.setOrders({buy, none, order("3", PARTIALLY_FILLED, SELL_SHORT)});
    // An invalid result means the model leaves the colour to the view, as it does for the symbol
    // of a row without a side.
    auto fg = [&](int row, int column) { return rows.data(rows.index(row, column), Qt::ForegroundRole); };
    EXPECT_EQ(fg(0, M::Symbol).value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(fg(1, M::Symbol).isValid());
    EXPECT_EQ(fg(0, M::Side).value<QColor>(), QColor(0x4c, 0xd9, 0x64));
    EXPECT_EQ(fg(2, M::Side).value<QColor>(), QColor(0xff, 0x70, 0x70));
    EXPECT_EQ(fg(0, M::Status).value<QColor>(), QColor(0x00, 0xBF, 0xFF));
    EXPECT_EQ(fg(2, M::Status).value<QColor>(), QColor(0xe7, 0xcb, 0x0d));
    EXPECT_FALSE(fg(1, M::Status).isValid());
    // The server's text as the tooltip shows it: rich text that reads exactly as written.
    const QString tip = rows.data(rows.index(0, M::Text), Qt::ToolTipRole).toString();
    // Qt guesses from the string whether a tooltip is rich text. Taken as plain, the escaped
    // characters would show as they are; left unescaped, the <b> in the server's text would act as
    // markup and vanish. Parsing the tooltip back must therefore give the original text.
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
    QTextDocument read;
    read.setHtml(tip);
    EXPECT_EQ(read.toPlainText(), "Rechazo <b>saldo</b>");
    // The row's next version without text and on another side keeps nothing of the first.
    rows.upsert(order("1", CANCELED, NONE_SIDE));
    EXPECT_FALSE(rows.data(rows.index(0, M::Text), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(fg(0, M::Symbol).isValid());
    EXPECT_EQ(rows.rowCount(), 3);
    // The day style keeps the sheet's text colour; the side and status colours darken to read
    // on its light rows.
    rows.setDayMode(true);
    EXPECT_FALSE(fg(2, M::Symbol).isValid());
    EXPECT_EQ(fg(2, M::Side).value<QColor>(), QColor(0xa3, 0x15, 0x15));
    EXPECT_EQ(fg(2, M::Status).value<QColor>(), QColor(0x72, 0x5c, 0x00));
}

// The values are chosen so that sorting on the shown texts gives another order: as text "100,00"
// comes before "9,00", while as numbers b (9) precedes a (10) and c (100).
TEST(OrdersTable, ColumnsSortOnTheirRawValues) {
    M rows;
    std::vector<Order> list;
    for (auto [id, amount, limit, settl, seconds] :
         std::vector<std::tuple<const char*, double, double, SettlType, int>>{
             {"a", 10, 10, T2, 300}, {"b", 9, 9, REGULAR, 100}, {"c", 100, 0.5, CASH, 200}}) {
        Order o = order(id, NEW);
        o.set_price(amount);
        // With a quantity of one the amount equals the price, so both columns must sort alike.
        o.set_orderqty(1);
        o.set_limit(limit);
        o.set_settltype(settl);
        o.mutable_time()->set_seconds(seconds);
        list.push_back(o);
    }
    // A day earlier but a later time of day: listed by the instant, not the time of day.
    Order yesterday = order("y", NEW);
    // -86400 + 82800 = -3600, one hour before the epoch. By time of day this row would come first
    // when sorted newest first; by instant it is last. Its price and limit are unset, so it leads
    // the ascending number columns.
    yesterday.mutable_time()->set_seconds(-86400 + 23 * 3600);
    yesterday.set_settltype(T5);
    list.push_back(yesterday);
    rows.setOrders(list);
    OrdersFilterProxy proxy;
    proxy.setOrdersModel(&rows);
    auto sorted = [&](int column, Qt::SortOrder order) {
        proxy.sort(column, order);
        return shownIds(proxy);
    };
    // The instants are 300, 200, 100 and -3600, hence a, c, b, y.
    EXPECT_EQ(sorted(M::Time, Qt::DescendingOrder), "acby");
    EXPECT_EQ(sorted(M::Amount, Qt::AscendingOrder), "ybac");
    EXPECT_EQ(sorted(M::Px, Qt::AscendingOrder), "ybac");
    EXPECT_EQ(sorted(M::Limit, Qt::AscendingOrder), "ycba");
    // Enumerations by their declaration order: REGULAR, CASH, T2, T5.
    EXPECT_EQ(sorted(M::SettlType, Qt::AscendingOrder), "bcay");
    // A replaced row takes its new place at once.
    rows.upsert([&] {
        // Takes b as first listed and changes its price alone, so its amount becomes 1000.
        Order o = list[1];
        o.set_price(1000);
        return o;
    }());
    // The view is still sorted by settlement type, which the new price doesn't touch, so the order
    // stays. Sorted by amount, b with 1000 goes last.
    EXPECT_EQ(shownIds(proxy), "bcay");
    proxy.sort(M::Amount, Qt::AscendingOrder);
    EXPECT_EQ(shownIds(proxy), "yacb");
}

// Text columns sort as their bytes do, whatever their length; number columns as numbers with
// NaN last; the order follows each replaced row at once.
TEST(OrdersTable, SortKeysKeepTheOrderOfTheValues) {
    // Picked to catch shortcuts in comparing: several share their first eight bytes, some are the
    // beginning of others, one is empty, and one has a zero byte at its end and must come between
    // "AB" and "ABC". By bytes the capital in "Zeta" puts it before "alfa".
    const std::vector<std::string> texts{
        "ORDER-0010",  "ORDER-0009",          "AB", "ABC", "", "ORDER-00", "ORDER-0", "Zeta", "alfa",
        "ORDER-0010X", std::string("AB\0", 3)};
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> numbers{2, -1.5, std::nan(""), 0.0, inf, -inf, 1e-300, -2.25, 1e300, 0.5, 3};
    // Texts and numbers are paired by position, and the loop below indexes both with the same
    // counter.
    ASSERT_EQ(texts.size(), numbers.size());
    M rows;
    std::vector<Order> list;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Order o = order(std::to_string(i), NEW, BUY, texts[i], XSGO, texts[i]);
        o.set_price(numbers[i]);
        list.push_back(o);
    }
    rows.setOrders(list);
    OrdersFilterProxy proxy;
    proxy.setOrdersModel(&rows);
    // Returns source rows, which are also positions in the two lists. This way the original values
    // are compared and not the shown texts, in which 1e-300 and 0 would look the same.
    auto shownColumn = [&](int column) {
        std::vector<std::size_t> at;
        for (int r = 0; r < proxy.rowCount(); ++r)
            at.push_back(static_cast<std::size_t>(proxy.mapToSource(proxy.index(r, column)).row()));
        return at;
    };
    for (int column : {M::Symbol, M::Account}) {
        proxy.sort(column, Qt::AscendingOrder);
        std::vector<std::string> shown;
        for (auto i : shownColumn(column))
            shown.push_back(texts[i]);
        auto expected = texts;
        // std::string compares bytes as unsigned values and takes the length into account, which
        // is the order the table has to match.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << M::columnInfo(column).header;
    }
    proxy.sort(M::Px, Qt::AscendingOrder);
    std::vector<double> shown;
    for (auto i : shownColumn(M::Px))
        shown.push_back(numbers[i]);
    EXPECT_EQ(shown.front(), -inf);
    EXPECT_TRUE(std::isnan(shown.back()));
    // The last value is left out because it is NaN: comparisons with it are false, so it has no
    // place in an ordered range.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end() - 1));
    // A replaced symbol moves its row in the sorted view: "alfa", last, becomes "AA", second.
    proxy.sort(M::Symbol, Qt::AscendingOrder);
    // Row 8 is replaced in place, so its source row stays 8 while its place in the view changes.
    // Only the empty text sorts before "AA".
    Order moved = list[8];
    moved.set_symbol("AA");
    rows.upsert(moved);
    EXPECT_EQ(shownColumn(M::Symbol).at(1), 8u);
}

// Each row's texts are formatted once and kept; a replaced or removed row never shows the
// texts kept for what was there before.
// A burst's rows: the rows already listed are replaced in place, the new ones come in one
// insertion at the end, in the order their ids first came, each with its last report; a sorted
// view above shows them all.
TEST(OrdersTable, ABurstsNewRowsComeInOneInsertion) {
    // The burst mixes the three kinds of report: 2 is already listed, 5 and 3 are new, and 5 comes
    // a second time within the same call.
    M rows;
    rows.setOrders({order("1", NEW), order("2", NEW)});
    OrdersFilterProxy proxy;
    proxy.setOrdersModel(&rows);
    proxy.sort(M::Id, Qt::DescendingOrder);
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    rows.upsertAll({order("5", NEW), order("2", PARTIALLY_FILLED), order("3", NEW), order("5", CANCELED)});
    // Rows 2 and 3 arrive in a single range, so the proxy places them in one step. The second
    // report of 5 must not add a row of its own.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{2, 3}}));
    std::vector<std::pair<std::string, OrderStatus>> listed;
    for (const auto& o : rows.orders())
        listed.emplace_back(o.id(), o.ordstatus());
    // 5 stands before 3 because its first report came first, but it carries the status of its last
    // one.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, OrderStatus>>{
                          {"1", NEW}, {"2", PARTIALLY_FILLED}, {"5", CANCELED}, {"3", NEW}}));
    EXPECT_EQ(shownIds(proxy), "5321");
    // The new rows are known by id: a later report replaces, not appends.
    rows.upsert(order("3", CANCELED));
    // Had the bulk insertion left its ids unregistered, this report would have made a fifth row.
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.orderAt(3).ordstatus(), CANCELED);
}

TEST(OrdersTable, KeptTextsFollowTheRows) {
    M rows;
    Order a = order("a", NEW, BUY, "CTA1", XSGO, "COPEC");
    a.set_price(1500);
    rows.setOrders({a, order("b", NEW, SELL, "CTA2", XSGO, "SQM-B")});
    // Reading a cell is what may make the table keep its text, so rows are read before they are
    // changed; otherwise an outdated text could go unnoticed.
    auto shown = [&](int row, int column) { return rows.data(rows.index(row, column)).toString(); };
    EXPECT_EQ(shown(0, M::Px), "1.500,0000");
    EXPECT_EQ(shown(0, M::Status), "NUEVA");
    a.set_price(1501.5);
    a.set_ordstatus(PARTIALLY_FILLED);
    rows.upsert(a);
    EXPECT_EQ(shown(0, M::Px), "1.501,5000");
    EXPECT_EQ(shown(0, M::Status), "PARCIAL");
    // The second order moves up to row 0, and the texts must move with it rather than stay with
    // the row number.
    rows.removeRowAt(0);
    EXPECT_EQ(shown(0, M::Symbol), "SQM-B");
    rows.append(order("c", NEW, BUY, "CTA3"));
    EXPECT_EQ(shown(1, M::Account), "CTA3");
    // Row 0 is used again after the clear, by another order, and must not show what it held
    // earlier.
    rows.clear();
    rows.setOrders({order("d", CANCELED)});
    EXPECT_EQ(shown(0, M::Status), "CANCELADA");
}

// The model is one instance for the whole process, so the test resets it before use and again at
// the end. It applies two orders, drops the link, replays both with higher numbers, and checks
// that rows, execution and selection survive without doubling.
TEST(OrdersModelLink, DroppedLinkKeepsRowsAndTheReplayUpdatesThemWithoutCopies) {
    auto& orders = OrdersModel::instance();
    orders.resetForTests();
    messages::User user;
    // The account the order() helper uses by default, so both orders belong to this user.
    user.add_account("CTA1");
    UserModel::instance().setUser(user);
    int cleared = 0;
    QObject context;
    // The connection has a local context object and ends with it. The model outlives the test, and
    // the lambda refers to a local counter.
    QObject::connect(&orders, &OrdersModel::ordersCleared, &context, [&] { ++cleared; });
    Order working = order("W", NEW);
    orders.applyOrder(working, 4);
    Order filled = order("F", FILLED);
    // The execution type and id make this report an execution as well as an order; by that id the
    // replay can be recognised as one already listed.
    filled.set_exectype(EXEC_TRADE);
    filled.set_execid("E1");
    orders.applyOrder(filled, 5);
    // Applied orders are worked off in later slices on the UI thread, so the lists are read after
    // draining.
    modeltest::drain();
    modeltest::drain();
    ASSERT_EQ(orders.workingCount(), 2u);
    ASSERT_EQ(orders.executedOrders().size(), 1u);
    orders.setSelectedOrder(working);

    orders.applyLinkDropped();
    modeltest::drain();
    // A dropped link must not announce cleared orders, or listeners would empty their tables
    // before the replay.
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(orders.workingCount(), 2u);
    EXPECT_EQ(orders.executedOrders().size(), 1u);
    ASSERT_TRUE(orders.selectedOrder());
    EXPECT_EQ(orders.selectedOrder()->id(), "W");
    // The new session replays both, numbered after the drop: the rows take the replay's reports
    // and the execution is not listed twice.
    Order replaced = working;
    replaced.set_ordstatus(PARTIALLY_FILLED);
    // The replay's numbers 10 and 11 are above 4 and 5, the last ones seen before the drop. The
    // row of W must end with number 10, which shows that it took the new report.
    orders.applyOrder(replaced, 10);
    // The same report as before, with execution id E1 again: the executed list stays at one.
    orders.applyOrder(filled, 11);
    modeltest::drain();
    modeltest::drain();
    const auto rows = orders.workingOrders();
    ASSERT_EQ(rows.size(), 2u);
    // Looked up by id, since the test makes no claim about the order of the working rows.
    const auto w = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.order.id() == "W"; });
    ASSERT_NE(w, rows.end());
    EXPECT_EQ(w->order.ordstatus(), PARTIALLY_FILLED);
    EXPECT_EQ(w->seq, 10u);
    EXPECT_EQ(orders.executedOrders().size(), 1u);
    // Both models are shared with the tests that run after this one and must not keep its user or
    // orders.
    orders.resetForTests();
    UserModel::instance().resetForTests();
}

}  // namespace
