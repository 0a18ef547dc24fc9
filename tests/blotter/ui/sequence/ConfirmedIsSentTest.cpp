// A trader works the main window against the in-process trading server through a seeded run of
// actions: typing in the ticket, clicking the book, sending, pasting (lines naming a basket too),
// replacing and cancelling from Ruteo, baskets large and small and their "Exec All", losing the
// link or restarting the terminal with answers still on the way, the link dropping with a
// question open that is answered at a random moment of the new session's held replay, a refused
// session and another user's login, and another session of the same user acting at the same time
// (under a basket's id too, and as the link drops).
// After every step what reached the server is exactly what the accepted questions showed, read
// from their texts as the user saw them, and a declined question leaves nothing; the orders the
// broker works for the user are the terminal's live list and Ruteo's working rows, id by id with
// their states; and an accepted "Pánico" leaves none of the orders it showed working. Each
// question answered is also laid out in its box at the test screen's size: every line whole
// inside the box and on the screen.
// BLOTTER_SEQUENCE_STEPS=N and BLOTTER_SEQUENCE_SEED=S run a longer or another sequence.
#include "../principal/MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"
#include "../Readability.h"
#include "OtherSession.h"
#include "QuestionText.h"

#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/basket/BasketTabController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/controller/widgets/RowHold.h"
#include "blotter/desk/OutGate.h"
#include "blotter/utils/Notifier.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "marketdata.pb.h"
#include "support/ListenerTestAccess.h"
#include "support/MouseReach.h"
#include "support/TempDir.h"
#include "support/UiSettle.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>

namespace {

using namespace messages;

const char* const kSymbols[] = {"COPEC", "CHILE", "FALABELLA", "SQM-B"};
// Prices well under each instrument's market, so that an order there rests.
const std::map<std::string, double> kRestingBuy = {
    {"COPEC", 3270}, {"CHILE", 56}, {"FALABELLA", 1445}, {"SQM-B", 20000}};
const char* const kQuantities[] = {"1.000", "1000", "100", "25", "2.500", "6,5", "0,4"};
// Quantities that read one way only.
const char* const kWholeQuantities[] = {"1000", "100", "25"};
// A pasted line's EXSTRATEGY cell: none, or one no ticket control shows.
const char* const kExecutions[] = {"", "", "AGGRESSIVE", "MOC"};
const char* const kPrices[] = {"6,5", "0,4", "100", "112,5", "2.890", "3.270", "6540", "41.250", "1.000,25"};

std::string text(const QString& s) { return s.toStdString(); }

bool live(OrderStatus s) {
    return s == NEW || s == PARTIALLY_FILLED || s == REPLACED || s == PENDING_NEW || s == PENDING_REPLACE;
}

std::string describe(const Order& o) {
    std::ostringstream out;
    out << o.id() << " " << (Side_IsValid(o.side()) ? Side_Name(o.side()) : "?") << " " << o.orderqty() << " "
        << o.symbol() << " @ " << o.price() << " " << o.account() << " "
        << (SecurityExchangeRouting_IsValid(o.securityexchange()) ? SecurityExchangeRouting_Name(o.securityexchange())
                                                                  : "?")
        << " " << (Currency_IsValid(o.currency()) ? Currency_Name(o.currency()) : "?");
    if (o.strategyorder() != NONE_STRATEGY)
        out << " strategy " << StrategyOrder_Name(o.strategyorder());
    if (o.spread() != 0)
        out << " spread " << o.spread();
    if (o.limit() != 0)
        out << " limit " << o.limit();
    if (o.maxfloor() != 0)
        out << " visible " << o.maxfloor();
    return out.str();
}

std::string describe(const OrderReplaceRequest& r) {
    std::ostringstream out;
    out << r.id() << " qty " << r.quantity() << " price " << r.price() << " spread " << r.spread() << " limit "
        << r.limit() << " visible " << r.maxfloor();
    return out.str();
}

// An order as the live lists are compared: what the broker works it at.
std::string describeLive(const Order& o) {
    std::ostringstream out;
    out << o.id() << " " << (Side_IsValid(o.side()) ? Side_Name(o.side()) : "?") << " " << o.orderqty() << " "
        << o.symbol() << " @ " << o.price() << " "
        << (OrderStatus_IsValid(o.ordstatus()) ? OrderStatus_Name(o.ordstatus()) : "?");
    if (!o.basketid().empty())
        out << " basket " << o.basketid();
    return out.str();
}

// The order requests that reached the server in a step, in arrival order per kind.
struct Outgoing {
    std::vector<NewOrderRequest> news;
    std::vector<OrderReplaceRequest> replaces;
    std::vector<std::string> cancels;  // ids, one by one or in a list
    std::vector<Basket> baskets;
    bool empty() const { return news.empty() && replaces.empty() && cancels.empty() && baskets.empty(); }
};

std::string sideLabel(Side s) {
    switch (s) {
    case BUY:
        return "Compra";
    case SELL:
        return "Venta";
    case SELL_SHORT:
        return "Venta Corta";
    default:
        return "?";
    }
}

bool same(double shown, double sent) { return std::abs(shown - sent) <= 1e-9 * std::max(1.0, std::abs(sent)); }

// One field of what went out against what the question showed; appends a line when they differ.
struct Diff {
    QStringList lines;
    void number(const char* field, const QString& shown, double sent) {
        const auto n = question::readNumber(shown);
        if (!n)
            lines << QStringLiteral("%1 \"%2\" does not read as a number").arg(QLatin1String(field), shown);
        else if (!same(n->value, sent))
            lines << QStringLiteral("%1 shown \"%2\", sent %3").arg(QLatin1String(field), shown).arg(sent, 0, 'g', 15);
    }
    void money(const char* field, const QString& shown, double sent, Currency currency) {
        const auto m = question::readMoney(shown);
        const QString name = QString::fromStdString(Currency_IsValid(currency) ? Currency_Name(currency) : "?");
        if (!m)
            lines << QStringLiteral("%1 \"%2\" does not read as an amount with its currency")
                         .arg(QLatin1String(field), shown);
        else if (!same(m->number.value, sent) || m->currency != name)
            lines << QStringLiteral("%1 shown \"%2\", sent %3 %4")
                         .arg(QLatin1String(field), shown)
                         .arg(sent, 0, 'g', 15)
                         .arg(name);
    }
    // An amount shown rounded: within half a unit of its last decimal.
    void total(const QString& shown, double sent, Currency currency) {
        const auto m = question::readMoney(shown);
        if (!m) {
            lines << QStringLiteral("total \"%1\" does not read as an amount with its currency").arg(shown);
            return;
        }
        const double slack = 0.5 * std::pow(10.0, -m->number.decimals) + 1e-9 * std::abs(sent);
        const QString name = QString::fromStdString(Currency_IsValid(currency) ? Currency_Name(currency) : "?");
        if (std::abs(m->number.value - sent) > slack || m->currency != name)
            lines << QStringLiteral("total shown \"%1\", sent %2 %3").arg(shown).arg(sent, 0, 'f', 6).arg(name);
    }
    void equal(const char* field, const std::optional<QString>& shown, const std::string& sent) {
        if (!shown)
            lines
                << QStringLiteral("%1 left out (sent \"%2\")").arg(QLatin1String(field), QString::fromStdString(sent));
        else if (*shown != QString::fromStdString(sent))
            lines << QStringLiteral("%1 shown \"%2\", sent \"%3\"")
                         .arg(QLatin1String(field), *shown, QString::fromStdString(sent));
    }
    // A value that goes out only when set: shown exactly when set, and equal.
    void optionalNumber(const char* field, const std::optional<QString>& shown, double sent) {
        if (sent == 0 && !shown)
            return;
        if (!shown)
            lines << QStringLiteral("%1 left out (sent %2)").arg(QLatin1String(field)).arg(sent, 0, 'g', 15);
        else if (question::readMoney(*shown))
            money(field, *shown, sent, question::readMoney(*shown)->currency == QLatin1String("USD") ? USD : CLP);
        else
            number(field, *shown, sent);
    }
};

// The items a question may show for an order; anything else is named.
void unknownItems(Diff& d, const std::vector<std::pair<QString, QString>>& items, const QStringList& known) {
    for (const auto& [key, value] : items)
        if (!known.contains(key))
            d.lines << QStringLiteral("unknown item \"%1: %2\"").arg(key, value);
}

// The strategy fields of an order against the items shown for it.
void strategyItems(Diff& d, const question::Order& shown, const Order& sent) {
    const auto strategy = shown.item(QStringLiteral("Estrategia"));
    if (sent.strategyorder() != NONE_STRATEGY || strategy)
        d.equal("strategy", strategy,
                StrategyOrder_IsValid(sent.strategyorder()) ? StrategyOrder_Name(sent.strategyorder()) : "?");
    d.optionalNumber("spread", shown.item(QStringLiteral("Spread")), sent.spread());
    d.optionalNumber("limit", shown.item(QString::fromUtf8("Límite")), sent.limit());
    d.optionalNumber("visible", shown.item(QStringLiteral("Visible")), sent.maxfloor());
}

// An order a question names (side, quantity, symbol, price, account) against an order as it
// went out or as the server holds it.
void sameOrder(Diff& d, const question::Order& shown, const Order& o) {
    if (shown.side != QString::fromStdString(sideLabel(o.side())))
        d.lines << QStringLiteral("side shown \"%1\", sent %2")
                       .arg(shown.side, QString::fromStdString(sideLabel(o.side())));
    d.number("quantity", shown.quantity, o.orderqty());
    if (shown.symbol != QString::fromStdString(o.symbol()))
        d.lines
            << QStringLiteral("symbol shown \"%1\", sent \"%2\"").arg(shown.symbol, QString::fromStdString(o.symbol()));
    d.money("price", shown.price, o.price(), o.currency());
    d.equal("account", shown.item(QStringLiteral("Cuenta")), o.account());
}

// A new order as the question showed it against the request that went out.
QStringList compareNew(const question::Order& shown, const Order& sent, bool alone) {
    Diff d;
    sameOrder(d, shown, sent);
    d.equal("destination", shown.item(QStringLiteral("Destino")),
            SecurityExchangeRouting_IsValid(sent.securityexchange())
                ? SecurityExchangeRouting_Name(sent.securityexchange())
                : "?");
    const auto currency = shown.item(QStringLiteral("Moneda"));
    if (alone || currency)
        d.equal("currency", currency, Currency_IsValid(sent.currency()) ? Currency_Name(sent.currency()) : "?");
    if (alone || !shown.total.isEmpty())
        d.total(shown.total, sent.price() * sent.orderqty(), sent.currency());
    strategyItems(d, shown, sent);
    // The book it rests in is always named; an execution strategy whenever one goes.
    d.equal("settlement", shown.item(QString::fromUtf8("Liquidación")),
            SettlType_IsValid(sent.settltype()) ? SettlType_Name(sent.settltype()) : "?");
    const auto execution = shown.item(QString::fromUtf8("Estrategia de ejecución"));
    if (sent.exstrategy() != NO_STRATEGY || execution)
        d.equal("execution strategy", execution,
                ExStrategy_IsValid(sent.exstrategy()) ? ExStrategy_Name(sent.exstrategy()) : "?");
    // A term named only where it is not what the routing gives: equal when named.
    const auto named = [&](const char* field, const QString& key, const std::string& value) {
        if (const auto item = shown.item(key))
            d.equal(field, item, value);
    };
    named("type", QStringLiteral("Tipo"), OrdType_IsValid(sent.ordtype()) ? OrdType_Name(sent.ordtype()) : "?");
    named("tif", QStringLiteral("TIF"), Tif_IsValid(sent.tif()) ? Tif_Name(sent.tif()) : "?");
    named("broker", QStringLiteral("Broker"), ExecBroker_IsValid(sent.broker()) ? ExecBroker_Name(sent.broker()) : "?");
    named("handlinst", QStringLiteral("HandInst"),
          HandlInst_IsValid(sent.handlinst()) ? HandlInst_Name(sent.handlinst()) : "?");
    named("operator code", QStringLiteral("Cod. Operador"), sent.codeoperator());
    named("basket", QStringLiteral("Basket"), sent.basketid());
    named("class", QStringLiteral("Clase"),
          SecurityType_IsValid(sent.securitytype()) ? SecurityType_Name(sent.securitytype()) : "?");
    unknownItems(d, shown.items,
                 {QStringLiteral("Cuenta"), QStringLiteral("Destino"), QStringLiteral("Moneda"),
                  QStringLiteral("Estrategia"), QStringLiteral("Spread"), QString::fromUtf8("Límite"),
                  QStringLiteral("Visible"), QString::fromUtf8("Liquidación"),
                  QString::fromUtf8("Estrategia de ejecución"), QStringLiteral("Tipo"), QStringLiteral("TIF"),
                  QStringLiteral("Broker"), QStringLiteral("HandInst"), QStringLiteral("Cod. Operador"),
                  QStringLiteral("Basket"), QStringLiteral("Clase")});
    return d.lines;
}

// A cancelled order as the question listed it against the order the server knew.
QStringList compareCancelled(const question::Order& shown, const Order& known) {
    Diff d;
    sameOrder(d, shown, known);
    unknownItems(d, shown.items, {QStringLiteral("Cuenta"), QStringLiteral("Destino")});
    return d.lines;
}

class SequenceOnServer : public WithRecordedPopups<MainWindowLogin> {
protected:
    ServerOptions options() const override {
        ServerOptions o = MainWindowLogin::options();
        o.users.emplace("bea", "Otra:cl4ve");  // another user, who logs in after a refusal
        // Every frame of a long run kept: a step reads what arrived since it began.
        o.keptFrames = 10'000'000;
        o.keptBytes = std::size_t{1} << 30;
        o.updateIntervalMs = 0;  // a still market: prices move only with the run's own fills
        return o;
    }

    void SetUp() override {
        // The basket orders taken out with "X" are kept in a file of the test's own.
        ConfigManager::setHomeFolder(QString::fromStdString(home.path().string()));
        WithRecordedPopups::SetUp();
        // The rows' holds read the time the trader rested, on top of the time that passed.
        RowHold::setClockForTests([this] { return std::chrono::steady_clock::now() + rested; });
    }
    void TearDown() override {
        if (toasts)
            toasts->clear();
        other.reset();
        RowHold::setClockForTests(nullptr);
        // The pasted lines are this test's, not the next one's.
        QGuiApplication::clipboard()->clear();
        WithRecordedPopups::TearDown();
        ConfigManager::setHomeFolder(std::nullopt);
    }
    TempDir home;

    // ---- the run
    std::mt19937 rng;
    // What the other session's order meets in Ruteo is drawn apart, so the run's own draws stay
    // as they were.
    std::mt19937 aside;
    unsigned seed = 0;
    int step = 0;
    std::vector<std::string> log;
    std::vector<bool> answers;  // queued in this step, in order
    int failures = 0;           // steps with a mismatch
    std::vector<std::string> stepFaults;
    std::map<std::string, int> faults;    // each kind of mismatch, counted
    std::map<std::string, int> answered;  // the questions the run answered, by kind
    PrincipalController* main = nullptr;
    LanzadorController* ticket = nullptr;
    RoutingController* ruteo = nullptr;
    std::unique_ptr<OtherSession> other;
    std::optional<NewOrderRequest> otherNew;
    std::optional<OrderCancelRequest> otherCancel;
    // The other session's replace while this one's replace question was open, and whether the
    // terminal heard of it before the answer: then the answer must send nothing and say so.
    std::optional<OrderReplaceRequest> otherReplace;
    bool changedUnderQuestion = false;
    // "Cancelar" asks nothing: it cancels the order selected when it is pressed, and only that.
    std::optional<std::string> cancelPressed;
    void pressCancel() {
        const auto selected = OrdersModel::instance().selectedOrder();
        cancelPressed = selected ? std::optional(selected->id()) : std::nullopt;
    }
    int otherOrders = 0;
    int barriers = 0;
    // "Pánico sin filtro" pressed on a live link, with the orders it could not cancel then.
    std::optional<std::set<std::string>> panicAll;
    // "Pánico" accepted on a live link, with the orders it showed then and could cancel.
    std::optional<std::set<std::string>> panicShown;

    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng() % n); }
    bool chance(unsigned percent) { return rng() % 100 < percent; }

    std::string where() const {
        std::ostringstream out;
        out << "seed " << seed << " (BLOTTER_SEQUENCE_SEED=" << seed << "), step " << step << "; actions so far:";
        const std::size_t from = log.size() > 60 ? log.size() - 60 : 0;
        if (from > 0)
            out << "\n  ... " << from << " earlier";
        for (std::size_t k = from; k < log.size(); ++k)
            out << "\n  " << k + 1 << ". " << log[k];
        return out.str();
    }
    // The question as its box lays it out on this screen, in the style in use: every line
    // whole inside the box and on the screen.
    void lookAtBox(const Dialogs::Shown& shown) {
        const auto box = Dialogs::confirmBox(shown.parent, shown.message);
        box->show();
        if (!QTest::qWaitForWindowExposed(box.get())) {
            fault("geometry", "the question's box did not show");
            return;
        }
        if (const auto shortfalls = readability::boxShortfalls(box.get()); !shortfalls.empty())
            fault("geometry", readability::describe("\"" + text(shown.message.header) + "\"", shortfalls));
        box->close();
    }
    // A mismatch of this step; a step's are reported together, with the run that led there.
    void fault(const std::string& kind, const std::string& detail) {
        ++faults[kind];
        stepFaults.push_back(kind + ": " + detail);
    }
    void reportStep() {
        if (stepFaults.empty())
            return;
        ++failures;
        std::ostringstream out;
        for (const auto& f : stepFaults)
            out << f << "\n";
        ADD_FAILURE() << out.str() << where();
        stepFaults.clear();
    }

    // ---- the terminal on screen
    bool open() {
        main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        if (!main)
            return false;
        // The notices' strip, as the program makes it at start; the run shows notices there only
        // in the steps that aim a click.
        toasts = PopupNotifier::install();
        Notifier::INSTANCE().setStage(stage.get());
        Notifier::INSTANCE().setPresenter(popups);
        return ready();
    }
    // The main window as the run works it, once it shows.
    bool ready() {
        ticket = main->lanzadorController();
        if (!QTest::qWaitFor(
                [&] {
                    return formChild<QComboBox>(ticket, "acAccount")->count() == 2 && !main->subscribeBook().empty();
                },
                10000))
            return false;
        ruteo = main->routingViewController();
        for (auto* tabs : main->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(ruteo))
                    tabs->setCurrentIndex(i);
        choose(formChild<QComboBox>(ticket, "secExchOrder"), QStringLiteral("XSGO"));
        typeSymbol("COPEC");
        choose(formChild<QComboBox>(ticket, "acAccount"), QStringLiteral("CTA201"));
        settleUi();
        return true;
    }
    QTableView* bookTable(bool offers) const {
        auto* book = main->tableViewBookVController();
        return offers ? book->offerViewTable() : book->bidViewTable();
    }
    void typeSymbol(const std::string& symbol) {
        typeInto(formChild<QLineEdit>(ticket, "ticket"), QString::fromStdString(symbol));
        // Its book, when it comes, so that the next click prices from it.
        (void)QTest::qWaitFor(
            [&] {
                auto* offers = BookViewController::sideOf(bookTable(true));
                return offers && offers->rowCount() > 0 && text(offers->entryAt(0)->getSymbol()) == symbol;
            },
            5000);
    }
    void answer(bool accept) {
        answers.push_back(accept);
        Dialogs::queueAnswer({accept, {}});
    }
    std::string click(const char* name, QWidget* root) {
        auto* button = formChild<QPushButton>(root, name);
        if (!button)
            return std::string(" (no ") + name + ")";
        if (!button->isEnabled())
            return " (disabled)";
        return clickAsUser(button) ? "" : " (covered)";
    }

    // ---- notices and refused sessions
    std::shared_ptr<PopupNotifier> toasts;

    // The mouse at a button's centre, a notice comes, then the click: the button aimed at takes it.
    std::string aimANoticeClick() {
        const std::pair<const char*, QWidget*> targets[] = {
            {"StopAll", ruteo}, {"cancelOrder", ruteo}, {"routeOrder", ticket}, {"replaceOrder", ruteo}};
        const auto& [name, root] = targets[pick(std::size(targets))];
        auto* button = formChild<QPushButton>(root, name);
        if (!button || !button->isVisible() || !button->isEnabled())
            return std::string(" ") + name + " (not there)";
        const QPoint at = button->mapToGlobal(button->rect().center());
        if (std::string(name) == "cancelOrder")
            pressCancel();
        else
            answer(chance(60));
        Notifier::INSTANCE().setPresenter(toasts);
        Notifier::INSTANCE().notifyInfo(QStringLiteral("Noticias"), QStringLiteral("Hecho esencial %1").arg(step));
        QCoreApplication::processEvents();
        QWidget* hit = clickAtAsUser(stage.get(), at);
        Notifier::INSTANCE().setPresenter(popups);
        toasts->clear();
        if (hit != button && !(hit && button->isAncestorOf(hit)))
            fault("moved under the mouse", std::string(name) + " aimed at, " + mousereach::nameOf(hit) + " clicked");
        return std::string(" ") + name;
    }

    // Logs in from the login window the refusal put back, as the user does.
    bool logInFromLogin(const QString& user, const QString& password) {
        LoginController* login = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    login = qobject_cast<LoginController*>(stage->centralWidget());
                    return login && login->isVisible();
                },
                20000))
            return false;
        // The refusal that brought the login back has done its work: the next login is let in.
        server->setRefuseUpgrade(0);
        auto* userField = formChild<QLineEdit>(login, "txtUsername");
        auto* passwordField = formChild<QLineEdit>(login, "password");
        userField->selectAll();
        QTest::keyClicks(userField, user);
        passwordField->selectAll();
        QTest::keyClicks(passwordField, password);
        QTest::keyClick(passwordField, Qt::Key_Return);
        return QTest::qWaitFor(
            [&] {
                main = qobject_cast<PrincipalController*>(stage->centralWidget());
                return main && main->isVisible() && Repository::user() &&
                       Repository::user()->username() == user.toStdString();
            },
            20000);
    }
    // The session refused (401 or 403) while a question is open: the question is declined and
    // nothing it asked goes out; the login comes; sometimes another user logs in and is refused
    // in turn; then the user again.
    std::string refusedWithAQuestionOpen() {
        const int status = chance(50) ? 401 : 403;
        const bool panic = chance(40);
        int refusals = 0;
        const auto counting =
            QObject::connect(&UserModel::instance(), &UserModel::sessionRefused, main, [&](int) { ++refusals; });
        bool came = false, opened = false;
        answers.push_back(false);  // the refusal declines it, whatever the trader would have said
        Dialogs::queueAnswer({true, {}, [&, status] {
                                  opened = true;
                                  server->setRefuseUpgrade(status);
                                  server->dropAll();
                                  came = QTest::qWaitFor([&] { return refusals > 0; }, 20000);
                                  settleUi();
                              }});
        std::string said =
            " " + std::to_string(status) + (panic ? click("StopAll", ruteo) : click("routeOrder", ticket));
        QObject::disconnect(counting);
        if (!opened)
            return said + " (no question)";
        if (!came) {
            fault("refused", "no refusal came while the question was open");
            server->setRefuseUpgrade(0);
            return said;
        }
        main = nullptr;
        server->setRefuseUpgrade(0);
        if (chance(50)) {
            said += ", bea logs in";
            if (!logInFromLogin(QStringLiteral("bea"), QStringLiteral("Otra:cl4ve"))) {
                fault("refused", "bea's login did not come up");
                failures = 1000;  // no window left to drive
                main = nullptr;
                return said;
            }
            settleUi();
            server->setRefuseUpgrade(401);
            server->dropAll();
        }
        const bool back = logInFromLogin(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        server->setRefuseUpgrade(0);
        if (!back || !ready()) {
            fault("refused", "ana's login after the refusal did not come up");
            failures = 1000;  // no window left to drive
            main = nullptr;
            return said;
        }
        openOther();
        return said + ", ana again";
    }

    // ---- the link: every frame the terminal queued has reached the server once a marker sent
    // after them has (the link keeps the order of sends).
    bool barrier() {
        const auto link = Repository::sessionLink();
        if (!link)
            return false;
        Unsubscribe marker;
        marker.set_id("sequence-barrier-" + std::to_string(++barriers));
        if (!ListenerTestAccess::send(*link, marker))
            return false;
        return QTest::qWaitFor(
            [&] {
                const auto all = server->received();
                for (auto at = all.rbegin(); at != all.rend(); ++at)
                    if (at->message && at->message->GetDescriptor() == Unsubscribe::descriptor() &&
                        static_cast<const Unsubscribe&>(*at->message).id() == marker.id())
                        return true;
                return false;
            },
            10000);
    }
    Outgoing since(std::size_t mark) const {
        Outgoing out;
        const auto all = server->received();
        for (std::size_t k = mark; k < all.size(); ++k) {
            const auto& m = all[k].message;
            if (!m)
                continue;
            const auto* type = m->GetDescriptor();
            if (type == NewOrderRequest::descriptor())
                out.news.push_back(static_cast<const NewOrderRequest&>(*m));
            else if (type == OrderReplaceRequest::descriptor())
                out.replaces.push_back(static_cast<const OrderReplaceRequest&>(*m));
            else if (type == OrderCancelRequest::descriptor())
                out.cancels.push_back(static_cast<const OrderCancelRequest&>(*m).id());
            else if (type == OrdersCancelRequestList::descriptor())
                for (const auto& id : static_cast<const OrdersCancelRequestList&>(*m).id())
                    out.cancels.push_back(id);
            else if (type == Basket::descriptor())
                out.baskets.push_back(static_cast<const Basket&>(*m));
        }
        return out;
    }
    bool dropAndReconnect() {
        int records = 0;
        const auto link = QObject::connect(&UserModel::instance(), &UserModel::userChanged, main, [&] { ++records; });
        const int accepted = server->acceptedUpgrades();
        server->dropAll();
        const bool back = QTest::qWaitFor(
            [&] {
                return server->acceptedUpgrades() > accepted && records > 0 && Repository::sessionLink() &&
                       Repository::sessionLink()->isConnected();
            },
            20000);
        QObject::disconnect(link);
        // The drop took the other session too.
        openOther();
        return back;
    }
    // The terminal closed and started again as the same user, on the same server and with the
    // same folder: its windows and session go; the broker keeps its orders, and the other
    // session stays.
    std::vector<Dialogs::Shown> shownBefore;  // this step's questions shown before a restart
    bool restart() {
        if (toasts)
            toasts->clear();
        toasts.reset();
        Notifier::INSTANCE().setPresenter(popups);
        main = nullptr;
        ticket = nullptr;
        ruteo = nullptr;
        stage.reset();
        QCoreApplication::sendPostedEvents();
        restartTerminal();
        // The questions of this step, which the login would take with its own.
        for (auto& shown : Dialogs::takeShown())
            shownBefore.push_back(std::move(shown));
        if (open())
            return true;
        fault("restart", "the terminal did not come up again");
        failures = 1000;  // no window left to drive
        main = nullptr;
        return false;
    }
    // An action whose requests reach the broker, and then the link drops or the terminal
    // restarts before their answers are back: what the broker made of them comes only with the
    // next session's replay.
    std::string answersLost() {
        std::string said;
        switch (pick(3)) {
        case 0:
            said = " Exec All" + execAll();
            break;
        case 1:
            answer(chance(75));
            said = " Enviar" + click("routeOrder", ticket);
            break;
        default:
            said = " Pánico sin filtro" + panicUnfiltered();
            break;
        }
        // What the terminal queued is at the server once a marker sent after it is.
        if (!barrier())
            return said + " (no marker)";
        if (chance(50))
            return said + ", the link drops" + (dropAndReconnect() ? " (back)" : " (NOT back)");
        return said + ", the terminal restarts" + (restart() ? " (back)" : " (NOT back)");
    }
    void openOther() {
        other.reset();
        try {
            other =
                std::make_unique<OtherSession>(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
        } catch (const std::exception& e) {
            fault("link", std::string("the user's second session did not open: ") + e.what());
        }
    }

    // The terminal lists every order of the user as the server last reported it, so that what
    // the next step draws from the screen does not depend on how fast the reports came.
    bool caughtUp() const {
        std::map<std::string, OrderStatus> listed;
        for (const auto& row : OrdersModel::instance().workingOrders())
            listed[row.order.id()] = row.order.ordstatus();
        for (const auto& [id, o] : server->orders("ana"))
            if (const auto at = listed.find(id); at == listed.end() || at->second != o.ordstatus())
                return false;
        return true;
    }

    // ---- the user's live orders, three ways: as the broker works them, as the terminal lists
    // them, and as Ruteo's working table holds them (filters aside).
    using Live = std::map<std::string, Order>;
    Live liveAtServer() const {
        Live out;
        // The broker keeps only what it was sent: a basket's staged orders are the basket desk's.
        for (const auto& [id, o] : server->orders("ana"))
            if (live(o.ordstatus()))
                out[id] = o;
        return out;
    }
    static Live liveAtTerminal() {
        Live out;
        for (const auto& row : OrdersModel::instance().workingOrders())
            if (live(row.order.ordstatus()))
                out[row.order.id()] = row.order;
        return out;
    }
    Live liveInRuteo() const {
        Live out;
        for (const auto& o : ruteo->workingOrderController()->rows()->orders())
            if (live(o.ordstatus()))
                out[o.id()] = o;
        return out;
    }
    static bool sameLive(const Order& a, const Order& b) {
        return a.side() == b.side() && same(a.orderqty(), b.orderqty()) && same(a.price(), b.price()) &&
               a.ordstatus() == b.ordstatus();
    }
    // Each order one side lists and the other lists otherwise or not at all.
    static std::string liveDifference(const char* left, const Live& l, const char* right, const Live& r) {
        std::ostringstream out;
        for (const auto& [id, o] : l) {
            const auto at = r.find(id);
            if (at == r.end())
                out << "\n  " << left << " " << describeLive(o) << "; " << right << ": none";
            else if (!sameLive(o, at->second))
                out << "\n  " << left << " " << describeLive(o) << "; " << right << " " << describeLive(at->second);
        }
        for (const auto& [id, o] : r)
            if (!l.count(id))
                out << "\n  " << left << ": none; " << right << " " << describeLive(o);
        return out.str();
    }
    std::string liveDifference() const {
        const Live server = liveAtServer();
        return liveDifference("broker", server, "terminal", liveAtTerminal()) +
               liveDifference("broker", server, "Ruteo", liveInRuteo());
    }

    // ---- the actions: each acts as a user and says what it did
    struct Action {
        const char* name;
        unsigned weight;
        std::function<std::string(SequenceOnServer&)> act;
    };
    static const std::vector<Action>& actions();

    std::string liveOrderClick() {
        ExecutionsController* working = ruteo->workingOrderController();
        std::vector<std::pair<int, Order>> rows;
        const auto shown = working->shownOrders();
        for (std::size_t k = 0; k < shown.size(); ++k)
            if (live(shown[k].ordstatus()))
                rows.emplace_back(static_cast<int>(k), shown[k]);
        if (rows.empty())
            return " (no live order shown)";
        const auto& [row, order] = rows[pick(rows.size())];
        QTableView* view = working->tableExecutionReports();
        // The row as the table shows it now (rows that came may still wait under a hold).
        const QModelIndex index =
            RowHold::of(view)->mapFromSource(working->shown()->index(row, OrdersTableModel::Symbol));
        if (!index.isValid())
            return " " + describe(order) + " (not shown yet)";
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return " " + describe(order);
    }
    // The pointer rests on a working row; another session's order arrives, newest first, above
    // it; the click at that point chooses the order that lay there before, or nothing (the rows
    // had just moved), and now and then "Cancelar" follows. Then the pointer leaves the table
    // and the rows it held come in.
    std::chrono::steady_clock::duration rested{};
    std::string clickAsOtherOrderArrives() {
        QTableView* view = ruteo->workingOrderController()->tableExecutionReports();
        const int rows = view->model()->rowCount();
        if (!view->isVisible() || rows == 0)
            return " (no order shown)";
        const QModelIndex index = view->model()->index(
            static_cast<int>(aside() % static_cast<unsigned>(std::min(rows, 6))), OrdersTableModel::Symbol);
        view->scrollTo(index);
        const QPoint local = view->visualRect(index).center();
        if (!view->viewport()->rect().contains(local))
            return " (row not on screen)";
        QTest::mouseMove(view->viewport(), local);
        QCoreApplication::processEvents();
        // Now and then the pointer rests on the row for the hold's grace before the order comes;
        // otherwise the rows may have moved just before it came, and the click acts on nothing.
        const bool rests = aside() % 100 < 70;
        if (rests)
            rested += RowHold::kGrace;
        const std::string aimed =
            view->indexAt(local).siblingAtColumn(OrdersTableModel::Id).data().toString().toStdString();
        const auto before = OrdersModel::instance().selectedOrder();
        std::string said = otherSends();
        if (otherNew)
            (void)QTest::qWaitFor(
                [&] {
                    const auto listed = OrdersModel::instance().workingOrders();
                    return std::any_of(listed.begin(), listed.end(),
                                       [&](const auto& row) { return row.order.id() == otherNew->order().id(); });
                },
                5000);
        QCoreApplication::processEvents();
        QWidget* hit = clickAtAsUser(stage.get(), view->viewport()->mapToGlobal(local));
        settleUi();
        const auto chosen = OrdersModel::instance().selectedOrder();
        const bool aimedAt = chosen && chosen->id() == aimed;
        const bool nothing = chosen.has_value() == before.has_value() && (!chosen || chosen->id() == before->id());
        if (hit != view->viewport() || !(aimedAt || nothing) || (rests && !aimedAt))
            fault("moved under the mouse",
                  "the row of " + aimed + " aimed at, " + (chosen ? chosen->id() : std::string("nothing")) + " chosen");
        said += ", click on the row of " + aimed + (aimedAt ? "" : " (nothing chosen)");
        if (aside() % 100 < 50) {
            pressCancel();
            said += ", Cancelar" + click("cancelOrder", ruteo);
        }
        // The pointer leaves the table; the mark brings in what waited.
        auto* away = formChild<QLineEdit>(ticket, "quantity");
        QTest::mouseMove(away, away->rect().center());
        if (auto* mark = view->findChild<QToolButton*>(QStringLiteral("rowsWaiting")); mark && mark->isVisible())
            (void)clickAsUser(mark);
        return said;
    }
    std::string bookClick() {
        const bool offers = chance(50);
        QTableView* table = bookTable(offers);
        const int rows = table->model()->rowCount();
        if (rows == 0)
            return std::string(offers ? " offer" : " bid") + " (empty book)";
        const int row = static_cast<int>(pick(static_cast<std::size_t>(std::min(rows, 5))));
        const QModelIndex index = table->model()->index(row, BookSideModel::PriceColumn);
        table->scrollTo(index);
        const QRect cell = table->visualRect(index);
        if (!table->viewport()->rect().contains(cell.center()))
            return " (row not on screen)";
        // What the trader clicks is what the screen shows: the book drawn as it stands.
        settleUi();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        return std::string(offers ? " offer" : " bid") + " row " + std::to_string(row) + " at " +
               text(index.data().toString());
    }
    std::string paste() {
        const int lines = 1 + static_cast<int>(pick(3));
        QStringList rows;
        std::string said;
        for (int k = 0; k < lines; ++k) {
            const std::string symbol = kSymbols[pick(4)];
            const bool buy = chance(70);
            const QString price = buy && chance(70) ? QString::number(kRestingBuy.at(symbol), 'f', 0)
                                                    : QString::fromLatin1(kPrices[pick(std::size(kPrices))]);
            const QString qty = QString::fromLatin1(kQuantities[pick(5)]);  // whole quantities
            const QString account = chance(50) ? QStringLiteral("CTA101") : QStringLiteral("CTA201");
            // The settlement and the execution strategy no ticket control shows.
            const QString settlement = chance(70) ? QStringLiteral("T2") : QStringLiteral("CASH");
            const QString execution = QString::fromLatin1(kExecutions[pick(std::size(kExecutions))]);
            // A BASKET cell now and then: a basket the server holds, or one it never heard of.
            QString basket;
            if (chance(25))
                basket = !baskets.empty() && chance(50) ? QString::fromStdString(baskets[pick(baskets.size())])
                                                        : QStringLiteral("SUELTA%1").arg(pick(3) + 1);
            // An empty last cell before "\r" reads as a named one: the line then ends at SECTYPE.
            rows << QStringLiteral("%1\t%2\tXSGO\t%3\t%4\t\t\t\tNQ\t%5\t\t031\t%6\tCS")
                            .arg(buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), QString::fromStdString(symbol),
                                 qty, account, price, settlement) +
                        (basket.isEmpty() && execution.isEmpty() ? QString() : QStringLiteral("\t") + basket) +
                        (execution.isEmpty() ? QString() : QStringLiteral("\t") + execution);
            said += " [" + text(QString(rows.back()).replace(QLatin1Char('\t'), QLatin1Char(' '))) + "]";
        }
        QGuiApplication::clipboard()->setText(rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        answer(chance(70));
        return said + click("paste", ticket);
    }
    // A book level clicked, then another market chosen and XSGO again: the level's price is no
    // price in another book and must not be left on the ticket.
    std::string bookClickThenMarket() {
        auto* price = formChild<QLineEdit>(ticket, "priceOrder");
        const QString before = price->text();
        std::string said = bookClick();
        // Only a level the ticket took: a refused or missed click leaves what was typed.
        if (said.find(" row ") == std::string::npos || price->text().isEmpty() || price->text() == before)
            return said + " (no price taken)";
        auto* market = formChild<QComboBox>(ticket, "secExchOrder");
        const QString away = QStringLiteral("IB_SMART");
        if (market->findText(away) < 0 || market->findText(QStringLiteral("XSGO")) < 0)
            return said + " (no other market offered)";
        choose(market, away);
        choose(market, QStringLiteral("XSGO"));
        if (!price->text().isEmpty())
            fault("a book's price on another book", said + ": \"" + text(price->text()) + "\" kept after IB_SMART");
        return said + ", IB_SMART and back";
    }
    // A new price for the chosen order and "Modificar", and while the question is open the other
    // session replaces that order.
    std::string replaceUnderOtherReplace() {
        std::string said = liveOrderClick();
        settleUi();
        const auto chosen = OrdersModel::instance().selectedOrder();
        if (!chosen)
            return said + " (no order chosen)";
        const std::string id = chosen->id();
        const QString value = QString::fromLatin1(kPrices[pick(std::size(kPrices))]);
        typeInto(formChild<QLineEdit>(ruteo, "priceOrder2"), value);
        answers.push_back(true);
        Dialogs::Answer yes{true, {}};
        yes.whileOpen = [this, id] {
            const auto known = server->orders("ana");
            const auto at = known.find(id);
            if (at == known.end() || !live(at->second.ordstatus()) || !other)
                return;
            OrderReplaceRequest r;
            r.set_id(id);
            r.set_quantity(at->second.orderqty() + 100);
            r.set_price(at->second.price());
            if (!other->send(r))
                return;
            otherReplace = r;
            changedUnderQuestion = QTest::qWaitFor(
                [&] {
                    const auto now = OrdersModel::instance().workingOrder(id);
                    return now && same(now->orderqty(), r.quantity());
                },
                5000);
        };
        Dialogs::queueAnswer(yes);
        return said + ", price " + text(value) + ", Modificar while the other session replaces" +
               click("replaceOrder", ruteo);
    }
    // The link drops with a question open ("Modificar", "Pánico" or "Exec All") and comes back
    // with the new session's replay held; the trader answers at a random moment of it. Answered
    // while it is held, nothing goes and the trader is told why; answered once it is in, the
    // answer is judged as any other, against what the replay shows.
    bool answeredWhileReplaying = false;
    std::string dropWithAQuestionOpen() {
        const bool held = chance(50);
        Dialogs::Answer yes{true, {}};
        yes.whileOpen = [this, held] {
            server->holdReplays();
            const bool back = dropAndReconnect() && TradingServer::waitUntil([&] { return server->heldReplays() >= 1; },
                                                                             std::chrono::milliseconds(10000));
            if (!back) {
                fault("link", "the link did not come back with its replay held");
            } else if (held) {
                answeredWhileReplaying = true;
                return;
            }
            server->releaseReplays();
            if (!QTest::qWaitFor(ordersKnown, 20000))
                fault("link", "the new session's replay never ended");
        };
        std::string said;
        switch (pick(3)) {
        case 0: {
            said = " Modificar" + liveOrderClick();
            settleUi();
            if (!OrdersModel::instance().selectedOrder())
                return said + " (no order chosen)";
            typeInto(formChild<QLineEdit>(ruteo, "priceOrder2"),
                     QString::fromLatin1(kPrices[pick(std::size(kPrices))]));
            answers.push_back(true);
            Dialogs::queueAnswer(yes);
            said += click("replaceOrder", ruteo);
            break;
        }
        case 1:
            answers.push_back(true);
            Dialogs::queueAnswer(yes);
            said = " Pánico" + click("StopAll", ruteo);
            break;
        default: {
            std::string which;
            auto* tab = someBasketTab(which);
            if (!tab)
                return " Exec All" + which;
            answers.push_back(true);
            Dialogs::queueAnswer(yes);
            said = " Exec All" + which + (clickAsUser(tab->execButton()) ? "" : " (covered)");
            break;
        }
        }
        // The replay in before the step is judged.
        server->releaseReplays();
        if (!QTest::qWaitFor(ordersKnown, 20000))
            fault("link", "the new session's replay never ended");
        return said + (held ? ", the link dropped, answered while the replay was held"
                            : ", the link dropped, answered after the replay");
    }
    std::string otherSends() {
        const std::string symbol = kSymbols[pick(4)];
        NewOrderRequest request;
        Order& o = *request.mutable_order();
        o.set_id("OTRA-" + std::to_string(seed) + "-" + std::to_string(++otherOrders));
        o.set_clordid(o.id());
        o.set_symbol(symbol);
        o.set_side(BUY);
        o.set_orderqty(100);
        o.set_price(kRestingBuy.at(symbol));
        o.set_account(chance(50) ? "CTA101" : "CTA201");
        o.set_securityexchange(XSGO);
        o.set_currency(CLP);
        o.set_ordtype(LIMIT);
        o.set_settltype(T2);
        o.set_securitytype(CS);
        o.set_tif(DAY);
        o.set_broker(NQ);
        o.set_operator_("ana");
        o.set_codeoperator("031");
        // Under a basket's id, with an order id the basket does not hold.
        if (!baskets.empty() && chance(40))
            o.set_basketid(baskets[pick(baskets.size())]);
        otherNew = request;
        if (!other || !other->send(request))
            return " (the other session did not send)";
        return " new " + describe(o) + (o.basketid().empty() ? "" : " under basket " + o.basketid());
    }
    std::string otherCancels() {
        std::vector<Order> orders;
        for (const auto& [id, o] : server->orders("ana"))
            if (live(o.ordstatus()))
                orders.push_back(o);
        if (orders.empty())
            return " (no live order)";
        OrderCancelRequest cancel;
        cancel.set_id(orders[pick(orders.size())].id());
        otherCancel = cancel;
        if (!other || !other->send(cancel))
            return " (the other session did not send)";
        return " cancel " + cancel.id();
    }

    // Ruteo's filters back to everything, as a user clears them.
    void clearFilters() {
        for (const char* name : {"accountFilter", "symbolFilter"}) {
            auto* field = formChild<QLineEdit>(ruteo, name);
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            closeSuggestions(field);
        }
        choose(formChild<QComboBox>(ruteo, "statusFilter"), QStringLiteral("ALL_STATUS"));
        choose(formChild<QComboBox>(ruteo, "sideFilter"), QStringLiteral("Todos"));
        choose(formChild<QComboBox>(ruteo, "securityExchangeFilter"), QStringLiteral("ALL_SECURITY_EXCHANGE"));
    }
    static void closeSuggestions(QLineEdit* field) {
        if (auto* c = field->completer(); c && c->popup()->isVisible())
            QTest::keyClick(c->popup(), Qt::Key_Escape);
    }
    // One of Ruteo's filters set, so that "Pánico" and the rows picked work on part of the list.
    std::string filterRuteo() {
        switch (pick(4)) {
        case 0: {
            const QString account = chance(50) ? QStringLiteral("CTA101") : QStringLiteral("CTA201");
            auto* field = formChild<QLineEdit>(ruteo, "accountFilter");
            typeInto(field, account);
            closeSuggestions(field);
            return " account " + text(account);
        }
        case 1: {
            const QString symbol = QString::fromLatin1(kSymbols[pick(4)]);
            typeInto(formChild<QLineEdit>(ruteo, "symbolFilter"), symbol);
            return " symbol " + text(symbol);
        }
        case 2: {
            const char* const statuses[] = {"NEW", "REPLACED", "LIVE", "PARTIALLY_FILLED", "CANCELED"};
            const QString status = QString::fromLatin1(statuses[pick(std::size(statuses))]);
            choose(formChild<QComboBox>(ruteo, "statusFilter"), status);
            return " status " + text(status);
        }
        default: {
            const QString side = chance(50) ? QStringLiteral("Compra") : QStringLiteral("Venta");
            choose(formChild<QComboBox>(ruteo, "sideFilter"), side);
            return " side " + text(side);
        }
        }
    }
    std::string panicUnfiltered() {
        clearFilters();
        settleUi();
        answer(true);
        const auto link = Repository::sessionLink();
        // Right after a reconnection the replay may still be coming: "Pánico" is refused then.
        if (link && link->isConnected() && ordersKnown()) {
            // What "Pánico" cannot cancel: an order the broker has not yet taken or is replacing.
            std::set<std::string> pending;
            for (const auto& row : OrdersModel::instance().workingOrders())
                if (row.order.ordstatus() == PENDING_NEW || row.order.ordstatus() == PENDING_REPLACE)
                    pending.insert(row.order.id());
            panicAll = std::move(pending);
        }
        return click("StopAll", ruteo);
    }
    // "Pánico" on what Ruteo's filters show: accepted, none of the orders shown works after.
    std::string panicFiltered() {
        const bool accept = chance(60);
        answer(accept);
        const auto link = Repository::sessionLink();
        std::set<std::string> shown;
        for (const auto& o : ruteo->workingOrderController()->shownOrders())
            if (live(o.ordstatus()) && o.ordstatus() != PENDING_NEW && o.ordstatus() != PENDING_REPLACE)
                shown.insert(o.id());
        // Right after a reconnection the replay may still be coming: "Pánico" is refused then.
        const bool known = ordersKnown();
        const std::string said = click("StopAll", ruteo);
        if (accept && said.empty() && link && link->isConnected() && known)
            panicShown = std::move(shown);
        return said;
    }
    void checkPanicShown() {
        const auto left = [&] {
            Live out;
            for (const auto& [id, o] : liveAtServer())
                if (panicShown->count(id))
                    out[id] = o;
            return out;
        };
        if (QTest::qWaitFor([&] { return left().empty(); }, 5000))
            return;
        std::ostringstream out;
        for (const auto& [id, o] : left())
            out << "\n  broker " << describeLive(o);
        fault("left working after Pánico", out.str());
    }
    // Once the broker answered the cancels, none of the user's orders still works but those
    // "Pánico" could not cancel when it was pressed (PENDING_NEW, PENDING_REPLACE).
    void checkPanicAll() {
        const auto left = [&] {
            Live out = liveAtServer();
            for (const auto& id : *panicAll)
                out.erase(id);
            return out;
        };
        if (QTest::qWaitFor([&] { return left().empty(); }, 5000))
            return;
        const Live terminal = liveAtTerminal();
        std::ostringstream out;
        for (const auto& [id, o] : left()) {
            const auto at = terminal.find(id);
            out << "\n  broker " << describeLive(o) << "; terminal "
                << (at == terminal.end() ? std::string("none") : describeLive(at->second));
        }
        fault("left working after Pánico sin filtro", out.str());
    }

    // ---- the basket window
    std::vector<std::string> baskets;  // the ids pasted, accepted or not
    BasketController* basketWindow() {
        if (auto* window = BasketController::current(); window && window->isVisible())
            return window;
        auto* entry = main->findChild<QPushButton*>(QStringLiteral("openBaskets"));
        if (!entry || !clickAsUser(entry))
            return nullptr;
        auto* window = BasketController::current();
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }
    std::string pasteBasket(int lines) {
        auto* window = basketWindow();
        if (!window)
            return " (no basket window)";
        const std::string id = "CESTA" + std::to_string(baskets.size() + 1);
        baskets.push_back(id);
        QStringList rows{OrdersHelper::columns().join(QLatin1Char('\t'))};
        std::string said = " " + id;
        // A large basket's lines all read as orders: every one of them goes, and none is refused.
        const bool large = lines > 3;
        if (large)
            said += " of " + std::to_string(lines) + " lines";
        for (int k = 0; k < lines; ++k) {
            const std::string symbol = kSymbols[pick(4)];
            const bool buy = chance(80);
            const QString price = (buy && chance(80)) || large ? QString::number(kRestingBuy.at(symbol), 'f', 0)
                                                               : QString::fromLatin1(kPrices[pick(std::size(kPrices))]);
            const QString qty =
                QString::fromLatin1(large ? kWholeQuantities[pick(std::size(kWholeQuantities))] : kQuantities[pick(5)]);
            const QString account = chance(50) ? QStringLiteral("CTA101") : QStringLiteral("CTA201");
            const QString execution = QString::fromLatin1(kExecutions[pick(std::size(kExecutions))]);
            rows << QStringLiteral("%1\t%2\tXSGO\t%3\t%4\t\t\t\tNQ\t%5\t\t031\tT2\tCS\t%6\t%7")
                        .arg(buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), QString::fromStdString(symbol), qty,
                             account, price, QString::fromStdString(id), execution);
            // A large basket's lines are too many to read in the log.
            if (!large)
                said += " [" + text(QString(rows.back()).replace(QLatin1Char('\t'), QLatin1Char(' '))) + "]";
        }
        QGuiApplication::clipboard()->setText(rows.join(QStringLiteral("\n")) + QStringLiteral("\n"));
        const bool accept = chance(80);
        answer(accept);
        if (!clickAsUser(window->basketCopy()))
            return said + " (covered)";
        // Its tab, when the server's basket comes back, for the next steps to work on.
        if (accept && barrier()) {
            const auto sent = server->receivedOf<Basket>();
            if (std::any_of(sent.begin(), sent.end(), [&](const Basket& b) { return b.basketid() == id; }))
                (void)QTest::qWaitFor([&] { return window->tabFor(id) != nullptr; }, 5000);
        }
        return said;
    }
    // A basket's tab brought to the front, as a user picks it.
    BasketTabController* someBasketTab(std::string& said) {
        // The window opened as the user opens it, after a restart too.
        auto* window = baskets.empty() ? BasketController::current() : basketWindow();
        std::vector<BasketTabController*> tabs;
        for (const auto& id : baskets)
            if (auto* tab = window ? window->tabFor(id) : nullptr)
                tabs.push_back(tab);
        if (tabs.empty() || !window->isVisible()) {
            said = " (no basket tab)";
            return nullptr;
        }
        auto* tab = tabs[pick(tabs.size())];
        window->tabBasket()->setCurrentWidget(tab);
        settleUi();
        for (const auto& id : baskets)
            if (window->tabFor(id) == tab)
                said = " " + id;
        return tab;
    }
    std::string execAll() {
        std::string said;
        auto* tab = someBasketTab(said);
        if (!tab)
            return said;
        answer(chance(75));
        if (!tab->execButton()->isEnabled())
            return said + " (disabled)";
        return said + (clickAsUser(tab->execButton()) ? "" : " (covered)");
    }
    std::string removeBasketRow() {
        std::string said;
        auto* tab = someBasketTab(said);
        if (!tab)
            return said;
        QTableView* table = tab->executionsOrderController()->tableExecutionReports();
        const int rows = table->model()->rowCount();
        if (rows == 0)
            return said + " (no row)";
        const int row = static_cast<int>(pick(static_cast<std::size_t>(rows)));
        const QModelIndex x = table->model()->index(row, OrdersTableModel::DeleteColumn);
        table->scrollTo(x);
        const QRect cell = table->visualRect(x);
        if (!table->viewport()->rect().contains(cell.center()))
            return said + " (row not on screen)";
        said += " " + text(table->model()->index(row, OrdersTableModel::Id).data().toString());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        return said;
    }

    // ---- the checks
    void checkStep(const std::map<std::string, Order>& before, std::size_t mark) {
        if (!barrier()) {
            fault("link", "the terminal's marker never reached the server");
            return;
        }
        // What the other session sent is its own: it must arrive, and it is no question's.
        Outgoing out = since(mark);
        if (otherNew) {
            const auto at = std::find_if(out.news.begin(), out.news.end(),
                                         [&](const auto& r) { return r.order().id() == otherNew->order().id(); });
            if (at != out.news.end())
                out.news.erase(at);
        }
        if (otherCancel) {
            const auto at = std::find(out.cancels.begin(), out.cancels.end(), otherCancel->id());
            if (at != out.cancels.end())
                out.cancels.erase(at);
        }
        if (otherReplace) {
            const auto at = std::find_if(out.replaces.begin(), out.replaces.end(), [&](const auto& r) {
                return r.id() == otherReplace->id() && same(r.quantity(), otherReplace->quantity());
            });
            if (at != out.replaces.end())
                out.replaces.erase(at);
            else
                fault("link", "the other session's replace never reached the server");
        }
        if (cancelPressed) {
            const auto at = std::find(out.cancels.begin(), out.cancels.end(), *cancelPressed);
            if (at != out.cancels.end()) {
                out.cancels.erase(at);
                ++answered["cancel (no question)"];
            }
        }
        std::vector<Dialogs::Shown> questions;
        auto shown = std::exchange(shownBefore, {});
        for (auto& s : Dialogs::takeShown())
            shown.push_back(std::move(s));
        for (auto& s : shown)
            if (s.kind == Dialogs::Kind::Confirm)
                questions.push_back(std::move(s));
        // A question answered while the orders were being read again sends nothing, and says so.
        const QString replaying = QString::fromUtf8(OutGate::kReplaying);
        const bool replayingSaid =
            std::any_of(
                shown.begin(), shown.end(),
                [&](const auto& s) { return s.kind == Dialogs::Kind::Alert && s.message.text.contains(replaying); }) ||
            std::any_of(popups->shown.begin(), popups->shown.end(),
                        [&](const auto& p) { return p.second.contains(replaying); });
        for (std::size_t k = 0; k < questions.size(); ++k) {
            const bool accepted = k < answers.size() ? answers[k] : true;
            const auto& m = questions[k].message;
            lookAtBox(questions[k]);
            const std::string asked = "\"" + text(m.header) + "\" / \"" + text(m.text) + "\"";
            log.back() += accepted ? " -> accepted " : " -> declined ";
            log.back() += asked;
            if (!accepted) {
                ++answered["declined"];
                continue;
            }
            if (answeredWhileReplaying) {
                // What it would have sent stays in `out`, and is reported below as not shown.
                ++answered["answered during a held replay"];
                if (!replayingSaid)
                    fault("refusal not said", asked + ": no \"" + text(replaying) + "\" shown");
                continue;
            }
            const question::Question q = question::read(m.header, m.text);
            static const char* const kinds[] = {"unreadable", "new orders", "cancels", "replace", "basket"};
            ++answered[std::string(kinds[static_cast<int>(q.kind)]) +
                       (q.kind == question::Question::Kind::NewOrders && !q.basketId.isEmpty() ? " (Exec All)"
                        : q.kind == question::Question::Kind::NewOrders && q.count >= 0        ? " (several)"
                                                                                               : "")];
            if (!q.problems.isEmpty())
                fault("unreadable question", asked + ": " + text(q.problems.join(QStringLiteral("; "))));
            if (q.count >= 0 && q.count != static_cast<int>(q.orders.size()))
                fault("count", asked + ": counts " + std::to_string(q.count) + " orders, lists " +
                                   std::to_string(q.orders.size()));
            switch (q.kind) {
            case question::Question::Kind::Unreadable:
                break;
            case question::Question::Kind::NewOrders: {
                double amount = 0;
                Currency currency = CLP;
                std::size_t sentHere = 0;
                for (const auto& shown : q.orders) {
                    if (out.news.empty()) {
                        fault("shown, not sent", asked + ": " + text(shown.symbol));
                        continue;
                    }
                    const Order sent = out.news.front().order();
                    out.news.erase(out.news.begin());
                    ++sentHere;
                    amount += sent.price() * sent.orderqty();
                    currency = sent.currency();
                    if (const auto diff = compareNew(shown, sent, q.count < 0); !diff.isEmpty())
                        fault("new order differs",
                              asked + "\n  sent " + describe(sent) + "\n  " + text(diff.join(QStringLiteral("\n  "))));
                    // The basket the question names, or the one its line names.
                    const QString basket =
                        q.basketId.isEmpty() ? shown.item(QStringLiteral("Basket")).value_or(QString()) : q.basketId;
                    if (sent.basketid() != text(basket))
                        fault("new order differs",
                              asked + "\n  sent " + describe(sent) + " of basket \"" + sent.basketid() + "\"");
                }
                // The whole's amount, once every order it names was read and went out.
                if (!q.totalAmount.isEmpty() && q.problems.isEmpty() && sentHere == q.orders.size()) {
                    Diff d;
                    d.total(q.totalAmount, amount, currency);
                    if (!d.lines.isEmpty())
                        fault("total amount differs", asked + ": " + text(d.lines.join(QStringLiteral("; "))));
                }
                break;
            }
            case question::Question::Kind::Cancels: {
                std::vector<bool> used(q.orders.size(), false);
                const std::size_t take = std::min(
                    out.cancels.size(), std::max(q.orders.size(), static_cast<std::size_t>(std::max(q.count, 0))));
                for (std::size_t c = 0; c < take; ++c) {
                    const std::string id = out.cancels.front();
                    out.cancels.erase(out.cancels.begin());
                    const auto known = before.find(id);
                    if (known == before.end()) {
                        fault("cancel of an unknown order", asked + ": " + id);
                        continue;
                    }
                    QStringList nearest;
                    bool found = false;
                    for (std::size_t l = 0; l < q.orders.size() && !found; ++l) {
                        if (used[l])
                            continue;
                        const auto diff = compareCancelled(q.orders[l], known->second);
                        if (diff.isEmpty())
                            found = used[l] = true;
                        else if (nearest.isEmpty() || diff.size() < nearest.size())
                            nearest = diff;
                    }
                    if (!found)
                        fault("cancel not shown",
                              asked + "\n  cancelled " + describe(known->second) +
                                  (nearest.isEmpty()
                                       ? std::string()
                                       : "\n  nearest line: " + text(nearest.join(QStringLiteral("; ")))));
                }
                for (std::size_t l = 0; l < q.orders.size(); ++l)
                    if (!used[l])
                        fault("shown, not sent", asked + ": line " + std::to_string(l + 1) + " cancels nothing");
                break;
            }
            case question::Question::Kind::Basket: {
                if (out.baskets.empty()) {
                    fault("shown, not sent", asked + ": no basket went out");
                    break;
                }
                const Basket b = out.baskets.front();
                out.baskets.erase(out.baskets.begin());
                if (b.basketid() != text(q.basketId))
                    fault("basket differs", asked + ": sent basket \"" + b.basketid() + "\"");
                if (static_cast<std::size_t>(b.orders_size()) != q.orders.size())
                    fault("basket differs", asked + ": " + std::to_string(b.orders_size()) + " orders sent");
                double amount = 0;
                for (int k = 0; k < b.orders_size() && k < static_cast<int>(q.orders.size()); ++k) {
                    const Order& sent = b.orders(k);
                    amount += sent.price() * sent.orderqty();
                    auto diff = compareNew(q.orders[static_cast<std::size_t>(k)], sent, false);
                    if (sent.basketid() != b.basketid())
                        diff << QStringLiteral("of basket \"%1\"").arg(QString::fromStdString(sent.basketid()));
                    if (!diff.isEmpty())
                        fault("basket order differs",
                              asked + "\n  sent " + describe(sent) + "\n  " + text(diff.join(QStringLiteral("\n  "))));
                }
                if (q.totalAmount.isEmpty()) {
                    fault("basket differs", asked + ": no total amount");
                } else if (q.problems.isEmpty() && b.orders_size() > 0) {
                    Diff d;
                    d.total(q.totalAmount, amount, b.orders(0).currency());
                    if (!d.lines.isEmpty())
                        fault("total amount differs", asked + ": " + text(d.lines.join(QStringLiteral("; "))));
                }
                break;
            }
            case question::Question::Kind::Replace: {
                if (changedUnderQuestion) {
                    // Sent over the other session's replace, it would undo what the trader never saw.
                    ++answered["replace over a change"];
                    if (!out.replaces.empty())
                        fault("replace sent over a change", asked + "\n  sent " + describe(out.replaces.front()));
                    const bool said = std::any_of(popups->shown.begin(), popups->shown.end(), [](const auto& p) {
                        return p.second.contains(QString::fromUtf8("cambió mientras se preguntaba"));
                    });
                    if (!said)
                        fault("refusal not said", asked + ": no \"cambió mientras se preguntaba\" shown");
                    out.replaces.clear();
                    break;
                }
                if (out.replaces.empty()) {
                    fault("shown, not sent", asked + ": no replace went out");
                    break;
                }
                const OrderReplaceRequest r = out.replaces.front();
                out.replaces.erase(out.replaces.begin());
                Diff d;
                if (const auto known = before.find(r.id()); known == before.end())
                    d.lines << QStringLiteral("replaces an order the server never had: %1")
                                   .arg(QString::fromStdString(r.id()));
                else if (!q.orders.empty())
                    sameOrder(d, q.orders.front(), known->second);
                question::Order changes;
                changes.items = q.changes;
                if (const auto qty = changes.item(QStringLiteral("Cantidad")))
                    d.number("new quantity", *qty, r.quantity());
                else
                    d.lines << QStringLiteral("new quantity left out (sent %1)").arg(r.quantity());
                d.optionalNumber("new price", changes.item(QStringLiteral("Precio")), r.price());
                d.optionalNumber("new spread", changes.item(QStringLiteral("Spread")), r.spread());
                d.optionalNumber("new limit", changes.item(QString::fromUtf8("Límite")), r.limit());
                d.optionalNumber("new visible", changes.item(QStringLiteral("Visible")), r.maxfloor());
                unknownItems(d, q.changes,
                             {QStringLiteral("Cantidad"), QStringLiteral("Precio"), QStringLiteral("Spread"),
                              QString::fromUtf8("Límite"), QStringLiteral("Visible")});
                if (!d.lines.isEmpty())
                    fault("replace differs",
                          asked + "\n  sent " + describe(r) + "\n  " + text(d.lines.join(QStringLiteral("\n  "))));
                break;
            }
            }
        }
        // Nothing went out that no accepted question showed.
        for (const auto& r : out.news)
            fault("sent, not shown", "new order " + describe(r.order()));
        for (const auto& r : out.replaces)
            fault("sent, not shown", "replace " + describe(r));
        for (const auto& id : out.cancels) {
            const auto known = before.find(id);
            fault("sent, not shown", "cancel of " + (known == before.end() ? id : describe(known->second)));
        }
        for (const auto& b : out.baskets)
            fault("sent, not shown", "basket " + b.basketid() + " of " + std::to_string(b.orders_size()) + " orders");
    }
};

const std::vector<SequenceOnServer::Action>& SequenceOnServer::actions() {
    using S = SequenceOnServer;
    static const std::vector<Action> table = {
        {"type symbol", 3,
         [](S& s) {
             const std::string symbol = kSymbols[s.pick(4)];
             s.typeSymbol(symbol);
             return " " + symbol;
         }},
        {"clear symbol", 1,
         [](S& s) {
             auto* field = formChild<QLineEdit>(s.ticket, "ticket");
             field->setFocus();
             field->selectAll();
             QTest::keyClick(field, Qt::Key_Delete);
             return std::string();
         }},
        {"click book", 3, [](S& s) { return s.bookClick(); }},
        {"Mejor", 2, [](S& s) { return s.click("bestR", s.ticket); }},
        {"Agredir", 2, [](S& s) { return s.click("hitR", s.ticket); }},
        {"type quantity", 3,
         [](S& s) {
             const QString q = QString::fromLatin1(kQuantities[s.pick(std::size(kQuantities))]);
             typeInto(formChild<QLineEdit>(s.ticket, "quantity"), q);
             return " " + text(q);
         }},
        {"type price", 3,
         [](S& s) {
             const QString p = QString::fromLatin1(kPrices[s.pick(std::size(kPrices))]);
             typeInto(formChild<QLineEdit>(s.ticket, "priceOrder"), p);
             return " " + text(p);
         }},
        {"type resting price", 3,
         [](S& s) {
             const auto symbol = text(formChild<QLineEdit>(s.ticket, "ticket")->text());
             const auto at = kRestingBuy.find(symbol);
             const QString p = QString::number(at == kRestingBuy.end() ? 100.0 : at->second, 'f', 0);
             typeInto(formChild<QLineEdit>(s.ticket, "priceOrder"), p);
             return " " + text(p);
         }},
        {"choose side", 1,
         [](S& s) {
             const QString side = s.chance(60) ? QStringLiteral("Compra") : QStringLiteral("Venta");
             choose(formChild<QComboBox>(s.ticket, "sideOrder"), side);
             return " " + text(side);
         }},
        {"choose settlement", 1,
         [](S& s) {
             const QString settlement = s.chance(60) ? QStringLiteral("T2") : QStringLiteral("CASH");
             auto* combo = formChild<QComboBox>(s.ticket, "settltypeOrder");
             if (combo->findText(settlement) < 0)
                 return " " + text(settlement) + " (not offered)";
             choose(combo, settlement);
             return " " + text(settlement);
         }},
        {"click book, another market", 1, [](S& s) { return s.bookClickThenMarket(); }},
        {"choose account", 1,
         [](S& s) {
             const QString account = s.chance(50) ? QStringLiteral("CTA101") : QStringLiteral("CTA201");
             choose(formChild<QComboBox>(s.ticket, "acAccount"), account);
             return " " + text(account);
         }},
        {"Enviar", 6,
         [](S& s) {
             s.answer(s.chance(75));
             return s.click("routeOrder", s.ticket);
         }},
        {"Paste Order", 2, [](S& s) { return s.paste(); }},
        {"select working order", 4, [](S& s) { return s.liveOrderClick(); }},
        {"type in the bar", 3,
         [](S& s) {
             const bool quantity = s.chance(50);
             const QString value =
                 QString::fromLatin1(quantity ? kQuantities[s.pick(5)] : kPrices[s.pick(std::size(kPrices))]);
             typeInto(formChild<QLineEdit>(s.ruteo, quantity ? "quantity2" : "priceOrder2"), value);
             return std::string(quantity ? " quantity " : " price ") + text(value);
         }},
        {"Modificar", 2,
         [](S& s) {
             s.answer(s.chance(75));
             return s.click("replaceOrder", s.ruteo);
         }},
        {"Cancelar", 1,
         [](S& s) {
             s.answer(s.chance(75));
             s.pressCancel();
             return s.click("cancelOrder", s.ruteo);
         }},
        // A row clicked, the bar typed in and "Modificar" at once, as a trader works an order.
        {"work an order", 3,
         [](S& s) {
             std::string said = s.liveOrderClick();
             settleUi();
             if (s.chance(70)) {
                 const bool quantity = s.chance(50);
                 const QString value =
                     QString::fromLatin1(quantity ? kQuantities[s.pick(5)] : kPrices[s.pick(std::size(kPrices))]);
                 typeInto(formChild<QLineEdit>(s.ruteo, quantity ? "quantity2" : "priceOrder2"), value);
                 said += std::string(quantity ? ", quantity " : ", price ") + text(value);
             }
             s.answer(s.chance(75));
             return said + ", Modificar" + s.click("replaceOrder", s.ruteo);
         }},
        {"cancel an order", 2,
         [](S& s) {
             std::string said = s.liveOrderClick();
             settleUi();
             s.answer(s.chance(75));
             s.pressCancel();
             return said + ", Cancelar" + s.click("cancelOrder", s.ruteo);
         }},
        {"Pánico", 1, [](S& s) { return s.panicFiltered(); }},
        {"filter Ruteo", 1, [](S& s) { return s.filterRuteo(); }},
        {"paste a basket", 1, [](S& s) { return s.pasteBasket(1 + static_cast<int>(s.pick(3))); }},
        // As a desk loads its day's list: a basket of tens of orders, now and then of 200.
        {"paste a large basket", 1,
         [](S& s) { return s.pasteBasket(s.chance(30) ? 200 : 20 + static_cast<int>(s.pick(41))); }},
        {"Exec All", 1, [](S& s) { return s.execAll(); }},
        {"X on a basket row", 1, [](S& s) { return s.removeBasketRow(); }},
        {"Pánico sin filtro", 1, [](S& s) { return s.panicUnfiltered(); }},
        {"a notice between aim and click", 2, [](S& s) { return s.aimANoticeClick(); }},
        {"session refused with a question open", 1, [](S& s) { return s.refusedWithAQuestionOpen(); }},
        {"drop the link", 1,
         [](S& s) { return s.dropAndReconnect() ? std::string(" (back)") : std::string(" (NOT back)"); }},
        {"other session sends", 1,
         [](S& s) { return s.aside() % 100 < 60 ? s.clickAsOtherOrderArrives() : s.otherSends(); }},
        {"other session cancels", 1, [](S& s) { return s.otherCancels(); }},
        // The link drops as the broker takes the other session's order: its report to the
        // terminal may be lost, and the new session's replay is what lists it.
        {"other session sends, the link drops", 1,
         [](S& s) {
             std::string said = s.otherSends();
             const auto id = s.otherNew ? s.otherNew->order().id() : std::string();
             if (!id.empty())
                 (void)TradingServer::waitUntil([&] { return s.server->orders("ana").count(id) != 0; },
                                                std::chrono::milliseconds(5000));
             return said + (s.dropAndReconnect() ? std::string(" (back)") : std::string(" (NOT back)"));
         }},
        {"replace under the other session's", 1, [](S& s) { return s.replaceUnderOtherReplace(); }},
        {"restart the terminal", 1,
         [](S& s) { return s.restart() ? std::string(" (back)") : std::string(" (NOT back)"); }},
        {"answers lost", 1, [](S& s) { return s.answersLost(); }},
        {"a drop with a question open", 1, [](S& s) { return s.dropWithAQuestionOpen(); }},
    };
    return table;
}

unsigned fromEnvironment(const char* name, unsigned otherwise) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return otherwise;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(value, &end, 10);
    return end && *end == '\0' ? static_cast<unsigned>(parsed) : otherwise;
}

TEST_F(SequenceOnServer, WhatTheTraderConfirmedIsExactlyWhatWentOut) {
    seed = fromEnvironment("BLOTTER_SEQUENCE_SEED", 20240917u);
    const unsigned steps = fromEnvironment("BLOTTER_SEQUENCE_STEPS", 400u);
    rng.seed(seed);
    aside.seed(seed + 1);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_TRUE(open()) << "the terminal never came up; seed " << seed;
    openOther();
    ASSERT_TRUE(other) << "seed " << seed;
    Dialogs::takeShown();
    Dialogs::startRecording();

    unsigned weights = 0;
    for (const auto& a : actions())
        weights += a.weight;
    for (step = 1; step <= static_cast<int>(steps) && failures < 25; ++step) {
        unsigned roll = static_cast<unsigned>(pick(weights));
        const Action* action = &actions().front();
        for (const auto& a : actions()) {
            if (roll < a.weight) {
                action = &a;
                break;
            }
            roll -= a.weight;
        }
        const auto before = server->orders("ana");
        const std::size_t mark = server->received().size();
        answers.clear();
        otherNew.reset();
        otherCancel.reset();
        otherReplace.reset();
        changedUnderQuestion = false;
        answeredWhileReplaying = false;
        cancelPressed.reset();
        panicAll.reset();
        panicShown.reset();
        log.emplace_back(action->name);
        log.back() += action->act(*this);
        settleUi();
        if (otherNew || otherCancel) {
            // It reached the server before the step is judged.
            const bool arrived = QTest::qWaitFor(
                [&] {
                    const auto out = since(mark);
                    return otherNew
                               ? std::any_of(out.news.begin(), out.news.end(),
                                             [&](const auto& r) { return r.order().id() == otherNew->order().id(); })
                               : std::find(out.cancels.begin(), out.cancels.end(), otherCancel->id()) !=
                                     out.cancels.end();
                },
                10000);
            if (!arrived)
                fault("link", "the other session's request never reached the server");
        }
        if (!main) {
            reportStep();
            break;  // no window left to drive
        }
        checkStep(before, mark);
        if (!QTest::qWaitFor([&] { return caughtUp(); }, 5000))
            log.back() += " [the terminal does not list the server's orders as they stand]";
        settleUi();
        if (panicAll)
            checkPanicAll();
        if (panicShown)
            checkPanicShown();
        if (!QTest::qWaitFor([&] { return liveDifference().empty(); }, 5000))
            fault("live orders differ", liveDifference());
        for (const auto& p : popups->shown)
            log.back() += " [" + text(p.first) + ": " + text(p.second) + "]";
        popups->shown.clear();
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
        // A queued answer no question took must not answer the next step's.
        Dialogs::startRecording();
        reportStep();
    }
    reportStep();
    std::ostringstream tally;
    for (const auto& [kind, count] : answered)
        tally << " " << kind << ": " << count << ";";
    std::cout << "seed " << seed << ", " << step - 1 << " steps; questions answered:" << tally.str() << "\n";
    if (fromEnvironment("BLOTTER_SEQUENCE_LOG", 0) != 0)  // the whole run, for a person to read
        for (std::size_t k = 0; k < log.size(); ++k)
            std::cout << "  " << k + 1 << ". " << log[k] << "\n";
    // A long run that never got to one of the questions did not reach the screen it drives.
    if (steps >= 300 && failures < 25) {
        for (const char* kind : {"new orders", "new orders (several)", "cancels", "replace", "declined", "basket",
                                 "new orders (Exec All)"})
            EXPECT_GT(answered[kind], 0) << "no \"" << kind << "\" question in " << steps << " steps; seed " << seed;
    }
    std::ostringstream summary;
    for (const auto& [kind, count] : faults)
        summary << "\n  " << kind << ": " << count;
    if (!faults.empty())
        ADD_FAILURE() << "mismatches by kind, seed " << seed << ":" << summary.str();
}

}  // namespace
