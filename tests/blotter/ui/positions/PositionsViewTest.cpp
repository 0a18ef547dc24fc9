// The "Posiciones" area: the intraday positions with their grouped headers, filters and totals,
// the balance view with its seventeen fields and the patrimony tree, against the local trading
// server and on arrivals handed to the models.
#include "../principal/MainWindowLoginFixture.h"

#include "blotter/controller/widgets/AccountSuggestions.h"
#include "blotter/controller/account/BalanceController.h"
#include "blotter/controller/widgets/GroupedHeaderView.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/model/account/PositionsTableModel.h"
#include "blotter/model/Theme.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/account/PositionRows.h"
#include "blotter/model/UserModel.h"
#include "support/UiSettle.h"

#include <QtCore/QDir>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTreeView>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using Col = PositionsTableModel::Column;

// Delivers what is already posted, queued signals included, without running timers or sockets.
// Tests that hand data straight to the models can use it and check at once; what comes from the
// server has to be waited for with qWaitFor instead.
void drain() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, 0);
}

// Reads through the model the table itself shows, so row and column count as on screen after
// sorting and filtering. A cell without data comes back as an empty string, which is how the tests
// recognise a blank total or label.
QString cell(QTableView* table, int row, int column) { return table->model()->index(row, column).data().toString(); }

// Expected amounts go through the same formatter as the position rows, so these comparisons check
// which number is shown, not how it is written.
QString text(double v) { return QString::fromStdString(PositionRows::positionNumber(v)); }

// Symbols in the order the table shows them, one entry per row, so a symbol on two rows appears
// twice.
QStringList shownSymbols(PositionsController& view) {
    QStringList out;
    auto* table = view.tablePositions();
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << cell(table, r, Col::Symbol);
    return out;
}

// Builds a position whose figures follow from two amounts: with bought 100 and sold 10, the bought
// quantity is 10 and the net amount 90. The sold quantity stays unset. A test that needs an
// inconsistent or non-finite figure overwrites it afterwards.
messages::Position position(const std::string& account, const std::string& symbol, messages::SecurityExchangeRouting d,
                            double bought, double sold) {
    messages::Position p;
    p.set_account(account);
    p.set_symbol(symbol);
    p.set_securityexchange(d);
    p.set_tradebuy(bought / 10);
    p.set_cashboughtbuy(bought);
    p.set_cashsell(sold);
    p.set_amountnet(bought - sold);
    return p;
}

// ---- against the local trading server ----

class PositionsAgainstServer : public MainWindowLogin {};

// Follows one order through the whole area: log in, wait for the empty snapshots, send a buy, then
// compare the row, the totals and the balance with what the server says it filled. Each step that
// depends on the server is waited for, because replies arrive through the event loop.
TEST_F(PositionsAgainstServer, AFilledBuyShowsInDiariasAndMovesTheTotals) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    auto* view = main->positionsViewController();
    ASSERT_NE(view, nullptr);
    auto* tabs = view->tabPane();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Diarias", "Históricas", "Saldo", "Simultaneas", "Préstamos"}));

    // The user's destinations, the first selected, and the accounts' (empty) snapshots.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->snapshots().size() == 2; }, 10000));
    // The combo lists the destinations in the order given here, with the all-destinations entry
    // last. XSGO being selected matters later: the order goes to XSGO, so its row passes the
    // filter without touching the combo.
    auto* destinations = view->getSecurityExchangeFilter();
    QStringList items;
    for (int i = 0; i < destinations->count(); ++i)
        items << destinations->itemText(i);
    EXPECT_EQ(items, (QStringList{"XSGO", "NUAM", "IB_SMART", "XBCL", "ALL_SECURITY_EXCHANGE"}));
    EXPECT_EQ(destinations->currentText(), QStringLiteral("XSGO"));
    auto* totals = view->tvTotals();
    // In the totals row, column 0 is the label, 2 the bought amount, 3 the sold amount and 4 the
    // net.
    EXPECT_EQ(cell(totals, 0, 2), text(0));
    // The empty lists change no shown position: the row keeps its empty label.
    settleUi();
    EXPECT_EQ(cell(totals, 0, 0), QString());

    // A buy that goes out through the order desk, as a pasted line does.
    messages::Basket pasted;
    // The id and the client order id are the same text. Account and destination must be ones the
    // logged-in user has on screen, or the resulting row would not be seen below.
    auto& o = *pasted.add_orders();
    o.set_id("T-1");
    o.set_clordid("T-1");
    o.set_account("CTA101");
    o.set_symbol("LTM");
    o.set_side(messages::BUY);
    o.set_ordtype(messages::LIMIT);
    o.set_orderqty(1000);
    o.set_price(1000);
    o.set_securityexchange(messages::XSGO);
    o.set_settltype(messages::T2);
    o.set_securitytype(messages::CS);
    o.set_tif(messages::DAY);
    o.set_broker(messages::NQ);
    o.set_currency(messages::CLP);
    // Stops the test here if the desk refuses the order, printing its reasons; otherwise the wait
    // for a row would simply run out and say nothing about the cause.
    const BatchResult sent = Repository::orderDesk().sendPasted(pasted, {});
    ASSERT_EQ(sent.sent, 1) << sent.refused.join(QStringLiteral("; ")).toStdString();

    auto* table = view->tablePositions();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }, 10000));
    // Read after the row has appeared, since at() throws while the server has no such position.
    // Taking the expected figures from the server's own fills keeps the test from assuming the
    // executed quantity or price.
    const auto fills = server->positions("ana").at({"CTA101", "LTMBCST2CS"});
    EXPECT_EQ(cell(table, 0, Col::Symbol), QStringLiteral("LTM"));
    EXPECT_EQ(cell(table, 0, Col::Market), QStringLiteral("XSGO"));
    EXPECT_EQ(cell(table, 0, Col::BuyTrade), text(fills.boughtQty));
    EXPECT_EQ(cell(table, 0, Col::BuyCashBought), text(fills.boughtAmount));
    // Nothing has been sold, so the net quantity equals the bought one, and further down the net
    // total equals the bought total.
    EXPECT_EQ(cell(table, 0, Col::NetQty), text(fills.boughtQty));
    EXPECT_EQ(cell(table, 0, Col::SellTrade), text(0));
    // The totals get a wait of their own: a row in the table does not yet mean that they have been
    // recomputed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(totals, 0, 2) == text(fills.boughtAmount); }, 5000));
    EXPECT_EQ(cell(totals, 0, 0), QStringLiteral("Totales"));
    EXPECT_EQ(cell(totals, 0, 4), text(fills.boughtAmount));
    EXPECT_EQ(table->model()->index(0, Col::BuyTrade).data(Qt::ForegroundRole).value<QColor>(),
              Theme::buyOrderText(UserModel::instance().dayMode()));

    // The grouped headers, with the five columns the view hides.
    auto* header = qobject_cast<GroupedHeaderView*>(table->horizontalHeader());
    // Must stop the test on a failed cast, because the header is dereferenced right below. groupOf
    // gives null for a column outside the groups, as Market shows.
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->groupOf(Col::BuyTrade)->title, QStringLiteral("Compra"));
    EXPECT_EQ(header->groupOf(Col::SellCash)->title, QStringLiteral("Venta"));
    EXPECT_EQ(header->groupOf(Col::NetAmount)->title, QStringLiteral("NETO"));
    EXPECT_EQ(header->groupOf(Col::Market), nullptr);
    // Checks both directions: the five named columns are hidden and every other one is visible, so
    // a column added to the model fails here if the view hides it.
    for (int c = 0; c < Col::ColumnCount; ++c) {
        const bool hidden = c == Col::Account || c == Col::BuySent || c == Col::BuyWorking || c == Col::SellSent ||
                            c == Col::SellWorking;
        EXPECT_EQ(table->isColumnHidden(c), hidden) << c;
    }

    // "Saldo": the account's balance and patrimony, moved by the fill. Which account comes
    // first depends on the order the handlers ran in; the user picks the one that bought.
    auto* balance = view->balanceViewController();
    // Waits for the view to pick an account by itself, then selects that text so the typing
    // replaces it instead of adding to it. The typed lower case is expected back as CTA101.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !balance->accountFilter()->text().isEmpty(); }, 5000));
    balance->accountFilter()->selectAll();
    QTest::keyClicks(balance->accountFilter(), QStringLiteral("cta101"));
    // Both conditions are needed. The account text changes with the typing, while field 11, the
    // bought amount, may still show the balance from before the fill.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return balance->accountFilter()->text() == QStringLiteral("CTA101") &&
                   balance->balanceFields().at(11)->text() ==
                       QString::fromStdString(PositionRows::formatAmount(fills.boughtAmount));
        },
        5000));
    EXPECT_EQ(balance->balanceFields().at(0)->text(), QStringLiteral("CTA101"));
    auto* tree = balance->patrimonioTreeTableView()->model();
    ASSERT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->index(0, 0).data().toString(), QStringLiteral("Activos"));

    // For a person to look at: POSITIONS_SCREENSHOTS=dir saves each tab of the area, the window
    // at POSITIONS_SCREENSHOT_SIZE=WxH (1600x1000 by default).
    if (const char* dir = std::getenv("POSITIONS_SCREENSHOTS")) {
        // sscanf leaves untouched what it cannot read, so the defaults survive a malformed size:
        // "800" alone gives 800x1000.
        int width = 1600, height = 1000;
        if (const char* size = std::getenv("POSITIONS_SCREENSHOT_SIZE"))
            std::sscanf(size, "%dx%d", &width, &height);
        // The whole window, with "Posiciones" in front.
        auto* lower = main->findChild<QTabWidget*>(QStringLiteral("tabPrincipa"));
        lower->setCurrentIndex(lower->indexOf(main->findChild<QWidget*>(QStringLiteral("positions"))));
        stage->showNormal();
        stage->resize(width, height);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Index 2 is "Saldo", as the titles checked at the start establish; its tree is
            // expanded so the picture shows the nested rows too.
            if (i == 2)
                balance->patrimonioTreeTableView()->expandAll();
            QTest::qWait(300);
            // Saving does not create the directory, so a missing one makes this expectation fail.
            EXPECT_TRUE(stage->grab().save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("positions-%1.png").arg(i))));
        }
    }
}

// ---- the filters, typed as a user does ----

class PositionsView : public ::testing::Test {
protected:
    // Starts from a clean repository, then builds the view and hands it a user and two snapshots.
    // The bought amounts are 100, 200, 400 and 800, so each combination of rows has its own sum
    // and a total reveals exactly which rows were counted. The final drain lets the rows arrive
    // before a test looks at them.
    void SetUp() override {
        Repository::resetForTests();
        view = std::make_unique<PositionsController>();
        messages::User user;
        // The accounts overlap on purpose: "12" occurs in "12", "123" and "4512", which tells a
        // match anywhere in the name from a match at its start.
        for (const char* a : {"Todas", "12", "123", "4512", "xab1"})
            user.add_account(a);
        for (auto d : {messages::XSGO, messages::XBCL})
            user.mutable_roles()->add_destinorouting(d);
        view->setUser(user);
        messages::SnapshotPositions one, two;
        one.set_id("s1");
        *one.add_positions() = position("12", "LTM", messages::XSGO, 100, 10);
        *one.add_positions() = position("123", "SQM-B", messages::XSGO, 200, 0);
        // The lower-case "ltm" on the other destination stays a row apart from "LTM", and lets the
        // symbol filter show that it ignores case.
        two.set_id("s2");
        *two.add_positions() = position("4512", "ltm", messages::XBCL, 400, 40);
        *two.add_positions() = position("xab1", "COPEC", messages::XSGO, 800, 0);
        view->addSnpashot(one);
        view->addSnpashot(two);
        drain();
    }
    // The view is destroyed and its leftover events delivered before the repository is reset, so
    // no live view sees the shared models being cleared. The order matters.
    void TearDown() override {
        view.reset();
        drain();
        Repository::resetForTests();
    }
    // findText matches the whole text exactly; an unknown destination gives -1, which leaves the
    // combo with nothing selected.
    void choose(const QString& destination) {
        auto* combo = view->getSecurityExchangeFilter();
        combo->setCurrentIndex(combo->findText(destination));
    }
    // Held by pointer so that SetUp can create it after the reset and TearDown can destroy it
    // before the next one.
    std::unique_ptr<PositionsController> view;
};

// Runs each combination of destination, account and symbol on the same view. For example, all
// destinations with account "12" keep 100, 200 and 400 bought and 10 and 40 sold: 700, 50 and a
// net of 650. The last case matches nothing, as COPEC is on XSGO, and its totals are zeros, not
// blanks.
TEST_F(PositionsView, FiltersGiveTheirRowsAndTheTotalsFollow) {
    struct Case {
        const char* destination;
        const char* account;  // typed
        const char* symbol;   // typed
        QString accountShown;
        QStringList rows;  // sorted by instrument
        double buy, sell;
    };
    const std::vector<Case> cases{
        {"XSGO", "", "", "", {"COPEC", "LTM", "SQM-B"}, 1100, 10},
        {"ALL_SECURITY_EXCHANGE", "", "", "", {"COPEC", "ltm", "LTM", "SQM-B"}, 1500, 50},
        {"ALL_SECURITY_EXCHANGE", "12", "", "12", {"ltm", "LTM", "SQM-B"}, 700, 50},
        {"ALL_SECURITY_EXCHANGE", "ab", "", "AB", {"COPEC"}, 800, 0},
        {"ALL_SECURITY_EXCHANGE", "", "ltm", "", {"ltm", "LTM"}, 500, 50},
        {"XSGO", "12", "", "12", {"LTM", "SQM-B"}, 300, 10},
        {"XBCL", "", "cop", "", {}, 0, 0},
    };
    for (const auto& c : cases) {
        // The view keeps its filters between cases, so they are cleared first; otherwise the next
        // text would be typed onto the previous one.
        view->accountFilter()->clear();
        view->symbolFilter()->clear();
        choose(QString::fromLatin1(c.destination));
        QTest::keyClicks(view->accountFilter(), QString::fromLatin1(c.account));
        QTest::keyClicks(view->symbolFilter(), QString::fromLatin1(c.symbol));
        drain();
        // Names the case in every message, since the loop goes on after a failed expectation.
        const QString what = QStringLiteral("%1 / %2 / %3").arg(c.destination, c.account, c.symbol);
        EXPECT_EQ(view->accountFilter()->text(), c.accountShown) << what.toStdString();
        EXPECT_EQ(view->symbolFilter()->text(), QString::fromLatin1(c.symbol)) << what.toStdString();
        QStringList rows = shownSymbols(*view);
        std::sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) {
            return QString::localeAwareCompare(a, b) < 0 || (a.compare(b, Qt::CaseInsensitive) == 0 && a > b);
        });
        // The set ignores order and repeats, so the size is compared as well: a row shown twice
        // would pass the set comparison alone.
        EXPECT_EQ(rows.size(), c.rows.size()) << what.toStdString();
        EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(c.rows.begin(), c.rows.end()))
            << what.toStdString();
        EXPECT_EQ(cell(view->tvTotals(), 0, 2), text(c.buy)) << what.toStdString();
        EXPECT_EQ(cell(view->tvTotals(), 0, 3), text(c.sell)) << what.toStdString();
        EXPECT_EQ(cell(view->tvTotals(), 0, 4), text(c.buy - c.sell)) << what.toStdString();
    }
}

TEST_F(PositionsView, ASnapshotReplacesItsIdAndANonFiniteAmountLeavesItsTotalEmpty) {
    choose(QStringLiteral("ALL_SECURITY_EXCHANGE"));
    messages::SnapshotPositions one;
    one.set_id("s1");
    auto bad = position("12", "LTM", messages::XSGO, 5, 0);
    // Set after building, because position() would compute a finite net. The bought amount stays
    // finite, so the net total can go blank while the bought total still adds up.
    bad.set_amountnet(std::numeric_limits<double>::quiet_NaN());
    *one.add_positions() = bad;
    view->addSnpashot(one);
    drain();
    EXPECT_EQ(shownSymbols(*view).size(), 3);  // s1's two rows became one
    // The new row's 5 plus the 400 and 800 of the second snapshot; the 100 and 200 of the replaced
    // one are gone.
    EXPECT_EQ(cell(view->tvTotals(), 0, 2), text(1205));
    EXPECT_EQ(cell(view->tvTotals(), 0, 4), QString());  // no stale or made-up net
    EXPECT_FALSE(view->totals().net);

    // Filtered out, the bad row no longer spoils the sum.
    QTest::keyClicks(view->symbolFilter(), QStringLiteral("o"));
    drain();
    EXPECT_EQ(cell(view->tvTotals(), 0, 4), text(800));
}

// Adds a NUAM row and one with a number the enum does not declare to the four rows of SetUp.
// Alphabetical order would put NUAM first and UNRECOGNIZED before XBCL, so the expected list tells
// sorting by declaration from sorting by the text shown.
TEST_F(PositionsView, MercadoShowsUndeclaredDestinationsAndSortsByDeclarationOrder) {
    choose(QStringLiteral("ALL_SECURITY_EXCHANGE"));
    messages::SnapshotPositions s;
    s.set_id("s3");
    *s.add_positions() = position("9", "X1", messages::NUAM, 0, 0);
    auto odd = position("9", "X2", messages::XSGO, 0, 0);
    odd.set_securityexchange(static_cast<messages::SecurityExchangeRouting>(14));
    *s.add_positions() = odd;
    view->addSnpashot(s);
    drain();
    auto* table = view->tablePositions();
    table->sortByColumn(Col::Market, Qt::AscendingOrder);
    QStringList markets;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        markets << cell(table, r, Col::Market);
    EXPECT_EQ(markets, (QStringList{"XSGO", "XSGO", "XSGO", "XBCL", "NUAM", "UNRECOGNIZED"}));
}

TEST_F(PositionsView, SuggestionsOfferUpToTenAccountsAndTheFirstPickStays) {
    QStringList many;
    // Fifteen accounts all match "ct", more than the limit, so the size check below really
    // exercises the cut.
    for (int i = 0; i < 15; ++i)
        many << QStringLiteral("CT%1").arg(i);
    view->updateAllAccounts(many);
    // A widget has to be visible in an active window to hold the keyboard focus, and activation
    // may take a moment, hence the wait before typing.
    view->show();
    QApplication::setActiveWindow(view.get());
    view->accountFilter()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->accountFilter()->hasFocus(); }, 2000));
    view->accountSuggestions()->setSuppressed(false);
    QTest::keyClicks(view->accountFilter(), QStringLiteral("ct"));
    auto* suggestions = view->accountSuggestions();
    EXPECT_EQ(suggestions->suggestions().size(), AccountSuggestions::MAX_SUGGESTIONS);
    EXPECT_EQ(suggestions->suggestions().front(), QStringLiteral("CT0"));
    // Down is sent to the field and has to leave the list visible; from then on the keys go to the
    // list itself.
    QTest::keyClick(view->accountFilter(), Qt::Key_Down);
    auto* list = suggestions->list();
    ASSERT_TRUE(list->isVisible());
    // Row 3 is CT3 because the accounts are numbered from zero in the order offered. A plain
    // alphabetical order would have CT11 there.
    list->setCurrentIndex(list->model()->index(3, 0));
    QTest::keyClick(list, Qt::Key_Return);
    drain();
    EXPECT_EQ(view->accountFilter()->text(), QStringLiteral("CT3"));  // the first pick is kept
    EXPECT_FALSE(suggestions->isShowing());
}

// ---- the balance view ----

class BalanceView : public ::testing::Test {
protected:
    // Each test creates its own view as a local, so it is already gone when TearDown delivers the
    // remaining events and resets the shared models.
    void SetUp() override { Repository::resetForTests(); }
    void TearDown() override {
        drain();
        Repository::resetForTests();
    }
};

// Fills every amount by reflection with a value of its own, so a field shown in the wrong place is
// noticed. With base 1000, field 1 gets 1001.5 and field 16 gets 1016.5. It relies on the account
// being the first declared field and all later ones being doubles, as SetDouble aborts on another
// type.
messages::Balance balanceOf(const std::string& cuenta, double base) {
    messages::Balance b;
    b.set_cuenta(cuenta);
    auto* r = b.GetReflection();
    const auto* d = b.GetDescriptor();
    for (int i = 1; i < d->field_count(); ++i)
        r->SetDouble(&b, d->field(i), base + i + 0.5);  // 2.5, 3.5 ...: halves away from zero
    return b;
}

// Gives a value to the top entry alone and a mere description to one leaf; the other parts stay
// unset, so the tree has to cope with missing ones.
messages::Patrimonio patrimonioOf(const std::string& cuenta, messages::Currency currency, double activos) {
    messages::Patrimonio p;
    p.set_cuenta(cuenta);
    p.set_currency(currency);
    p.mutable_activos()->set_values(activos);
    p.mutable_activos()->set_porcentage(100);
    p.mutable_activos()->set_description("Activos");
    p.mutable_caja()->set_description("Caja");
    return p;
}

// The order is that of balanceFields(): the account first, then the sixteen amounts.
QStringList fieldTexts(const BalanceController& b) {
    QStringList out;
    for (auto* f : b.balanceFields())
        out << f->text();
    return out;
}

// Takes one view through two accounts, three currencies and a dropped link. The view exists before
// any record arrives, so what it shows comes from the model's notifications.
TEST_F(BalanceView, ShowsTheChosenAccountsFieldsAndASecondAccountArrivingOutOfOrder) {
    BalanceController view;
    EXPECT_TRUE(view.accountFilter()->text().isEmpty());
    EXPECT_EQ(view.divisaComboBox()->currentText(), QStringLiteral("CLP"));
    EXPECT_EQ(view.divisaComboBox()->count(), 3);
    // The numbers passed along are sequence numbers. A's 3, 4 and 5 come after B's 9 and 10 and
    // must still be kept: a lower number is not stale when it belongs to another account.
    auto& model = AccountModel::instance();
    // B's records are newer than A's but arrive first.
    model.applyBalance(balanceOf("B", 1000), 9);
    model.applyPatrimonio(patrimonioOf("B", messages::CLP, 2'000'000), 10);
    model.applyBalance(balanceOf("A", 0), 3);
    model.applyPatrimonio(patrimonioOf("A", messages::CLP, 1234567.5), 4);
    model.applyPatrimonio(patrimonioOf("A", messages::USD, 10), 5);
    drain();

    EXPECT_EQ(view.accountFilter()->text(), QStringLiteral("B"));  // the first to arrive
    QStringList b{"B"};
    for (int i = 1; i <= 16; ++i)
        b << QString::fromStdString(PositionRows::formatAmount(1000 + i + 0.5));
    EXPECT_EQ(fieldTexts(view), b);
    // Written out by hand, because the list above is made with the formatter under test: 1001.5
    // becomes 1.002, with a dot between thousands.
    EXPECT_EQ(b.at(1), QStringLiteral("1.002"));
    // The same model pointer serves the rest of the test, so the view has to refill its tree model
    // on a change of account or currency rather than install a new one.
    auto* tree = view.patrimonioTreeTableView()->model();
    ASSERT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->index(0, 2).data().toString(), QStringLiteral("2.000.000"));

    // Typing the other account shows its own figures; its patrimony was not lost.
    view.accountFilter()->selectAll();
    QTest::keyClicks(view.accountFilter(), QStringLiteral("a"));
    drain();
    EXPECT_EQ(view.accountFilter()->text(), QStringLiteral("A"));
    EXPECT_EQ(fieldTexts(view).at(0), QStringLiteral("A"));
    // Field 16 with base 0 holds 16.5, a telling half: rounding to the even neighbour would give
    // 16.
    EXPECT_EQ(fieldTexts(view).at(16), QStringLiteral("17"));  // 16.5 rounds away from zero
    ASSERT_EQ(tree->rowCount(), 1);
    // This index is good until the model is refilled, so it is used for the checks just below and
    // asked for again after each change of currency.
    const auto root = tree->index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("Activos"));
    EXPECT_EQ(tree->index(0, 1).data().toString(), QStringLiteral("100,00%"));
    EXPECT_EQ(tree->index(0, 2).data().toString(), QStringLiteral("1.234.568"));
    ASSERT_EQ(tree->rowCount(root), 4);  // liquidez, renta fija, renta variable, derivados
    // The groups have their full number of children although just one leaf was described, so the
    // shape of the tree does not depend on which parts the message carries.
    EXPECT_EQ(tree->rowCount(tree->index(0, 0, root)), 3);
    EXPECT_EQ(tree->rowCount(tree->index(2, 0, root)), 9);
    EXPECT_EQ(tree->index(0, 0, tree->index(0, 0, root)).data().toString(), QStringLiteral("Caja"));

    // The currency picks the patrimony; one the account lacks leaves the tree empty.
    view.divisaComboBox()->setCurrentText(QStringLiteral("USD"));
    drain();
    ASSERT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->index(0, 2).data().toString(), QStringLiteral("10"));
    view.divisaComboBox()->setCurrentText(QStringLiteral("EUR"));
    drain();
    EXPECT_EQ(tree->rowCount(), 0);

    // The link dropping empties what is shown; the kept records show again when asked.
    view.divisaComboBox()->setCurrentText(QStringLiteral("CLP"));
    model.applyLinkDropped();
    drain();
    EXPECT_EQ(tree->rowCount(), 0);
    // All seventeen fields go blank, the account's own included, while the filter keeps its text.
    // Typing the same account again is enough to bring the kept records back.
    EXPECT_EQ(fieldTexts(view), QStringList(17, QString()));
    EXPECT_EQ(view.accountFilter()->text(), QStringLiteral("A"));
    view.accountFilter()->selectAll();
    QTest::keyClicks(view.accountFilter(), QStringLiteral("a"));
    drain();
    EXPECT_EQ(fieldTexts(view).at(0), QStringLiteral("A"));
    EXPECT_EQ(tree->rowCount(), 1);
}

// "Todas" comes first in the user's message, yet the list is offered sorted and A1 is the account
// chosen.
TEST_F(BalanceView, TheAccountListStartsEmptyAndTheUsersFirstAccountIsChosen) {
    BalanceController view;
    EXPECT_TRUE(view.accountSuggestions()->accounts().isEmpty());
    messages::User user;
    for (const char* a : {"Todas", "A1", "A2"})
        user.add_account(a);
    UserModel::instance().applyUser(user, 1);
    drain();
    EXPECT_EQ(view.accountSuggestions()->accounts(), (QStringList{"A1", "A2", "Todas"}));
    EXPECT_EQ(view.accountFilter()->text(), QStringLiteral("A1"));
    // Enter on a text that is no known account takes the first suggestion.
    view.accountFilter()->clear();
    // "2" is no account but occurs in A2 alone, so that is the first suggestion Enter can take.
    QTest::keyClicks(view.accountFilter(), QStringLiteral("2"));
    QTest::keyClick(view.accountFilter(), Qt::Key_Return);
    drain();
    EXPECT_EQ(view.accountFilter()->text(), QStringLiteral("A2"));
}

}  // namespace
