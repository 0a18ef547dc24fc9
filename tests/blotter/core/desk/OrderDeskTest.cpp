// What the order desk sends for the ticket, the blotter and a basket tab, and what it refuses,
// through a sender that records instead of sending.
#include "blotter/desk/OrderDesk.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <google/protobuf/util/message_differencer.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace messages;
using google::protobuf::util::MessageDifferencer;

// Keeps a copy of each request; `linkUp = false` refuses as a dropped link would.
struct Recorder {
    // Read on each call of the sender, so a test can drop the link and bring it back between two
    // presses of the same desk.
    bool linkUp = true;
    // Requests of different kinds share this list in the order they left, which is why it holds
    // the protobuf base type. Refused requests are not in it.
    std::vector<std::shared_ptr<google::protobuf::Message>> sent;

    // The returned function captures this, so the recorder must stay where it is and outlive the
    // gate built over it.
    RequestSender sender() {
        return [this](const google::protobuf::Message& m) {
            if (!linkUp)
                return false;
            // New() makes an empty message of the same concrete type as m and leaves its ownership
            // to the caller, hence the shared_ptr. A copy is kept because the reference is good
            // only during the call.
            std::shared_ptr<google::protobuf::Message> copy(m.New());
            copy->CopyFrom(m);
            sent.push_back(std::move(copy));
            return true;
        };
    }
    // The gate the desk sends through, over this recorder, with the user's record.
    const OutGate& gate(OutGate::UserRecord user) {
        // Built on the first call and returned as it is afterwards, so the user argument of later
        // calls goes unused. The tests that build a second desk over this recorder pass a lambda
        // reading the same fixture member, so that makes no difference to them.
        if (!gate_)
            gate_.emplace(sender(), std::move(user));
        return *gate_;
    }
    std::optional<OutGate> gate_;

    // Picks the requests of one kind, in sending order and as copies. Others are skipped silently,
    // so a test that must exclude them also checks the size of sent.
    template <typename T>
    std::vector<T> of() const {
        std::vector<T> out;
        for (const auto& m : sent)
            if (const auto* t = dynamic_cast<const T*>(m.get()))
                out.push_back(*t);
        return out;
    }
};

// A fixed clock, injected into the desks so that an order's time can be checked. It falls on a
// whole second, so comparing seconds alone loses nothing.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1773109800000LL, QTimeZone::utc());

// Allowed one account, one destination and one strategy. The refusal rows step outside it: account
// 999, or destination IB_SMART.
User trader() {
    User u;
    u.set_username("ana");
    u.add_account("12345/0");
    u.mutable_roles()->add_destinorouting(XSGO);
    u.mutable_roles()->add_strategy(BEST);
    return u;
}

// Google Test builds a new one for each test, so the recorder starts empty and the link up.
// recorder and user precede desk because desk's initialiser uses the recorder and its lambda reads
// user on demand.
class TheOrderDesk : public ::testing::Test {
protected:
    Recorder recorder;
    std::optional<User> user = trader();
    OrderDesk desk{recorder.gate([this] { return user; }), [] { return QStringLiteral("ana"); }, [] { return kNow; }};
};

// ---- the ticket ------------------------------------------------------------------------------

// A limit buy of 1,000 SQM-B at 1,234.5 that the trader may send.
TicketForm ticket() {
    // The fields hold text as a trader types it. "1,000" must be read as 1000 and "1,234.5" as
    // 1234.5, which the first test checks on the order sent.
    TicketForm f;
    f.ticket = QStringLiteral("SQM-B");
    f.quantity = QStringLiteral("1,000");
    f.priceOrder = QStringLiteral("1,234.5");
    f.cOperador = QStringLiteral("OP1");
    f.acAccount = QStringLiteral("12345/0");
    f.sideOrder = QStringLiteral("Compra");
    f.tifOrder = DAY;
    f.typeOrder = LIMIT;
    f.settltypeOrder = T2;
    f.handInstOrder = PRIVATE_ORDER;
    f.secExchOrder = XSGO;
    f.securityType = CS;
    f.currency = CLP;
    return f;
}

TEST_F(TheOrderDesk, PlaceSendsTheBuiltOrderOnlyWhenConfirmed) {
    // Optional so that ASSERT_TRUE(asked) can tell a question that was asked from one that was
    // not.
    std::optional<Order> asked;
    bool answer = false;
    // Captures answer by reference, so the same function first declines and then accepts. It keeps
    // a copy of the order it was shown, to compare with the one that leaves.
    const auto confirm = [&](const Outgoing& o) {
        asked = o.requests().front().order;
        return answer;
    };
    PlaceResult r = desk.place(ticket(), confirm);
    EXPECT_EQ(r.outcome, Sending::Declined);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(recorder.sent.empty());

    answer = true;
    r = desk.place(ticket(), confirm);
    ASSERT_EQ(r.outcome, Sending::Sent);
    const auto sent = recorder.of<NewOrderRequest>();
    ASSERT_EQ(sent.size(), 1u);
    // The line above counts the new-order requests; this one counts all of them, so nothing of
    // another kind left along with the order.
    EXPECT_EQ(recorder.sent.size(), 1u);
    // The confirmed order is the one sent, stamped by the desk's clock and user.
    EXPECT_TRUE(MessageDifferencer::Equals(sent[0].order(), *asked));
    EXPECT_TRUE(MessageDifferencer::Equals(sent[0].order(), *r.order));
    // The generated accessor ends in an underscore because operator is a C++ keyword.
    EXPECT_EQ(sent[0].order().operator_(), "ana");
    EXPECT_EQ(sent[0].order().symbol(), "SQM-B");
    EXPECT_EQ(sent[0].order().orderqty(), 1000);
    EXPECT_EQ(sent[0].order().price(), 1234.5);
    EXPECT_EQ(sent[0].order().time().seconds(), kNow.toSecsSinceEpoch());
}

// What the broker refuses never leaves the ticket: the same rule, with the broker's reason.
TEST_F(TheOrderDesk, PlaceRefusesWhatTheBrokerWouldRefuseWithItsReason) {
    struct Case {
        const char* name;
        std::function<void(TicketForm&)> change;
        const char* expected;  // empty: the order is built
    };
    // The bounds are tried from both sides: 1000000000 is accepted and ten times that refused. The
    // order of the checks shows too: 1e-300 of SQM-B is refused for not being a whole unit, while
    // the same quantity of USD/CLP passes that rule and meets the least fraction of 0.000001.
    const std::vector<Case> cases{
        {"a quantity beyond the bound", [](TicketForm& f) { f.quantity = QStringLiteral("1e308"); },
         "Cantidad inválida: supera el máximo de 1.000.000.000"},
        {"the largest quantity", [](TicketForm& f) { f.quantity = QStringLiteral("1000000000"); }, ""},
        {"ten times the largest", [](TicketForm& f) { f.quantity = QStringLiteral("10,000,000,000"); },
         "Cantidad inválida: supera el máximo de 1.000.000.000"},
        {"half a share", [](TicketForm& f) { f.quantity = QStringLiteral("0.5"); },
         "Cantidad inválida: SQM-B se negocia en unidades enteras"},
        {"a fraction above one share", [](TicketForm& f) { f.quantity = QStringLiteral("10.25"); },
         "Cantidad inválida: SQM-B se negocia en unidades enteras"},
        {"a tiny quantity", [](TicketForm& f) { f.quantity = QStringLiteral("1e-300"); },
         "Cantidad inválida: SQM-B se negocia en unidades enteras"},
        {"fractions of the dollar trade",
         [](TicketForm& f) {
             // Just the symbol changes here and the security type stays CS, so it is the symbol
             // that lets half a unit through.
             f.ticket = QStringLiteral("USD/CLP");
             f.quantity = QStringLiteral("0.5");
         },
         ""},
        {"but not below the least fraction",
         [](TicketForm& f) {
             f.ticket = QStringLiteral("USD/CLP");
             f.quantity = QStringLiteral("1e-300");
         },
         "Cantidad inválida: menor que el mínimo de 0,000001"},
        {"a fund quota trades fractions",
         [](TicketForm& f) {
             // The reverse of the dollar rows: the symbol stays SQM-B and the security type alone
             // allows 2.5 units.
             f.securityType = messages::CFI;
             f.quantity = QStringLiteral("2.5");
         },
         ""},
        {"a price beyond the bound", [](TicketForm& f) { f.priceOrder = QStringLiteral("1e308"); },
         "Precio inválido: supera el máximo de 1.000.000.000"},
        {"a tiny price", [](TicketForm& f) { f.priceOrder = QStringLiteral("1e-300"); },
         "Precio inválido: menor que el mínimo de 0,000001"},
        {"a market order beyond the bound",
         [](TicketForm& f) {
             // Being a market order does not exempt the price field: 2e9 is above the maximum of
             // 1e9 and is refused as on a limit order.
             f.typeOrder = messages::MARKET;
             f.priceOrder = QStringLiteral("2e9");
         },
         "Precio inválido: supera el máximo de 1.000.000.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TicketForm f = ticket();
        c.change(f);
        const PlaceResult r = desk.place(f, [](const Outgoing&) { return true; });
        // An empty expected text means the order must leave, so both sides of the comparison are
        // true or both are false. The confirmation accepts at once, which leaves a refusal as the
        // one thing that can stop an order.
        EXPECT_EQ(r.outcome == Sending::Sent, *c.expected == '\0');
        EXPECT_EQ(r.error, QString::fromUtf8(c.expected));
    }
}

TEST_F(TheOrderDesk, PlaceAndPreTypedRefuseWhatTheFormOrTheRecordDoesNotAllow) {
    struct Case {
        const char* name;
        // Takes the form and the record, because a refusal can come from either one: a missing
        // symbol is in the form, nobody logged in is in the record.
        std::function<void(TicketForm&, std::optional<User>&)> change;
        QString error;
    };
    const Case cases[] = {
        {"no symbol", [](TicketForm& f, auto&) { f.ticket.clear(); }, QString::fromUtf8(OrderBuilder::kMissingFields)},
        {"zero quantity", [](TicketForm& f, auto&) { f.quantity = "0"; },
         QString::fromUtf8(OrderBuilder::kQuantityNotPositive)},
        {"another account", [](TicketForm& f, auto&) { f.acAccount = QStringLiteral("999"); },
         QString::fromUtf8("Cuenta no autorizada '999' para símbolo SQM-B")},
        {"destination not among the roles", [](TicketForm& f, auto&) { f.secExchOrder = IB_SMART; },
         QString::fromUtf8("Destino no autorizado 'IB_SMART' para símbolo SQM-B")},
        {"nobody logged in", [](TicketForm&, std::optional<User>& u) { u.reset(); },
         QString::fromUtf8("Sin usuario conectado: orden no aceptada para símbolo SQM-B")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TicketForm f = ticket();
        // The last row resets user, which the desk reads on demand. Starting each row from a full
        // record keeps one row's change out of the next, and it must come before change() or it
        // would undo it.
        user = trader();
        c.change(f, user);
        bool asked = false;
        // The assignment is also the returned value: it notes that the question was asked and
        // answers yes. asked staying false means the refusal came before the trader was bothered.
        const PlaceResult placed = desk.place(f, [&](const Outgoing&) { return asked = true; });
        EXPECT_EQ(placed.outcome, Sending::Refused);
        EXPECT_EQ(placed.error, c.error);
        EXPECT_FALSE(placed.order);
        EXPECT_FALSE(asked);
        // Storing a pre-typed order asks nothing, yet it must refuse the same form with the same
        // text.
        const PlaceResult stored = desk.storePreTyped(f);
        EXPECT_EQ(stored.outcome, Sending::Refused);
        EXPECT_EQ(stored.error, c.error);
    }
    EXPECT_TRUE(recorder.sent.empty());
}

TEST_F(TheOrderDesk, PreTypedRequestsCarryTheUserNameAndTheOrder) {
    const PlaceResult stored = desk.storePreTyped(ticket());
    ASSERT_EQ(stored.outcome, Sending::Sent);
    // An id is all this order has. It must come back unchanged in the removal request, so the desk
    // neither fills it in nor checks it as an order to be placed.
    Order kept;
    kept.set_id("K1");
    EXPECT_EQ(desk.removePreTyped(kept), Sending::Sent);
    EXPECT_EQ(desk.requestPreTyped(), Sending::Sent);

    const auto sent = recorder.of<PreselectRequest>();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(recorder.sent.size(), 3u);
    for (const auto& r : sent)
        EXPECT_EQ(r.username(), "ana");
    EXPECT_EQ(sent[0].statuspreselect(), ADD_PRESELECT);
    EXPECT_TRUE(MessageDifferencer::Equals(sent[0].orders(), *stored.order));
    EXPECT_EQ(sent[1].statuspreselect(), REMOVE_PRESELECT);
    EXPECT_TRUE(MessageDifferencer::Equals(sent[1].orders(), kept));
    EXPECT_EQ(sent[2].statuspreselect(), SNAPSHOT_PRESELECT);
    // Asking for the list concerns no order, so the field must be absent and not merely an empty
    // order.
    EXPECT_FALSE(sent[2].has_orders());
}

// ---- the replace -----------------------------------------------------------------------------

Order working(StrategyOrder strategy, OrdType type = LIMIT, double quantity = 1000, double price = 250) {
    Order o;
    o.set_id("W1");
    o.set_symbol("COPEC");
    o.set_ordstatus(NEW);
    o.set_strategyorder(strategy);
    o.set_ordtype(type);
    o.set_orderqty(quantity);
    o.set_price(price);
    // Limit and spread differ from the 255 and 2,5 that bar() types. A replace that kept the
    // working order's own values would therefore not match the expected request.
    o.set_limit(260);
    o.set_spread(3);
    o.set_account("12345/0");
    o.set_currency(CLP);
    return o;
}

// What the action bar holds. Spread and limit are filled in for each strategy, so the rows also
// show that a strategy without them sends 0 in their place. An empty visible part means no
// iceberg.
ReplaceForm bar(const char* quantity, const char* price, const char* visible = "") {
    ReplaceForm f;
    f.quantity = QString::fromUtf8(quantity);
    f.price = QString::fromUtf8(price);
    f.spread = QStringLiteral("2,5");
    f.limit = QStringLiteral("255");
    f.visible = QString::fromUtf8(visible);
    return f;
}

// The limit comes before the spread: replaceOf(900, 249, 0, 2.5) is a price of 249, no limit and a
// spread of 2.5. The id is the one working() gives.
OrderReplaceRequest replaceOf(double quantity, double price, double limit, double spread, double maxFloor = 0,
                              const std::string& iceberg = {}) {
    OrderReplaceRequest r;
    r.set_id("W1");
    r.set_quantity(quantity);
    r.set_price(price);
    r.set_limit(limit);
    r.set_spread(spread);
    r.set_maxfloor(maxFloor);
    r.set_icebergpercentage(iceberg);
    return r;
}

TEST_F(TheOrderDesk, ReplaceSendsTheFieldsOfTheOrdersStrategy) {
    struct Case {
        const char* name;
        Order order;
        ReplaceForm form;
        OrderReplaceRequest expected;
        QString summary;
    };
    // Copies of the usual bar with one field written with a decimal point, the form programs use,
    // where bar() writes a decimal comma.
    ReplaceForm programSpread = bar("900", "249");
    programSpread.spread = "6.5";
    ReplaceForm programLimit = bar("800", "0");
    programLimit.limit = "254.5";
    // The visible part is the percentage of the new quantity, plus one: 10% of 1500 is 150, sent
    // as 151, and 12,5 of 1000 is 125, sent as 126. The percentage itself travels as typed, with
    // or without its sign. On reading, "1.500" is 1500, "1,500.0" is 1500 as well, and "251,500"
    // is 251.5.
    const Case cases[] = {
        {"no strategy: price and quantity", working(NONE_STRATEGY), bar("1.500", "251,5"), replaceOf(1500, 251.5, 0, 0),
         "Cantidad: 1.500 - Precio: $251,50"},
        {"iceberg: rounded half up plus one", working(NONE_STRATEGY), bar("1.500", "251,5", "10%"),
         replaceOf(1500, 251.5, 0, 0, 151, "10%"), "Cantidad: 1.500 - Precio: $251,50 - Visible: 151"},
        {"iceberg with a decimal comma", working(NONE_STRATEGY), bar("1000", "250", "12,5"),
         replaceOf(1000, 250, 0, 0, 126, "12,5"), "Cantidad: 1.000 - Precio: $250,00 - Visible: 126"},
        {"BEST: limit and quantity", working(BEST), bar("800", "0"), replaceOf(800, 0, 255, 0),
         QString::fromUtf8("Cantidad: 800 - Límite: $255,00")},
        {"a basket strategy: limit and quantity", working(BASKET_LAST), bar("800", ""), replaceOf(800, 0, 255, 0),
         QString::fromUtf8("Cantidad: 800 - Límite: $255,00")},
        {"HOLGURA: price, spread and quantity", working(HOLGURA), bar("900", "249"), replaceOf(900, 249, 0, 2.5),
         "Cantidad: 900 - Precio: $249,00 - Spread: 2,5"},
        {"TRAILING: the bar's limit and quantity", working(TRAILING), bar("1.200", ""), replaceOf(1200, 0, 255, 0),
         QString::fromUtf8("Cantidad: 1.200 - Límite: $255,00")},
        {"OCO: the bar's spread, limit and quantity", working(OCO), bar("800", ""), replaceOf(800, 0, 255, 2.5),
         QString::fromUtf8("Cantidad: 800 - Spread: 2,5 - Límite: $255,00")},
        {"OCO iceberg: visible part of the action bar's quantity", working(OCO), bar("2000", "", "10"),
         replaceOf(2000, 0, 255, 2.5, 201, "10"),
         QString::fromUtf8("Cantidad: 2.000 - Spread: 2,5 - Límite: $255,00 - Visible: 201")},
        {"a market order needs no price of its own", working(NONE_STRATEGY, MARKET, 1000, 0), bar("10", "0"),
         replaceOf(10, 0, 0, 0), "Cantidad: 10"},
        // Every number reads as every typed field reads it: a text of one reading as that one, one
        // of two readings the house way.
        {"program-style quantity and price", working(NONE_STRATEGY), bar("1,500.0", "251.5"),
         replaceOf(1500, 251.5, 0, 0), "Cantidad: 1.500 - Precio: $251,50"},
        {"three decimals after the comma", working(NONE_STRATEGY), bar("10", "251,500"), replaceOf(10, 251.5, 0, 0),
         "Cantidad: 10 - Precio: $251,50"},
        {"a program-style spread", working(HOLGURA), programSpread, replaceOf(900, 249, 0, 6.5),
         "Cantidad: 900 - Precio: $249,00 - Spread: 6,5"},
        {"a program-style limit", working(BEST), programLimit, replaceOf(800, 0, 254.5, 0),
         QString::fromUtf8("Cantidad: 800 - Límite: $254,50")},
        {"a visible part with a decimal point", working(NONE_STRATEGY), bar("1000", "250", "12.5%"),
         replaceOf(1000, 250, 0, 0, 126, "12.5%"), "Cantidad: 1.000 - Precio: $250,00 - Visible: 126"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.sent.clear();
        QString asked;
        const ReplaceResult r = desk.replace(c.order, c.form, [&](const Outgoing& o) {
            // section() from index 1 drops the question's first line and keeps the rest, where the
            // new values are listed.
            asked = o.question().text.section(QLatin1Char('\n'), 1);
            return true;
        });
        // The error is streamed into the assertion so that a refused row tells its reason when it
        // fails.
        EXPECT_EQ(r.outcome, Sending::Sent) << r.error.toStdString();
        EXPECT_EQ(asked.toStdString(), c.summary.toStdString());
        const auto sent = recorder.of<OrderReplaceRequest>();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(recorder.sent.size(), 1u);
        EXPECT_TRUE(MessageDifferencer::Equals(sent[0], c.expected)) << sent[0].DebugString();
    }
}

TEST_F(TheOrderDesk, ReplaceRefusesValuesThatCannotBeSent) {
    // %1 takes the field's name, so the rows differ by that name and not by a text of their own.
    const QString unreadable = QString::fromUtf8("El campo %1 está vacío o no es un número.");
    struct Case {
        const char* name;
        Order order;
        ReplaceForm form;
        QString error;
    };
    // These forms differ from bar() in a field it has no parameter for. They are made beforehand
    // so that each row below stays one expression.
    ReplaceForm badSpread = bar("900", "249");
    badSpread.spread = "x";
    ReplaceForm emptyLimit = bar("800", "");
    emptyLimit.limit.clear();
    ReplaceForm ocoBadSpread = bar("800", "");
    ocoBadSpread.spread = "x";
    ReplaceForm zeroLimit = bar("800", "0");
    zeroLimit.limit = "0";
    ReplaceForm bigLimit = bar("800", "0");
    // 5,000,000,000 with thousands points, five times the maximum. It is refused with the price's
    // text, as a limit is held to the price's bounds.
    bigLimit.limit = "5.000.000.000";
    // Spread and limit read as the ticket reads them, with its reason.
    const QString unreadAsTicket =
        QString::fromUtf8("%1 \"%2\" no se lee: los miles van con punto y los decimales con coma (1.745,5 o 1745,5). "
                          "La orden no se modificó.");
    ReplaceForm twoMarksSpread = bar("900", "249");
    twoMarksSpread.spread = "6.5.1";
    ReplaceForm twoMarksLimit = bar("800", "0");
    twoMarksLimit.limit = "65.40.3";
    // The order of the checks shows here: with both "mil" and "x" typed, the price is the one
    // reported. The working order itself counts too: one with quantity 0 is refused although 10
    // was typed, and a BEST order with price 0 is refused although a BEST replace sends no price.
    // In the last row 200% of 1,000,000,000 is far above the maximum.
    const Case cases[] = {
        {"empty quantity", working(NONE_STRATEGY), bar("", "250"), unreadable.arg("Cantidad")},
        {"a word for a quantity", working(NONE_STRATEGY), bar("mil", "250"), unreadable.arg("Cantidad")},
        {"the first unreadable value is told", working(NONE_STRATEGY), bar("mil", "x"), unreadable.arg("Precio")},
        // What reads in neither convention.
        {"a price of two decimal marks", working(NONE_STRATEGY), bar("10", "251,5,1"), unreadable.arg("Precio")},
        {"a quantity of misplaced groups", working(NONE_STRATEGY), bar("1,50.0", "250"), unreadable.arg("Cantidad")},
        {"unreadable spread", working(HOLGURA), badSpread, unreadAsTicket.arg("El spread", "x")},
        {"a spread of two decimal marks", working(HOLGURA), twoMarksSpread, unreadAsTicket.arg("El spread", "6.5.1")},
        {"a limit of misplaced groups", working(BEST), twoMarksLimit,
         unreadAsTicket.arg(QString::fromUtf8("El límite"), "65.40.3")},
        {"a TRAILING order's empty limit", working(TRAILING), emptyLimit, unreadable.arg(QString::fromUtf8("Límite"))},
        {"an OCO order's unreadable spread", working(OCO), ocoBadSpread, unreadAsTicket.arg("El spread", "x")},
        {"an OCO order's zero limit", working(OCO), zeroLimit, QString::fromUtf8("El límite debe ser mayor que cero.")},
        {"zero quantity", working(NONE_STRATEGY), bar("0", "250"), "La cantidad debe ser mayor que cero"},
        {"a working order without quantity", working(NONE_STRATEGY, LIMIT, 0), bar("10", "250"),
         "La cantidad debe ser mayor que cero"},
        {"zero price", working(NONE_STRATEGY), bar("1.000", "0"),
         "El precio debe ser mayor que cero para una orden no de mercado."},
        {"a working order without price", working(BEST, LIMIT, 1000, 0), bar("10", "250"),
         "El precio debe ser mayor que cero para una orden no de mercado."},
        {"zero limit", working(BEST), zeroLimit, QString::fromUtf8("El límite debe ser mayor que cero.")},
        {"unreadable visible", working(NONE_STRATEGY), bar("10", "250", "diez"),
         QString::fromUtf8("El campo Visible % está vacío o no es un número.")},
        {"an iceberg needs the action bar's quantity", working(TRAILING), bar("", "", "10"),
         unreadable.arg("Cantidad")},
        // What the broker refuses, refused with its reason.
        {"a quantity beyond the bound", working(NONE_STRATEGY), bar("5.000.000.000", "250"),
         QString::fromUtf8("Cantidad inválida: supera el máximo de 1.000.000.000")},
        {"half a share", working(NONE_STRATEGY), bar("10,5", "250"),
         QString::fromUtf8("Cantidad inválida: COPEC se negocia en unidades enteras")},
        {"a price beyond the bound", working(NONE_STRATEGY), bar("10", "5.000.000.000"),
         QString::fromUtf8("Precio inválido: supera el máximo de 1.000.000.000")},
        {"a tiny price", working(NONE_STRATEGY), bar("10", "0,0000001"),
         QString::fromUtf8("Precio inválido: menor que el mínimo de 0,000001")},
        {"a limit beyond the bound", working(BEST), bigLimit,
         QString::fromUtf8("Precio inválido: supera el máximo de 1.000.000.000")},
        {"a visible part beyond the bound", working(NONE_STRATEGY), bar("1000000000", "250", "200"),
         QString::fromUtf8("Cantidad visible inválida")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const ReplaceResult r = desk.replace(c.order, c.form, [&](const Outgoing&) { return asked = true; });
        EXPECT_EQ(r.outcome, Sending::Refused);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(asked);
    }
    // Checked once after the loop and without clearing in between, so it covers all the rows.
    EXPECT_TRUE(recorder.sent.empty());

    // Declined at the confirmation: nothing sent either.
    const ReplaceResult declined =
        desk.replace(working(NONE_STRATEGY), bar("10", "250"), [](const Outgoing&) { return false; });
    // The same values would leave if confirmed, so Declined comes from the answer. It is told
    // apart from Refused, where the trader is not asked.
    EXPECT_EQ(declined.outcome, Sending::Declined);
    EXPECT_TRUE(recorder.sent.empty());
}

// ---- cancels ---------------------------------------------------------------------------------

Order withStatus(const std::string& id, OrderStatus status) {
    // An order of basket B1 that differs between tests just by its id and status. The account is
    // the one trader() holds, so the account check has nothing to object to.
    Order o;
    o.set_id(id);
    o.set_ordstatus(status);
    o.set_symbol("SQM-B");
    o.set_orderqty(100);
    o.set_price(42000);
    o.set_account("12345/0");
    o.set_broker(NQ);
    o.set_basketid("B1");
    return o;
}

// An order of the user's working at the broker, out of any basket: what a question asks about.
Order workingOrder() {
    // Built on withStatus, then taken out of its basket by emptying the basket id. Leaves equals
    // the quantity, so a partial fill shows as a change in the pending amount. The prices of the
    // tests that use it are typed around 2330.
    Order o = withStatus("N1", NEW);
    o.set_basketid("");
    o.set_symbol("FALABELLA");
    o.set_orderqty(1500);
    o.set_leaves(1500);
    o.set_price(2330);
    o.set_securityexchange(XSGO);
    o.set_currency(CLP);
    return o;
}

// Keeps the sending order, so comparing it with an expected list checks both which orders were
// cancelled and in what sequence.
std::vector<std::string> cancelledIds(const Recorder& r) {
    std::vector<std::string> ids;
    for (const auto& c : r.of<OrderCancelRequest>())
        ids.push_back(c.id());
    return ids;
}

TEST_F(TheOrderDesk, CancelPanicAndCancelAllSendForTheirStatusesOnly) {
    struct Row {
        OrderStatus status;
        bool cancel;  // "Cancelar"
        bool panic;   // "Pánico", "Cxl All"
    };
    // An order still pending can be cancelled on its own, but the panic button and "Cxl All" pass
    // over it. One already pending cancel is refused by all three. The last row is a number
    // outside the named statuses: an unknown status is treated as not cancellable.
    const Row rows[] = {{NEW, true, true},
                        {REPLACED, true, true},
                        {PARTIALLY_FILLED, true, true},
                        {PENDING_NEW, true, false},
                        {PENDING_REPLACE, true, false},
                        {PENDING_CANCEL, false, false},
                        {FILLED, false, false},
                        {CANCELED, false, false},
                        {REJECTED, false, false},
                        {static_cast<OrderStatus>(4242), false, false}};
    std::vector<Order> orders;
    std::vector<std::string> panicked;
    for (const auto& row : rows) {
        // The id comes from the list's size before the push, so the orders are O0, O1 and so on,
        // with no two alike.
        const Order o = withStatus("O" + std::to_string(orders.size()), row.status);
        orders.push_back(o);
        if (row.panic)
            panicked.push_back(o.id());
        recorder.sent.clear();
        EXPECT_EQ(desk.cancel(o).outcome, row.cancel ? Sending::Sent : Sending::Refused) << row.status;
        EXPECT_EQ(cancelledIds(recorder), row.cancel ? std::vector<std::string>{o.id()} : std::vector<std::string>{});
        // The shared rule follows the panic column and not the cancel one: PENDING_NEW is false
        // here although "Cancelar" takes it.
        EXPECT_EQ(BasketActions::isCancellable(row.status), row.panic) << row.status;
    }
    recorder.sent.clear();
    // An empty Confirm means that no question is asked and the batch goes at once. The whole list
    // is handed over, and the desk itself picks the three orders that qualify.
    EXPECT_EQ(desk.panic(orders, {}).sent, static_cast<int>(panicked.size()));
    EXPECT_EQ(cancelledIds(recorder), panicked);
    recorder.sent.clear();
    EXPECT_EQ(desk.cancelAll("B1", orders, {}).sent, static_cast<int>(panicked.size()));
    EXPECT_EQ(cancelledIds(recorder), panicked);
    EXPECT_EQ(recorder.sent.size(), panicked.size());

    // "Cxl Order" cancels whatever the order is.
    recorder.sent.clear();
    EXPECT_EQ(desk.cancelOrder("B1", withStatus("F9", FILLED), {}).outcome, Sending::Sent);
    EXPECT_EQ(cancelledIds(recorder), std::vector<std::string>{"F9"});
}

// ---- a basket tab ----------------------------------------------------------------------------

std::vector<std::string> newOrderIds(const Recorder& r) {
    std::vector<std::string> ids;
    for (const auto& n : r.of<NewOrderRequest>())
        ids.push_back(n.order().id());
    return ids;
}

TEST_F(TheOrderDesk, ExecAllSendsEachPendingOrderUnchangedAndNeverTheSameIdTwice) {
    // The tab holds the memory of what was sent from it. The desk receives it with each call and
    // keeps none of its own, as the second tab below shows.
    BasketActions tab;
    const std::vector<Order> basket = {withStatus("P1", PENDING_NEW), withStatus("N1", NEW), withStatus("F1", FILLED),
                                       withStatus("P2", PENDING_NEW)};
    // Of the four orders just the two in PENDING_NEW go; the one working and the one filled are
    // passed over without counting as failures.
    EXPECT_EQ(desk.execAll(tab, "B1", basket, {}).sent, 2);
    ASSERT_EQ(newOrderIds(recorder), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_TRUE(MessageDifferencer::Equals(recorder.of<NewOrderRequest>()[0].order(), basket[0]));
    EXPECT_TRUE(tab.wasSent("P1"));

    // Pressed again before the broker answered: the orders are still pending here.
    recorder.sent.clear();
    EXPECT_EQ(desk.execAll(tab, "B1", basket, {}).sent, 0);
    EXPECT_TRUE(recorder.sent.empty());

    // Another tab has its own memory.
    BasketActions other;
    EXPECT_EQ(desk.execAll(other, "B1", basket, {}).sent, 2);
    recorder.sent.clear();

    // An order the link refused was never sent: the next press sends it.
    std::vector<Order> more = basket;
    // P1 and P2 are already in the tab's memory, so P3 is the one candidate left for the next
    // presses.
    more.push_back(withStatus("P3", PENDING_NEW));
    recorder.linkUp = false;
    EXPECT_EQ(desk.execAll(tab, "B1", more, {}).sent, 0);
    // An id is remembered once the link has taken its request. Remembering it before the attempt
    // would block P3 for good after a dropped link.
    EXPECT_FALSE(tab.wasSent("P3"));
    recorder.linkUp = true;
    EXPECT_EQ(desk.execAll(tab, "B1", more, {}).sent, 1);
    EXPECT_EQ(newOrderIds(recorder), (std::vector<std::string>{"P3"}));

    // An order the user took out of the tab is never sent from it, even when listed again.
    BasketActions trimmed;
    trimmed.removed("P1");
    recorder.sent.clear();
    // Three orders are pending in the list, and P1 is held back by removed(), which leaves P2 and
    // P3. This tab starts with no memory, so what the first tab sent does not count.
    EXPECT_EQ(desk.execAll(trimmed, "B1", more, {}).sent, 2);
    EXPECT_EQ(newOrderIds(recorder), (std::vector<std::string>{"P2", "P3"}));
}

// ---- what was asked is what goes ---------------------------------------------------------------

// The world changes while a question is open: the list asked about is still what is sent, never
// more; a request whose order ended or left meanwhile is refused with its reason.
TEST_F(TheOrderDesk, TheAnswerSendsTheListAskedAboutOrRefusesWhatEndedMeanwhile) {
    // The current state of the orders by id, as the desk sees it when an answer comes. The tests
    // change this map inside the confirmation to play what happens while the question is open.
    std::map<std::string, Order> now;
    OrderDesk watching(
        recorder.gate([this] { return user; }), [] { return QStringLiteral("ana"); }, [] { return kNow; },
        [&](const Order& o) -> std::optional<Order> {
            // An id that is not in the map gives nullopt: the desk is told that the order is no
            // longer known, not handed an empty order.
            const auto it = now.find(o.id());
            return it == now.end() ? std::nullopt : std::optional(it->second);
        });
    BasketActions tab;
    std::vector<Order> rows = {withStatus("P1", PENDING_NEW), withStatus("P2", PENDING_NEW)};
    for (const auto& o : rows)
        now[o.id()] = o;
    QString asked;
    // The answer enlarges the very vector that was passed in. If the desk read that vector again
    // after the question, P3 would go out unasked, or the growth could have moved the orders from
    // under it.
    const BatchResult exec = watching.execAll(tab, "B1", rows, [&](const Outgoing& o) {
        asked = o.question().text;
        // Meanwhile another session sent P2 and a third order joined the basket.
        now["P2"].set_ordstatus(NEW);
        rows.push_back(withStatus("P3", PENDING_NEW));
        now["P3"] = rows.back();
        return true;
    });
    EXPECT_TRUE(asked.contains(QStringLiteral("2 órdenes"))) << asked.toStdString();
    EXPECT_EQ(newOrderIds(recorder), std::vector<std::string>{"P1"});
    // P1 did leave, yet the batch reports NotSent: one order that stayed behind is enough, and
    // refused says which and why.
    EXPECT_EQ(exec.outcome, Sending::NotSent);
    ASSERT_EQ(exec.refused.size(), 1);
    EXPECT_TRUE(exec.refused[0].contains(QStringLiteral("ya se envió"))) << exec.refused[0].toStdString();
    EXPECT_TRUE(tab.wasSent("P1"));
    // P2 went out from another session and not from this tab, so the tab's memory must not claim
    // it.
    EXPECT_FALSE(tab.wasSent("P2"));

    // A cancel and a replace whose order filled while asked send nothing.
    recorder.sent.clear();
    Order live = withStatus("N1", NEW);
    live.set_basketid("");
    now[live.id()] = live;
    // Used as the answer to both questions below: it fills the order and then says yes. The
    // replace thus needs the map put back to the working order first.
    const auto fills = [&](const Outgoing&) {
        now["N1"].set_ordstatus(FILLED);
        return true;
    };
    const BatchResult cancelled = watching.panic({live}, fills);
    EXPECT_EQ(cancelled.sent, 0);
    ASSERT_EQ(cancelled.refused.size(), 1);
    EXPECT_TRUE(cancelled.refused[0].contains(QStringLiteral("terminó"))) << cancelled.refused[0].toStdString();
    now["N1"] = live;
    // "42.000" is 42000, the order's own price, so the values typed are acceptable and the refusal
    // can come just from the fill.
    const ReplaceResult replaced = watching.replace(live, bar("10", "42.000"), fills);
    EXPECT_EQ(replaced.outcome, Sending::NotSent);
    EXPECT_TRUE(replaced.error.contains(QStringLiteral("terminó"))) << replaced.error.toStdString();
    EXPECT_TRUE(recorder.sent.empty());
}

// An order that changed while its replace or "Exec All" was asked is not the order asked about:
// nothing of it goes, and the reason names what changed. A cancel still goes while its order
// works.
TEST_F(TheOrderDesk, AReplaceOrABasketOrderThatChangedWhileAskedSendsNothing) {
    std::map<std::string, Order> now;
    OrderDesk watching(
        recorder.gate([this] { return user; }), [] { return QStringLiteral("ana"); }, [] { return kNow; },
        [&](const Order& o) -> std::optional<Order> {
            const auto it = now.find(o.id());
            return it == now.end() ? std::nullopt : std::optional(it->second);
        });
    // meanwhile is what another session or the broker does to the order while the question is
    // open; reason is the full text expected, with old and new values.
    struct Case {
        const char* name;
        std::function<void(Order&)> meanwhile;
        const char* reason;  // empty: the replace goes
    };
    // The reason lists the values that differ and not the status: an order gone from NEW to
    // REPLACED is told by its quantity. A fill changes two values and both are listed. A new
    // execution id alone is no change to the trader, so that replace goes.
    const std::vector<Case> cases{
        {"another session lowered the quantity",
         [](Order& o) {
             o.set_orderqty(10);
             o.set_ordstatus(REPLACED);
         },
         "La orden cambió mientras se preguntaba (Cantidad: 1.500 → 10): no se envió nada."},
        {"another session moved the price", [](Order& o) { o.set_price(2337.1); },
         "La orden cambió mientras se preguntaba (Precio: $2.330,0000 → $2.337,1000): no se envió nada."},
        {"part of it filled",
         [](Order& o) {
             o.set_ordstatus(PARTIALLY_FILLED);
             o.set_cumqty(100);
             o.set_leaves(1400);
         },
         "La orden cambió mientras se preguntaba (Ejecutada: 0 → 100, Pendiente: 1.500 → 1.400): no se envió nada."},
        {"a report that only restates it", [](Order& o) { o.set_execid("again"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.sent.clear();
        Order live = workingOrder();
        now[live.id()] = live;
        QString asked;
        // The form repeats the order's own quantity and price, so nothing in it can be refused,
        // and the outcome depends on what happens meanwhile.
        const ReplaceResult replaced = watching.replace(live, bar("1.500", "2.330"), [&](const Outgoing& o) {
            asked = o.question().text;
            // Alters the map's copy and leaves live as it was shown. The desk has to compare the
            // two to notice the change.
            c.meanwhile(now["N1"]);
            return true;
        });
        EXPECT_TRUE(asked.contains(QStringLiteral("Cantidad: 1.500"))) << asked.toStdString();
        if (*c.reason) {
            EXPECT_EQ(replaced.outcome, Sending::NotSent);
            EXPECT_EQ(replaced.error.toStdString(), c.reason);
            EXPECT_TRUE(recorder.sent.empty());
        } else {
            EXPECT_EQ(replaced.outcome, Sending::Sent) << replaced.error.toStdString();
            EXPECT_EQ(recorder.of<OrderReplaceRequest>().size(), 1u);
        }
        // Cancelling what the trader saw is what was meant, whatever changed, while it works.
        recorder.sent.clear();
        // The replace above already altered the map. The cancel must start from the unchanged
        // order too, so that the same change happens during its own question.
        now[live.id()] = live;
        const BatchResult cancelled = watching.panic({live}, [&](const Outgoing&) {
            c.meanwhile(now["N1"]);
            return true;
        });
        EXPECT_EQ(cancelled.sent, 1) << cancelled.refused.join(u'\n').toStdString();
        EXPECT_EQ(cancelledIds(recorder), std::vector<std::string>{"N1"});
    }

    // "Exec All": a listed order edited meanwhile (still pending) stays; the others go.
    recorder.sent.clear();
    BasketActions tab;
    std::vector<Order> rows = {withStatus("P1", PENDING_NEW), withStatus("P2", PENDING_NEW)};
    for (auto& o : rows) {
        // The side is set on the row before it is copied into the map, so the two agree until the
        // answer changes P2. It also gives the "Compra" that opens the refusal text.
        o.set_side(BUY);
        now[o.id()] = o;
    }
    const BatchResult exec = watching.execAll(tab, "B1", rows, [&](const Outgoing&) {
        now["P2"].set_orderqty(50);
        // The settlement type was not set before, and the text shows it as REGULAR. Both changes
        // of P2 appear in one refusal, while its status stays PENDING_NEW, so the values alone
        // hold it back.
        now["P2"].set_settltype(CASH);
        return true;
    });
    EXPECT_EQ(newOrderIds(recorder), std::vector<std::string>{"P1"});
    EXPECT_EQ(exec.outcome, Sending::NotSent);
    ASSERT_EQ(exec.refused.size(), 1);
    EXPECT_EQ(exec.refused[0].toStdString(), "Compra 100 SQM-B: cambió mientras se preguntaba (Cantidad: 100 → 50, "
                                             "Liquidación: REGULAR → CASH): no se envió nada.");
    EXPECT_TRUE(tab.wasSent("P1"));
    EXPECT_FALSE(tab.wasSent("P2"));
}

// What the terminal knows of the orders changes while a question is open: a drop whose replay is
// not in yet, or the order service announced down. Every road that acts on an existing order or
// a basket then sends nothing and says why, and is refused before its question while it lasts;
// once the replay is in, the answer compares its subject with the replayed state. A new order
// acts on nothing a replay changes and goes during one, but not while the order service is down.
TEST(OrderDeskKnowledge, AnAnswerWhileTheOrdersAreNotKnownSendsNothingAndSaysWhy) {
    Recorder recorder;
    // The gate reads it through a lambda on each check, so assigning to it takes effect at once,
    // even in the middle of a question.
    OrdersKnowledge known = OrdersKnowledge::Known;
    std::map<std::string, Order> now;
    const User user = trader();
    const OutGate gate(
        recorder.sender(), [&] { return std::optional<User>(user); }, {}, [&] { return known; });
    OrderDesk desk(
        gate, [] { return QStringLiteral("ana"); }, [] { return kNow; },
        [&](const Order& o) -> std::optional<Order> {
            const auto it = now.find(o.id());
            return it == now.end() ? std::nullopt : std::optional(it->second);
        });
    Order live = workingOrder();
    const std::vector<Order> pending = {withStatus("P1", PENDING_NEW), withStatus("P2", PENDING_NEW)};
    Basket basket;
    basket.set_basketid("B2");
    for (const auto& o : pending)
        *basket.add_orders() = o;

    // Replaces and batches return different types. Both are brought to this pair so that one loop
    // can check all the roads.
    struct Outcome {
        Sending sending;
        QString why;
    };
    // Joins the refusals with line breaks. The batches of two orders are still compared with one
    // plain reason below, so an unknown state must be told once for the batch and not once per
    // order.
    const auto batch = [](const BatchResult& r) { return Outcome{r.outcome, r.refused.join(u'\n')}; };
    struct Road {
        const char* name;
        std::function<Outcome(const OrderDesk::Confirm&)> run;
    };
    // Each road takes the confirmation as a parameter, so the loop decides what happens while the
    // question is open. live, pending and basket are captured by reference and stay unchanged
    // throughout.
    const std::vector<Road> onOrders{
        {"Modificar",
         [&](const OrderDesk::Confirm& c) {
             const ReplaceResult r = desk.replace(live, bar("1.500", "2.331"), c);
             return Outcome{r.outcome, r.error};
         }},
        {"Cancelar", [&](const OrderDesk::Confirm& c) { return batch(desk.run(desk.proposeCancel(live), c)); }},
        {"Pánico", [&](const OrderDesk::Confirm& c) { return batch(desk.panic({live}, c)); }},
        {"Cxl All", [&](const OrderDesk::Confirm& c) { return batch(desk.cancelAll("B1", {live}, c)); }},
        {"Cxl Order", [&](const OrderDesk::Confirm& c) { return batch(desk.cancelOrder("B1", live, c)); }},
        {"Exec All",
         [&](const OrderDesk::Confirm& c) {
             // A new tab for each run: with a kept one, its memory of sent ids could be the cause
             // of an empty result and hide the refusal under test.
             BasketActions tab;
             return batch(desk.execAll(tab, "B1", pending, c));
         }},
        {"Basket", [&](const OrderDesk::Confirm& c) { return batch(desk.sendBasket(basket, c)); }},
    };
    const std::pair<OrdersKnowledge, const char*> states[] = {{OrdersKnowledge::Replaying, OutGate::kReplaying},
                                                              {OrdersKnowledge::ServiceDown, OutGate::kServiceDown}};
    for (const auto& [state, reason] : states)
        for (const auto& road : onOrders) {
            SCOPED_TRACE(std::string(road.name) + " / " + reason);
            // The map and the knowledge are put back for each road, since the previous one left
            // known at Replaying or ServiceDown and its first question would not be asked.
            now = {{live.id(), live}};
            for (const auto& o : pending)
                now[o.id()] = o;
            recorder.sent.clear();
            known = OrdersKnowledge::Known;
            bool asked = false;
            const Outcome answered = road.run([&](const Outgoing&) {
                asked = true;
                known = state;  // the link drops and comes back, or the service goes, meanwhile
                return true;
            });
            EXPECT_TRUE(asked);
            EXPECT_TRUE(recorder.sent.empty());
            // Refused, where an order that changed meanwhile gives NotSent: here the desk cannot
            // compare at all, so it rejects the whole request.
            EXPECT_EQ(answered.sending, Sending::Refused);
            EXPECT_EQ(answered.why.toStdString(), reason);
            // Pressed while it lasts: nobody is asked to confirm what cannot leave.
            asked = false;
            // known still holds the state set by the answer above, so this second press starts
            // while the orders are not known.
            const Outcome pressed = road.run([&](const Outgoing&) { return asked = true; });
            EXPECT_FALSE(asked);
            EXPECT_TRUE(recorder.sent.empty());
            EXPECT_EQ(pressed.why.toStdString(), reason);
        }

    // The replay comes in with another session's replace of the order before the answer: the
    // answer compares with it, as it does on a live link.
    recorder.sent.clear();
    known = OrdersKnowledge::Known;
    now = {{live.id(), live}};
    const ReplaceResult replayed = desk.replace(live, bar("1.500", "2.331"), [&](const Outgoing&) {
        // The drop and the replay both happen inside the question. By the time the desk looks
        // again the state is Known, so what stops the replace is the changed quantity and not the
        // interruption.
        known = OrdersKnowledge::Replaying;
        now["N1"].set_orderqty(10);
        now["N1"].set_ordstatus(REPLACED);
        known = OrdersKnowledge::Known;
        return true;
    });
    EXPECT_TRUE(recorder.sent.empty());
    EXPECT_EQ(replayed.error.toStdString(),
              "La orden cambió mientras se preguntaba (Cantidad: 1.500 → 10): no se envió nada.");
    // Replayed as it was: the answer sends it.
    now = {{live.id(), live}};
    // The same interruption with the order unchanged: a replay that passed must leave no trace
    // that blocks the answer.
    EXPECT_EQ(desk.replace(live, bar("1.500", "2.331"),
                           [&](const Outgoing&) {
                               known = OrdersKnowledge::Replaying;
                               known = OrdersKnowledge::Known;
                               return true;
                           })
                  .outcome,
              Sending::Sent);
    EXPECT_EQ(recorder.of<OrderReplaceRequest>().size(), 1u);

    // The ticket's order during a replay goes; with the order service down it does not.
    recorder.sent.clear();
    known = OrdersKnowledge::Replaying;
    EXPECT_EQ(desk.place(ticket(), [](const Outgoing&) { return true; }).outcome, Sending::Sent);
    EXPECT_EQ(recorder.of<NewOrderRequest>().size(), 1u);
    recorder.sent.clear();
    known = OrdersKnowledge::Known;
    // Known when the question is asked and down when it is answered, so the check must be made
    // again after the answer. The call with an empty Confirm below covers the check before the
    // question.
    const PlaceResult down = desk.place(ticket(), [&](const Outgoing&) {
        known = OrdersKnowledge::ServiceDown;
        return true;
    });
    EXPECT_EQ(down.outcome, Sending::Refused);
    // A new order gets a text of its own for a service that is down, different from the one for
    // requests on existing orders.
    EXPECT_EQ(down.error.toStdString(), OutGate::kServiceDownNew);
    EXPECT_EQ(desk.place(ticket(), {}).error.toStdString(), OutGate::kServiceDownNew);
    EXPECT_TRUE(recorder.sent.empty());
    // The gate's own check of a cancel says the same, whoever built it.
    OrderCancelRequest cancel;
    cancel.set_id("N1");
    // check() returns the reason as text and sends nothing. The request is built by hand here,
    // without the desk, so the rule is shown to sit in the gate.
    EXPECT_EQ(gate.check(cancel).toStdString(), OutGate::kServiceDown);
    known = OrdersKnowledge::Replaying;
    EXPECT_EQ(gate.check(cancel).toStdString(), OutGate::kReplaying);
}

// The question of each road is drawn from the request the answer sends.
TEST_F(TheOrderDesk, EveryQuestionIsDrawnFromItsRequests) {
    TicketForm f = ticket();
    f.quantity = QStringLiteral("1500");
    // Proposing is the first half of a road: it checks the form and builds the request with its
    // question. Nothing leaves until send() is called with the result.
    const Proposal p = desk.proposeOrder(f);
    ASSERT_TRUE(p.ok()) << p.refusal.toStdString();
    // Refers to the order inside the proposal, which must therefore outlive it. std::get throws if
    // the request is of another kind.
    const Order& o = std::get<NewOrderRequest>(p.outgoing->requests().front().message).order();
    EXPECT_EQ(p.outgoing->question().text, Confirmations::newOrder(o).text);
    EXPECT_TRUE(p.outgoing->question().text.startsWith(QStringLiteral("1.500 SQM-B a $1.234,5")))
        << p.outgoing->question().text.toStdString();
    // Sends the proposal itself and not a rebuilt one, so the order compared below is the one from
    // which the question was drawn.
    EXPECT_EQ(desk.send(*p.outgoing).sent, 1);
    ASSERT_EQ(recorder.of<NewOrderRequest>().size(), 1u);
    EXPECT_TRUE(MessageDifferencer::Equals(recorder.of<NewOrderRequest>()[0].order(), o));
}

// ---- the link down ---------------------------------------------------------------------------

TEST_F(TheOrderDesk, ALinkThatDoesNotTakeARequestIsReportedAsNotSent) {
    recorder.linkUp = false;
    const PlaceResult placed = desk.place(ticket(), [](const Outgoing&) { return true; });
    EXPECT_EQ(placed.outcome, Sending::NotSent);
    // The request was handed to the link, unlike one refused or declined. That separates a failed
    // attempt from no attempt.
    EXPECT_TRUE(placed.tried());
    EXPECT_EQ(desk.storePreTyped(ticket()).outcome, Sending::NotSent);
    EXPECT_EQ(desk.requestPreTyped(), Sending::NotSent);
    EXPECT_EQ(desk.replace(working(NONE_STRATEGY), bar("10", "250"), [](const Outgoing&) { return true; }).outcome,
              Sending::NotSent);
    EXPECT_EQ(desk.cancel(withStatus("N", NEW)).outcome, Sending::NotSent);
    EXPECT_EQ(desk.panic({withStatus("N", NEW), withStatus("R", REPLACED)}, {}).sent, 0);
    Basket basket;
    *basket.add_orders() = withStatus("P1", PENDING_NEW);
    EXPECT_EQ(desk.sendPasted(basket, {}).sent, 0);
    EXPECT_EQ(desk.sendBasket(basket, {}).outcome, Sending::NotSent);

    // A sender that throws is a link that did not take the request.
    const OutGate throwingGate([](const google::protobuf::Message&) -> bool { throw std::runtime_error("link gone"); });
    // The desk runs here on a gate and a user name alone. The exception must not come out of
    // cancelOrder: it is turned into NotSent, as when the sender returns false.
    OrderDesk throwing(throwingGate, [] { return QString(); });
    EXPECT_EQ(throwing.cancelOrder("B1", withStatus("N", NEW), {}).outcome, Sending::NotSent);
    EXPECT_TRUE(recorder.sent.empty());
}

// ---- the gate, on every road ------------------------------------------------------------------

// Whatever road an order takes out (the ticket, a paste, a basket's "Exec All", a replace), the
// same order meets the same checks with the same reason, and a well-formed one the same request.
TEST(OrderDeskRoads, EveryRoadRefusesWhatTheGateRefusesAndSendsTheSameOtherwise) {
    struct Case {
        const char* name;
        double quantity;
        double price;
        const char* account;
        bool linkUp;
        QString refusal;  // empty: sent
    };
    // Each row after the first departs from it in one value. The price step is 0,1 at this level:
    // 6400.1 falls on the grid and 6400.15 lies between two steps.
    const Case cases[] = {
        {"well formed", 1000, 6400.1, "12345/0", true, {}},
        {"over the limit", 2e9, 6400.1, "12345/0", true,
         QString::fromUtf8("Cantidad inválida: supera el máximo de 1.000.000.000")},
        {"off the tick grid", 1000, 6400.15, "12345/0", true,
         QString::fromUtf8("Precio inválido: a ese precio se negocia en pasos de 0,1")},
        {"another's account", 1000, 6400.1, "999", true,
         QString::fromUtf8("Cuenta no autorizada '999' para símbolo COPEC")},
        {"the link down", 1000, 6400.1, "12345/0", false, QString::fromUtf8(OutGate::kNoLink)},
    };
    // The ticket's road is also the ten-book pane's and the desktop's: each of their tickets places
    // its order through the same call.
    enum class Road { Ticket, PreTyped, Paste, ExecAll, Replace };
    // Five cases by five roads, with a recorder, gate and desk made anew for each pair, so that
    // the count of one request holds for the road at hand.
    for (const auto& c : cases)
        for (const Road road : {Road::Ticket, Road::PreTyped, Road::Paste, Road::ExecAll, Road::Replace}) {
            SCOPED_TRACE(std::string(c.name) + " / road " + std::to_string(static_cast<int>(road)));
            Recorder recorder;
            recorder.linkUp = c.linkUp;
            User user = trader();
            // The third argument tells the gate whether there is a link. With it the gate can
            // refuse beforehand with its own text, kNoLink, instead of learning it from a failed
            // send.
            const OutGate gate(
                recorder.sender(), [&] { return std::optional<User>(user); }, [&] { return recorder.linkUp; });
            OrderDesk desk(
                gate, [] { return QStringLiteral("ana"); }, [] { return kNow; });

            Order order;
            order.set_id("O1");
            order.set_symbol("COPEC");
            order.set_side(BUY);
            order.set_ordtype(LIMIT);
            order.set_securityexchange(XSGO);
            order.set_securitytype(CS);
            order.set_orderqty(c.quantity);
            order.set_price(c.price);
            order.set_account(c.account);
            // Pending, because "Exec All" picks up orders in this status; another one would be
            // skipped and the road would prove nothing.
            order.set_ordstatus(PENDING_NEW);
            order.set_broker(NQ);

            QString why;
            bool sent = false;
            switch (road) {
            case Road::Ticket: {
                TicketForm f = ticket();
                f.ticket = QStringLiteral("COPEC");
                // Turns the numbers back into typed text: 2e9 becomes "2000000000" without an
                // exponent. The price keeps two decimals, so 6400.15 stays off the grid and is not
                // rounded onto it.
                f.quantity = QString::number(c.quantity, 'f', 0);
                f.priceOrder = QString::number(c.price, 'f', 2);
                f.acAccount = QString::fromUtf8(c.account);
                const PlaceResult r = desk.place(f, [](const Outgoing&) { return true; });
                sent = r.outcome == Sending::Sent;
                why = r.error;
                break;
            }
            case Road::PreTyped: {
                TicketForm f = ticket();
                f.ticket = QStringLiteral("COPEC");
                f.quantity = QString::number(c.quantity, 'f', 0);
                f.priceOrder = QString::number(c.price, 'f', 2);
                f.acAccount = QString::fromUtf8(c.account);
                const PlaceResult r = desk.storePreTyped(f);
                sent = r.outcome == Sending::Sent;
                why = r.error;
                break;
            }
            case Road::Paste: {
                Basket basket;
                *basket.add_orders() = order;
                // Refused whole before the question, or sent order by order.
                const BatchResult r = desk.sendPasted(basket, {});
                // A batch reports a count, so one sent order stands for success here. A refusal is
                // looked for apart from it, in the refused list.
                sent = r.sent == 1;
                if (!r.refused.isEmpty())
                    why = r.refused.front();
                break;
            }
            case Road::ExecAll: {
                BasketActions tab;
                const BatchResult r = desk.execAll(tab, "B1", {order}, {});
                sent = r.sent == 1;
                if (!r.refused.isEmpty())
                    why = r.refused.front();
                break;
            }
            case Road::Replace: {
                // A well-formed working order replaced with the case's values.
                Order live = order;
                // The working order must be valid in itself, or the replace would be refused for
                // it and not for the case's values. Account, quantity and price are therefore put
                // back to good ones.
                live.set_orderqty(10);
                live.set_price(6400);
                live.set_account("12345/0");
                live.set_ordstatus(NEW);
                ReplaceForm f;
                f.quantity = QString::number(c.quantity, 'f', 0);
                // The replace form is typed the house way: 6400.15 goes in as "6400,15".
                f.price = QString::number(c.price, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
                const ReplaceResult r = desk.replace(live, f, [](const Outgoing&) { return true; });
                sent = r.outcome == Sending::Sent;
                why = r.error;
                break;
            }
            }
            // The replace carries no account of its own: the working order's is the user's.
            const bool accountCase = QString::fromUtf8(c.account) != QStringLiteral("12345/0");
            // This pair is the exception in the table: the foreign account never enters the
            // replace, so the request leaves where the other roads refuse. continue skips the
            // checks below, which would expect the refusal.
            if (road == Road::Replace && accountCase) {
                EXPECT_TRUE(sent);
                continue;
            }
            if (c.refusal.isEmpty()) {
                EXPECT_TRUE(sent) << why.toStdString();
                // One request in total. The branches below then check its kind, as each road sends
                // its own message type.
                ASSERT_EQ(recorder.sent.size(), 1u);
                if (road == Road::PreTyped) {
                    const auto p = recorder.of<PreselectRequest>();
                    ASSERT_EQ(p.size(), 1u);
                    // Exact comparison of doubles, here and below, is intended: a price such as
                    // 6400.1, written as "6400.10" and read back, must give the same number.
                    EXPECT_EQ(p[0].orders().orderqty(), c.quantity);
                    EXPECT_EQ(p[0].orders().price(), c.price);
                } else if (road == Road::Replace) {
                    const auto r = recorder.of<OrderReplaceRequest>();
                    ASSERT_EQ(r.size(), 1u);
                    EXPECT_EQ(r[0].quantity(), c.quantity);
                    EXPECT_EQ(r[0].price(), c.price);
                } else {
                    const auto n = recorder.of<NewOrderRequest>();
                    ASSERT_EQ(n.size(), 1u);
                    EXPECT_EQ(n[0].order().symbol(), "COPEC");
                    EXPECT_EQ(n[0].order().orderqty(), c.quantity);
                    EXPECT_EQ(n[0].order().price(), c.price);
                    EXPECT_EQ(n[0].order().account(), "12345/0");
                }
            } else {
                EXPECT_FALSE(sent);
                EXPECT_TRUE(recorder.sent.empty());
                // endsWith and not equality, because a road that handles several orders puts the
                // order's description before the reason.
                EXPECT_TRUE(why.endsWith(c.refusal)) << why.toStdString();
            }
        }
}

}  // namespace
