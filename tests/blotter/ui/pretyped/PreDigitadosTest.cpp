// The pre-typed orders table: its cells, its order, when it asks the server for the list and
// what its "X" asks for.
#include "blotter/Repository.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/PreDigitadosTableModel.h"
#include "blotter/model/UserModel.h"
#include "blotter.pb.h"
#include "support/SentMessages.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <memory>
#include <string>
#include <vector>

namespace {

// Both instants are 13:00 UTC, one in each half of the year, so a fixed offset from UTC could not
// give the right Santiago hour for both.
constexpr std::int64_t k15Jan2024At13Utc = 1705323600;
constexpr std::int64_t k15Jul2024At13Utc = 1721048400;

// Orders differ only in what a test passes; the rest is a buy at 100 for CTA101. With the default
// of 0 seconds several orders share one time, and the tests then expect them in the order of the
// list.
messages::Order order(const std::string& id, const std::string& symbol, double qty, std::int64_t seconds = 0) {
    messages::Order o;
    o.set_id(id);
    o.set_symbol(symbol);
    o.set_orderqty(qty);
    o.set_price(100);
    o.set_side(messages::BUY);
    o.set_account("CTA101");
    // mutable_time() creates the time message even for 0 seconds, unlike an order on which no time
    // was ever set.
    o.mutable_time()->set_seconds(seconds);
    return o;
}

class PreDigitados : public ::testing::Test {
protected:
    // The recorder must exist before a table opens, because opening may already send the snapshot
    // request. The username is set first since snapshots() counts only requests that carry "ana".
    void SetUp() override {
        Repository::resetForTests();
        Repository::setUsername(QStringLiteral("ana"));
        sent = std::make_unique<SentMessages>();
    }
    // The table goes first, while the recorder and the repository state it was opened with are
    // still there.
    void TearDown() override {
        table.reset();
        sent.reset();
        Repository::resetForTests();
    }
    // Replaces the table of an earlier open(). The new one is built before the assignment destroys
    // the old, so a test that must not have two alive at once calls table.reset() first. The
    // window is shown and exposed because the clicks need real geometry.
    PreDigitadosController* open() {
        table = std::make_unique<PreDigitadosController>();
        table->resize(1000, 300);
        table->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(table.get()));
        return table.get();
    }
    QTableView* view() const { return table->tableExecutionReports(); }
    // Reads through the view's own model, so row 0 is the top row as sorted on screen, not the
    // first order of the list.
    QString cell(int row, int column) const { return view()->model()->index(row, column).data().toString(); }
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            out << cell(r, c);
        return out;
    }
    std::vector<messages::PreselectRequest> requests() const { return sent->of<messages::PreselectRequest>(); }
    // Each comparison adds 0 or 1. A snapshot request that carries an order or another username is
    // not counted, so a malformed one fails the tests as if it were missing.
    int snapshots() const {
        int n = 0;
        for (const auto& r : requests())
            n += r.statuspreselect() == messages::SNAPSHOT_PRESELECT && !r.has_orders() && r.username() == "ana";
        return n;
    }
    // Clicks the middle of the section: near an edge the header would take the press as the start
    // of a column resize.
    void clickHeader(int c) {
        auto* header = view()->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    }
    // The position comes from the row as displayed, so it follows the current sort. The assertion
    // leaves only this helper; the test goes on and fails on its own checks.
    void clickX(int row) {
        const QRect rect = view()->visualRect(view()->model()->index(row, PreDigitadosTableModel::Delete));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::unique_ptr<SentMessages> sent;
    std::unique_ptr<PreDigitadosController> table;
};

TEST_F(PreDigitados, EachCellShowsItsOrderInTheTerminalsConvention) {
    open();
    // Amount is quantity times price: 1000 x 12.5 gives "12.500,00".
    messages::Order first = order("1", "SQM-B", 1000, k15Jan2024At13Utc);
    first.mutable_time()->set_nanos(250'000'000);
    first.set_price(12.5);
    first.set_settltype(messages::T2);
    first.set_securityexchange(messages::XSGO);
    // The amount comes from the unrounded price: 1234567.891 x 0.12345 is 152407.406, shown as
    // "152.407,41". Multiplying by the displayed 0,1235 would give about 152.469,13.
    messages::Order winter = order("2", "IAM", 1234567.891, k15Jul2024At13Utc);
    winter.mutable_time()->set_nanos(250'000'000);
    winter.set_side(messages::SELL);
    winter.set_price(0.12345);
    winter.set_limit(12.25);
    // A number the enum has no name for, which the Mercado column must show as "UNRECOGNIZED".
    winter.set_securityexchange(static_cast<messages::SecurityExchangeRouting>(999));
    // Only the side is set, so this row pins what every other column shows for a field left at its
    // default.
    messages::Order unset;
    unset.set_side(messages::SELL_SHORT);
    messages::Order noSide = order("4", "LTM", 1, k15Jul2024At13Utc + 60);
    noSide.set_side(messages::NONE_SIDE);
    table->setPreselect({first, winter, unset, noSide});

    QStringList headers;
    for (int c = 0; c < view()->model()->columnCount(); ++c)
        headers << view()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Hora", "Lado", "Símbolo", "Condición", "Mercado", "Cantidad", "Precio", "Monto",
                                    "Cuenta", "Límite", "Eliminar"}));
    // Sorted by time: the unset time (the epoch) first. Santiago is three hours behind UTC in
    // January and four in July; the column shows one second more.
    const std::vector<QStringList> rows = {
        {"21:00:01.000", "SELL_SHORT", "", "REGULAR", "XSGO", "0", "0,0000", "0,00", "", "0,0000"},
        {"10:00:01.250", "BUY", "SQM-B", "T2", "XSGO", "1.000", "12,5000", "12.500,00", "CTA101", "0,0000"},
        {"09:00:01.250", "SELL", "IAM", "REGULAR", "UNRECOGNIZED", "1.234.567,891", "0,1235", "152.407,41", "CTA101",
         "12,2500"},
        {"09:01:01.000", "NONE_SIDE", "LTM", "REGULAR", "XSGO", "1", "100,0000", "100,00", "CTA101", "0,0000"},
    };
    // Stops here on a wrong count, since the loop below indexes the expected rows by the same
    // numbers.
    ASSERT_EQ(view()->model()->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(cell(r, c), rows[r][c]) << r << "," << c;
    EXPECT_EQ(cell(0, PreDigitadosTableModel::Delete), QString());

    // The side's colour, on both styles.
    auto colourOf = [&](int row) {
        // A cell without a colour of its own yields an invalid QColor, which is what the NONE_SIDE
        // row is checked for.
        return view()->model()->index(row, PreDigitadosTableModel::Side).data(Qt::ForegroundRole).value<QColor>();
    };
    for (bool day : {false, true}) {
        SCOPED_TRACE(day);
        table->setDayMode(day);
        // Row 0 is the short sale and row 1 the buy. The exact shades may differ between styles:
        // the test only wants the main channel above twice the larger of the other two, and both
        // kinds of sale alike.
        const QColor red = colourOf(0), green = colourOf(1);
        EXPECT_EQ(colourOf(2), red);
        EXPECT_GT(green.green(), 2 * std::max(green.red(), green.blue()));
        EXPECT_GT(red.red(), 2 * std::max(red.green(), red.blue()));
        EXPECT_FALSE(colourOf(3).isValid());
    }
}

TEST_F(PreDigitados, AListThatCameFirstIsTakenOverElseTheListIsAskedForOnce) {
    // The later order comes first in the list, so "A", "B" below proves the sort by time.
    Repository::setPendingPreselect({order("late", "B", 1, 200), order("early", "A", 1, 100)});
    open();
    EXPECT_EQ(column(PreDigitadosTableModel::Symbol), (QStringList{"A", "B"}));
    EXPECT_EQ(snapshots(), 0);
    EXPECT_FALSE(Repository::pendingPreselect());
    // The pending list was used up by the first table, so the next one starts with nothing to take
    // over.
    table.reset();

    open();
    // Hiding, showing and a direct call each give the table another chance to ask, yet the count
    // must stay at one.
    table->hide();
    table->show();
    table->requestPreselectSnapshotIfNeeded();
    EXPECT_EQ(snapshots(), 1);
    EXPECT_EQ(view()->model()->rowCount(), 0);

    // Each list from the server replaces the rows whole.
    OrdersModel::instance().setPreselect({order("1", "X", 1), order("2", "Y", 2), order("3", "Z", 3)});
    EXPECT_EQ(column(PreDigitadosTableModel::Symbol), (QStringList{"X", "Y", "Z"}));
    OrdersModel::instance().setPreselect({});
    EXPECT_EQ(view()->model()->rowCount(), 0);
}

TEST_F(PreDigitados, AReconnectionAsksAgainWhileNoListCame) {
    struct Case {
        const char* name;
        bool connectedAtFirst;  // the session's Connect came before the table
        bool linkUpAtFirst;
        bool dropped;   // a local Disconnect before the next Connect
        bool listCame;  // a list arrived before the next Connect
        int expected;   // snapshot requests the link took
    };
    const Case cases[] = {
        {"the session's own first Connect", false, true, false, false, 1},
        {"the first request found no link", false, false, false, false, 1},
        {"a reconnection without a Disconnect", true, true, false, false, 2},
        {"the link dropped before an answer", false, true, true, false, 2},
        {"the list came first", true, true, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the whole state before opening the table. The previous round ended
        // connected, and its table is already gone, so setting the flag here cannot make it send a
        // request.
        sent->clear();
        UserModel::instance().setConnected(c.connectedAtFirst);
        sent->linkUp = c.linkUpAtFirst;
        open();
        // From here requests get through. In the second case the one made on opening was lost, so
        // the single request counted is the one the Connect caused.
        sent->linkUp = true;
        if (c.listCame)
            OrdersModel::instance().setPreselect({order("1", "A", 1)});
        if (c.dropped)
            UserModel::instance().setConnected(false);
        // In the first case this is the first Connect after a request that got through, so the
        // count stays 1. In the third the session was already connected, so the same call counts
        // as a reconnection and makes it 2.
        UserModel::instance().setConnected(true);
        EXPECT_EQ(snapshots(), c.expected);
        table.reset();
        // Drops the list the last case may have stored, so it cannot reach the next table.
        OrdersModel::instance().resetForTests();
    }
}

TEST_F(PreDigitados, XAsksTheServerToDeleteTheOrderOfTheRowShown) {
    open();
    // The table already has its "X" column, so this call must not add a second one.
    table->addDeleteColumn();
    EXPECT_EQ(view()->model()->columnCount(), PreDigitadosTableModel::ColumnCount);
    // Quantities run against the times: by time the rows are A, B, C, by quantity B, C, A. A shown
    // row and its place in the list therefore differ.
    const std::vector<messages::Order> orders{order("a", "A", 300, 1), order("b", "B", 100, 2),
                                              order("c", "C", 200, 3)};
    OrdersModel::instance().setPreselect(orders);
    // Forgets the snapshot request made on opening, so that requests() holds deletions only.
    sent->clear();

    // The user sorts by quantity; "Eliminar" sorts nothing.
    clickHeader(PreDigitadosTableModel::Qty);
    EXPECT_EQ(column(PreDigitadosTableModel::Symbol), (QStringList{"B", "C", "A"}));
    clickHeader(PreDigitadosTableModel::Delete);
    EXPECT_EQ(column(PreDigitadosTableModel::Symbol), (QStringList{"B", "C", "A"}));

    // Shown row 1 is C, the third order of the list. Using the row number on the unsorted list
    // would delete B.
    clickX(1);
    auto sentNow = requests();
    ASSERT_EQ(sentNow.size(), 1u);
    EXPECT_EQ(sentNow[0].statuspreselect(), messages::REMOVE_PRESELECT);
    EXPECT_EQ(sentNow[0].username(), "ana");
    // The comparison covers the whole serialized order, not just its id.
    EXPECT_EQ(sentNow[0].orders().SerializeAsString(), orders[2].SerializeAsString());
    // Nothing goes until the server's list says so.
    EXPECT_EQ(view()->model()->rowCount(), 3);
    // A new list keeps the sort the user chose: B with 100 stays above A with 300.
    OrdersModel::instance().setPreselect({orders[0], orders[1]});
    EXPECT_EQ(column(PreDigitadosTableModel::Symbol), (QStringList{"B", "A"}));

    // Without a link the click is logged and dropped; it can be tried again.
    sent->linkUp = false;
    clickX(0);
    sent->linkUp = true;
    clickX(0);
    sentNow = requests();
    // One deletion from before plus the retry. A third would mean the click made without a link
    // had been queued.
    ASSERT_EQ(sentNow.size(), 2u);
    EXPECT_EQ(sentNow[1].orders().id(), "b");
}

TEST_F(PreDigitados, ChoosingARowHandsOverTheOrderShownThere) {
    open();
    // Sorted by time, "early" is row 0 and "late" row 1, the reverse of the list.
    OrdersModel::instance().setPreselect({order("late", "B", 1, 200), order("early", "A", 1, 100)});
    std::vector<std::string> chosen;
    QObject::connect(table.get(), &PreDigitadosController::orderChosen,
                     [&](const messages::Order& o) { chosen.push_back(o.id()); });
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                      view()->visualRect(view()->model()->index(1, PreDigitadosTableModel::Symbol)).center());
    // Moving the current row with the keyboard must choose an order just as a click does. The
    // exact list below also rules out a second signal for either step.
    QTest::keyClick(view(), Qt::Key_Up);
    EXPECT_EQ(chosen, (std::vector<std::string>{"late", "early"}));
}

}  // namespace
