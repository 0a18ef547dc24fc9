// The ticket's state: the amount after every way the ticket is written, the lists and presets
// the user's roles allow, and the form the order is built from.
#include "blotter/order/TicketModel.h"

#include "blotter/order/BestHitPricing.h"
#include "blotter/order/OrderBuilder.h"
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketNumbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

std::optional<double> shownNumber(const QString& text) {
    const auto value = NumberText::typed(text);
    return value ? std::optional(value->toDouble()) : std::nullopt;
}

PricingInput book(const char* side, const char* bid, const char* offer) {
    PricingInput in;
    in.side = QString::fromUtf8(side);
    in.destination = messages::XSGO;
    in.bid = QString::fromUtf8(bid);
    in.offer = QString::fromUtf8(offer);
    return in;
}

// Each writer of the ticket in the order the terminal runs them, on one ticket: after each,
// quantity, price and amount read in the one convention ("." thousands, "," decimals; the
// price with its market's decimals once the ticket has a destination), and the amount is
// quantity x price of what the ticket then shows.
TEST(TicketModel, EveryWriterLeavesOneConventionAndTheAmountOfWhatIsShown) {
    TicketModel m;
    QString heard;
    QObject::connect(&m, &TicketModel::amountChanged, [&](const QString& text) { heard = text; });
    struct Step {
        const char* writer;
        std::function<void()> write;
        const char* quantity;
        const char* price;
        const char* amount;  // "" for none
    };
    const std::vector<Step> steps = {
        {"typing a quantity without a price", [&] { m.typeQuantity(QStringLiteral("1000")); }, "1.000", "", ""},
        {"typing a price, first key", [&] { m.typePrice(QStringLiteral("2")); }, "1.000", "2", "$2.000"},
        {"typing a price, more keys",
         [&] {
             m.typePrice(QStringLiteral("2,"));
             m.typePrice(QStringLiteral("2,5"));
         },
         "1.000", "2,5", "$2.500"},
        {"leaving the price", [&] { m.endPriceEntry(); }, "1.000", "2,5", "$2.500"},
        {"typing a quantity with a decimal comma", [&] { m.typeQuantity(QStringLiteral("100,")); }, "100,", "2,5",
         "$250"},
        {"leaving the quantity", [&] { m.endQuantityEntry(); }, "100", "2,5", "$250"},
        {"Mejor", [&] { m.setPrice(*BestHitPricing::bestActions(book("Compra", "6,543.0", "6,600.0")).price); }, "100",
         "6.543,1", "$654.310"},
        {"Agredir", [&] { m.setPrice(*BestHitPricing::hitActions(book("Compra", "6,543.0", "6,600.0")).price); }, "100",
         "6.600", "$660.000"},
        {"a book level: price, then quantity, side and destination",
         [&] {
             m.setPrice(QStringLiteral("6,543.0"));
             m.setQuantity(QStringLiteral("300"));
             m.setSide(QStringLiteral("Venta"));
             m.setDestination(messages::XSGO);
         },
         "300", "6.543,0000", "$1.962.900"},
        {"a custody row, its quantity first",
         [&] {
             m.setSymbol(QStringLiteral("SQM-B"));
             m.setQuantity(TicketNumbers::shortestText(2500));
         },
         "2.500", "6.543,0000", "$16.357.500"},
        {"a custody row, then its best bid", [&] { m.setPrice(QStringLiteral("41,250.5")); }, "2.500", "41.250,5",
         "$103.126.250"},
        {"a custody row without a bid", [&] { m.setPrice(QStringLiteral("0.0")); }, "2.500", "0,0000", "$0"},
        {"a pre-typed order",
         [&] {
             m.setPrice(QString());
             m.setQuantityAndPrice(TicketNumbers::shortestText(1500), TicketNumbers::shortestText(1234.5));
         },
         "1.500", "1.234,5000", "$1.851.750"},
        {"a ten-book pane's ticket",
         [&] {
             m.setSymbol(QStringLiteral("COPEC"));
             m.setPrice(QStringLiteral("6,543.0"));
             m.setQuantity(QStringLiteral("100"));
         },
         "100", "6.543,0000", "$654.300"},
        {"a watch-list row", [&] { m.setQuantityAndPrice(QStringLiteral("1500.0"), QStringLiteral("112.49")); },
         "1.500", "112,49", "$168.735"},
        {"a blotter order", [&] { m.setQuantityAndPrice(QStringLiteral("1000.0"), QStringLiteral("1234.5")); }, "1.000",
         "1.234,5000", "$1.234.500"},
        {"typing after a fill", [&] { m.typeQuantity(QStringLiteral("10")); }, "10", "1.234,5000", "$12.345"},
        {"a dollar order's amount in cents", [&] { m.setCurrency(messages::USD); }, "10", "1.234,5000", "US$12.345,00"},
        {"an emptied quantity reads 0",
         [&] {
             m.setCurrency(messages::CLP);
             m.setQuantity(QString());
         },
         "0", "1.234,5000", "$0"},
        {"an emptied price: no amount", [&] { m.setPrice(QString()); }, "0", "", ""},
        {"a quantity that is no number: no amount",
         [&] {
             m.setPrice(QStringLiteral("10"));
             m.typeQuantity(QStringLiteral("abc"));
         },
         "abc", "10,00", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.writer);
        s.write();
        EXPECT_EQ(m.quantity(), QString::fromUtf8(s.quantity));
        EXPECT_EQ(m.price(), QString::fromUtf8(s.price));
        const auto q = shownNumber(m.quantity());
        const auto p = shownNumber(m.price());
        if (q && p) {
            ASSERT_TRUE(m.amount());
            EXPECT_DOUBLE_EQ(*m.amount(), *q * *p);
        } else {
            EXPECT_FALSE(m.amount());
        }
        EXPECT_EQ(m.amountText(), QString::fromUtf8(s.amount));
        EXPECT_EQ(heard, m.amountText());
        // The order is built from the plain numbers of what is shown.
        const TicketForm form = m.toForm();
        if (q) {
            EXPECT_EQ(OrderBuilder::readNumber(form.quantity), q);
        }
        if (p) {
            EXPECT_EQ(OrderBuilder::readNumber(form.priceOrder), p);
        }
    }
}

// The book level's order form reads and writes the terminal's convention and keeps what is
// typed as it is.
TEST(TicketModel, TheTerminalConventionReadsAndWritesItsOwnNumbers) {
    TicketModel m;
    m.setNumberStyle(TicketModel::AmountStyle::Terminal);
    struct Case {
        const char* quantity;
        const char* price;
        const char* amount;
    };
    for (const Case& c : {Case{"1.000", "12,5", "12.500,00"}, Case{"1", "1,005", "1,01"}, Case{"2", "12.5", "25,00"},
                          Case{"2", "12.5.1", ""}, Case{"", "10", ""}}) {
        m.setQuantity(QString::fromUtf8(c.quantity));
        m.setPrice(QString::fromUtf8(c.price));
        EXPECT_EQ(m.quantity(), QString::fromUtf8(c.quantity));
        EXPECT_EQ(m.amountText(), QString::fromUtf8(c.amount)) << c.quantity << " x " << c.price;
    }
}

// Each writer of a number names the instrument it wrote for; a symbol of another instrument
// takes it away, an empty one included, and a book of another instrument writes nothing.
TEST(TicketModel, ANumberGoesOnlyWithTheInstrumentItWasWrittenFor) {
    struct Step {
        const char* what;
        std::function<void(TicketModel&)> write;
        const char* symbol;
        const char* quantity;
        const char* price;
        const char* refusal;  // what the last writer was told; "" for nothing
    };
    QString told;
    auto book = [&told](const char* instrument, const char* price, const char* quantity) {
        return [&told, instrument, price, quantity](TicketModel& m) {
            told = m.takeInstrument(QString::fromUtf8(instrument));
            if (told.isEmpty()) {
                m.setPrice(QString::fromUtf8(price));
                m.setQuantity(QString::fromUtf8(quantity));
            }
        };
    };
    auto symbol = [&told](const char* s) {
        return [&told, s](TicketModel& m) {
            told.clear();
            m.setSymbol(QString::fromUtf8(s));
        };
    };
    const char* const otherBook = "El precio es de COPEC y el ticket es de CHILE: no se escribió en el ticket.";
    const std::vector<std::vector<Step>> scripts = {
        // "Limpiar", a level of FALABELLA's book, then CHILE typed over it.
        {{"cleaned", symbol(""), "", "", "", ""},
         {"a book level on no symbol", book("FALABELLA", "2,889.4", "2800"), "FALABELLA", "2.800", "2.889,4", ""},
         {"another symbol", symbol("CHILE"), "CHILE", "0", "", ""}},
        // The same, the symbol erased first.
        {{"a book level on no symbol", book("FALABELLA", "2,889.4", "2800"), "FALABELLA", "2.800", "2.889,4", ""},
         {"erased", symbol(""), "", "0", "", ""},
         {"typed", symbol("CHILE"), "CHILE", "0", "", ""}},
        // Typed with no symbol: the numbers belong to no instrument and stay.
        {{"typed numbers", [](TicketModel& m) { m.typeQuantity(QStringLiteral("100")); }, "", "100", "", ""},
         {"typed price", [](TicketModel& m) { m.typePrice(QStringLiteral("112,4")); }, "", "100", "112,4", ""},
         {"a symbol", symbol("CHILE"), "CHILE", "100", "112,4", ""}},
        // Another instrument's level leaves the ticket as it was and says why; its own is taken.
        {{"a symbol", symbol("CHILE"), "CHILE", "", "", ""},
         {"CHILE's level", book("chile ", "112.49", "500"), "CHILE", "500", "112,49", ""},
         {"COPEC's level", book("COPEC", "6,540.1", "100"), "CHILE", "500", "112,49", otherBook},
         {"a level of no known instrument", book("", "1.0", "1"), "CHILE", "500", "112,49",
          "No se sabe de qué instrumento es el precio: no se escribió en el ticket."}},
    };
    for (const auto& script : scripts) {
        TicketModel m;
        for (const Step& s : script) {
            SCOPED_TRACE(s.what);
            s.write(m);
            EXPECT_EQ(m.symbol(), QString::fromUtf8(s.symbol));
            EXPECT_EQ(m.quantity(), QString::fromUtf8(s.quantity));
            EXPECT_EQ(m.price(), QString::fromUtf8(s.price));
            EXPECT_EQ(told, QString::fromUtf8(s.refusal));
        }
    }

    // A spread is in the instrument's prices (the pop-up presets a thousandth of its level): it
    // goes with the instrument too, and one written with no instrument stays.
    TicketModel m;
    m.setSpread(QStringLiteral("0,5"));
    m.setSymbol(QStringLiteral("COPEC"));
    EXPECT_EQ(m.spread(), QStringLiteral("0,5"));
    m.setSpread(QStringLiteral("6,5401"));
    m.setSymbol(QStringLiteral("COPEC "));
    EXPECT_EQ(m.spread(), QStringLiteral("6,5401"));
    m.setSymbol(QStringLiteral("CHILE"));
    EXPECT_EQ(m.spread(), QString());
}

// A price belongs to its book: instrument, destination and settlement. Another destination or
// settlement clears what a book wrote (a peso price would go out as dollars, a T2 price into
// the CASH book); what the user typed, and a number shown anew, stay.
TEST(TicketModel, ANumberTakenFromABookGoesWithItsDestinationAndSettlement) {
    struct Step {
        const char* what;
        std::function<void(TicketModel&)> write;
        const char* quantity;
        const char* price;
        const char* spread = nullptr;  // null: not looked at
    };
    const auto level = [](TicketModel& m) {
        m.setQuantityAndPrice(QStringLiteral("100"), QStringLiteral("6540.1"));
        m.takenFromBook();
    };
    // The ten-book pop-up's level: its spread is a thousandth of the level's price.
    const auto popUpLevel = [](TicketModel& m) {
        m.setQuantityAndPrice(QStringLiteral("100"), QStringLiteral("6540.1"));
        m.setSpread(QStringLiteral("6,5401"));
        m.takenFromBook(true, true);
    };
    const auto to = [](messages::SecurityExchangeRouting d) { return [d](TicketModel& m) { m.setDestination(d); }; };
    const auto settle = [](messages::SettlType t) { return [t](TicketModel& m) { m.setSettlType(t); }; };
    const std::vector<std::vector<Step>> scripts = {
        {{"a level of the T2 book", level, "100", "6.540,1000"},
         {"the same settlement again", settle(messages::T2), "100", "6.540,1000"},
         {"the same destination again", to(messages::XSGO), "100", "6.540,1000"},
         {"CASH", settle(messages::CASH), "0", ""}},
        {{"a level", level, "100", "6.540,1000"}, {"another market", to(messages::IB_SMART), "0", ""}},
        // Typed numbers belong to no book.
        {{"typed",
          [](TicketModel& m) {
              m.typeQuantity(QStringLiteral("100"));
              m.typePrice(QStringLiteral("6540,1"));
          },
          "100", "6540,1"},
         {"CASH", settle(messages::CASH), "100", "6540,1"}},
        // A level, then the quantity typed over it: only the price is the book's.
        {{"a level", level, "100", "6.540,1000"},
         {"the quantity typed", [](TicketModel& m) { m.typeQuantity(QStringLiteral("250")); }, "250", "6.540,1000"},
         {"the entry ends", [](TicketModel& m) { m.endQuantityEntry(); }, "250", "6.540,1000"},
         {"CASH", settle(messages::CASH), "250", ""}},
        // "Mejor" prices from the ticket's book; the typed quantity is no book's.
        {{"typed quantity", [](TicketModel& m) { m.typeQuantity(QStringLiteral("10")); }, "10", ""},
         {"priced by the book",
          [](TicketModel& m) {
              m.setPrice(QStringLiteral("6540"));
              m.takenFromBook(false);
          },
          "10", "6.540,0000"},
         {"another market", to(messages::IB_SMART), "10", ""}},
        {{"a pop-up level", popUpLevel, "100", "6.540,1000", "6,5401"},
         {"the same settlement again", settle(messages::T2), "100", "6.540,1000", "6,5401"},
         {"CASH", settle(messages::CASH), "0", "", ""}},
        {{"a pop-up level", popUpLevel, "100", "6.540,1000", "6,5401"},
         {"another market", to(messages::IB_SMART), "0", "", ""}},
        // A spread typed over the level's is the user's.
        {{"a pop-up level", popUpLevel, "100", "6.540,1000", "6,5401"},
         {"the spread typed", [](TicketModel& m) { m.setSpread(QStringLiteral("7")); }, "100", "6.540,1000", "7"},
         {"CASH", settle(messages::CASH), "0", "", "7"}},
        // A main-ticket level leaves the spread the user wrote.
        {{"a spread written", [](TicketModel& m) { m.setSpread(QStringLiteral("2")); }, "", "", "2"},
         {"a level", level, "100", "6.540,1000", "2"},
         {"CASH", settle(messages::CASH), "0", "", "2"}},
    };
    for (const auto& script : scripts) {
        TicketModel m;
        m.setSymbol(QStringLiteral("COPEC"));
        m.setDestination(messages::XSGO);
        m.setSettlType(messages::T2);
        for (const Step& s : script) {
            SCOPED_TRACE(s.what);
            s.write(m);
            EXPECT_EQ(m.quantity(), QString::fromUtf8(s.quantity));
            EXPECT_EQ(m.price(), QString::fromUtf8(s.price));
            if (s.spread) {
                EXPECT_EQ(m.spread(), QString::fromUtf8(s.spread));
            }
        }
    }
}

// "Mejor" and "Agredir" price an instrument only from its own book.
TEST(TicketModel, OnlyTheInstrumentsOwnBookPricesIt) {
    struct Case {
        const char* instrument;
        const char* book;
        const char* refusal;
    };
    for (const Case& c : {
             Case{"CHILE", "CHILE", ""},
             Case{" chile", "CHILE ", ""},
             Case{"CHILE", "COPEC", "El libro es de COPEC y el ticket es de CHILE: no se calculó el precio."},
             Case{"", "COPEC", "El ticket no tiene instrumento: escriba uno antes de calcular el precio."},
             Case{"CHILE", "", "No se sabe de qué instrumento es el libro: no se calculó el precio de CHILE."},
         }) {
        EXPECT_EQ(TicketModel::pricingRefusal(QString::fromUtf8(c.instrument), QString::fromUtf8(c.book)),
                  QString::fromUtf8(c.refusal))
            << c.instrument << " / " << c.book;
    }
}

// What no typed field reads is never sent; a text of one reading ("112.4") is read so.
TEST(TicketModel, ANumberTheTicketCannotReadCannotBeSent) {
    struct Case {
        TicketModel::AmountStyle style;
        const char* quantity;
        const char* price;
        const char* refusal;
    };
    using S = TicketModel::AmountStyle;
    for (const Case& c : {
             Case{S::House, "100", "112,4", ""},
             Case{S::House, "100", "", ""},
             Case{S::House, "1.500", "1.745,5", ""},
             Case{S::House, "100", "112.4", ""},
             Case{S::House, "100", "112.4.5",
                  "El precio \"112.4.5\" no se lee: los miles van con punto y los decimales con coma (1.745,5 o "
                  "1745,5). La orden no se envió."},
             Case{S::House, "abc", "112,4", "La cantidad \"abc\" no se lee: la orden no se envió."},
             Case{S::Terminal, "1.000", "12,5", ""},
             Case{S::Terminal, "10", "12,5,1",
                  "El precio \"12,5,1\" no se lee: los miles van con punto y los "
                  "decimales con coma (1.745,5 o 1745,5). La orden no se envió."},
         }) {
        TicketModel m;
        m.setNumberStyle(c.style);
        m.typeQuantity(QString::fromUtf8(c.quantity));
        m.typePrice(QString::fromUtf8(c.price));
        EXPECT_EQ(m.unreadRefusal(), QString::fromUtf8(c.refusal)) << c.quantity << " x " << c.price;
    }
}

messages::User roles() {
    messages::User u;
    for (const char* a : {"CTA2", " todas ", "10/0", "9/0"})
        u.add_account(a);
    auto* r = u.mutable_roles();
    r->add_codeoperator("031");
    r->add_destinorouting(messages::XSGO);
    r->add_destinorouting(messages::IB_SMART);
    r->add_broker(messages::IBKR);
    r->add_strategy(messages::OCO);
    r->add_strategy(messages::HOLGURA);
    return u;
}

TEST(TicketModel, TheRolesGiveTheListsAndOnlyWhatTheyOfferIsPreset) {
    TicketModel m;
    m.setRoles(roles(), true);
    EXPECT_EQ(m.strategies(), (std::vector{messages::OCO, messages::HOLGURA, messages::NONE_STRATEGY}));
    EXPECT_EQ(m.brokers(), (std::vector{messages::IBKR, messages::NQ}));
    EXPECT_EQ(m.destinations(), (std::vector{messages::XSGO, messages::IB_SMART}));
    EXPECT_EQ(m.operatorCodes(), QStringList{"031"});
    EXPECT_EQ(m.accounts(), (QStringList{"CTA2", "9/0", "10/0"}));

    struct Case {
        const char* what;
        std::function<bool()> preset;
        std::function<bool()> chosen;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"strategy in the roles", [&] { return m.presetStrategy(messages::HOLGURA); },
         [&] { return m.strategy() == messages::HOLGURA; }, true},
        {"strategy not in the roles", [&] { return m.presetStrategy(messages::VWAP); },
         [&] { return m.strategy() == messages::VWAP; }, false},
        {"account of the user", [&] { return m.presetAccount(QStringLiteral("9/0")); },
         [&] { return m.account() == QStringLiteral("9/0"); }, true},
        {"account not of the user", [&] { return m.presetAccount(QStringLiteral("CTA999")); },
         [&] { return m.account() == QStringLiteral("CTA999"); }, false},
        {"the all-accounts entry", [&] { return m.presetAccount(QStringLiteral("todas")); },
         [&] { return m.account() == QStringLiteral("todas"); }, false},
        {"destination in the roles", [&] { return m.presetDestination(messages::IB_SMART); },
         [&] { return m.destination() == messages::IB_SMART; }, true},
        {"destination not in the roles", [&] { return m.presetDestination(messages::NUAM); },
         [&] { return m.destination() == messages::NUAM; }, false},
        {"operator code not in the roles", [&] { return m.presetOperatorCode(QStringLiteral("099")); },
         [&] { return m.operatorCode() == QStringLiteral("099"); }, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.preset(), c.offered) << c.what;
        EXPECT_EQ(c.chosen(), c.offered) << c.what;
    }
    // A refused preset leaves the earlier choice.
    EXPECT_EQ(m.strategy(), messages::HOLGURA);
    EXPECT_EQ(m.account(), QStringLiteral("9/0"));
    EXPECT_EQ(m.destination(), messages::IB_SMART);

    // Other roles replace the lists: what was offered before is no longer.
    messages::User other;
    other.mutable_roles()->add_destinorouting(messages::NUAM);
    m.setRoles(other, false);
    EXPECT_EQ(m.strategies(), std::vector{messages::NONE_STRATEGY});
    EXPECT_TRUE(m.brokers().empty());
    EXPECT_FALSE(m.presetDestination(messages::XSGO));
    EXPECT_TRUE(m.presetDestination(messages::NUAM));
}

// Whoever writes it (an order copied in, a watch-list row, a compact layout), a strategy,
// destination or account the roles lack is not held; new roles keep what they still offer.
TEST(TicketModel, OnceTheRolesAreKnownNothingTheyLackIsHeld) {
    TicketModel m;
    m.setDestination(messages::NUAM);  // no roles yet: held as written
    EXPECT_EQ(m.destination(), messages::NUAM);
    m.setStrategy(messages::VWAP);
    m.setAccount(QStringLiteral("9/0"));
    m.setRoles(roles(), false);
    EXPECT_FALSE(m.destination());
    EXPECT_FALSE(m.strategy());
    EXPECT_EQ(m.account(), QStringLiteral("9/0"));

    struct Case {
        const char* what;
        std::function<void()> write;
        std::function<bool()> held;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"strategy offered", [&] { m.setStrategy(messages::HOLGURA); }, [&] { return m.strategy().has_value(); }, true},
        {"strategy lacking", [&] { m.setStrategy(messages::TRAILING); }, [&] { return m.strategy().has_value(); },
         false},
        {"no strategy", [&] { m.setStrategy(messages::NONE_STRATEGY); }, [&] { return m.strategy().has_value(); },
         true},
        {"destination offered", [&] { m.setDestination(messages::IB_SMART); },
         [&] { return m.destination().has_value(); }, true},
        {"destination lacking", [&] { m.setDestination(messages::XBOG); }, [&] { return m.destination().has_value(); },
         false},
        {"account of the user", [&] { m.setAccount(QStringLiteral("CTA2")); }, [&] { return m.account().has_value(); },
         true},
        {"account of another", [&] { m.setAccount(QStringLiteral("CTA999")); }, [&] { return m.account().has_value(); },
         false},
        {"the all-accounts entry", [&] { m.setAccount(QStringLiteral("todas")); },
         [&] { return m.account().has_value(); }, false},
    };
    for (const Case& c : cases) {
        c.write();
        EXPECT_EQ(c.held(), c.offered) << c.what;
    }
    EXPECT_FALSE(m.toForm().acAccount);

    // New roles: what they still offer stays, the rest is emptied.
    m.setStrategy(messages::OCO);
    m.setDestination(messages::XSGO);
    m.setAccount(QStringLiteral("10/0"));
    messages::User other = roles();
    other.mutable_roles()->clear_strategy();
    m.setRoles(other, false);
    EXPECT_EQ(m.destination(), messages::XSGO);
    EXPECT_EQ(m.account(), QStringLiteral("10/0"));
    EXPECT_FALSE(m.strategy());
}

TEST(TicketModel, TheFormCarriesWhatTheTicketHoldsAndChangesAreToldOnce) {
    TicketModel m;
    std::vector<TicketModel::Field> told;
    QObject::connect(&m, &TicketModel::changed, [&](TicketModel::Field f) { told.push_back(f); });
    m.setSymbol(QStringLiteral("COPEC"));
    m.setSymbol(QStringLiteral("COPEC"));
    m.setSide(TicketModel::sideLabel(messages::SELL));
    m.setQuantityAndPrice(QStringLiteral("1000"), QStringLiteral("1234.5"));
    m.typeQuantity(QStringLiteral("1.000"));  // as the field shows it back: no change
    m.setDestination(messages::XSGO);
    m.setAccount(QStringLiteral("CTA2"));
    m.setOperatorCode(QStringLiteral("031"));
    m.setStrategy(messages::HOLGURA);
    m.setOrderType(messages::LIMIT);
    m.setTif(messages::DAY);
    m.setSettlType(messages::T2);
    m.setCurrency(messages::CLP);
    m.setBroker(messages::NQ);
    m.setHandling(messages::PRIVATE_ORDER);
    m.setSecurityType(messages::CS);
    m.setSpread(QStringLiteral("1,5"));
    m.setLimit(QStringLiteral("1.300"));
    m.setIceberg(QStringLiteral("10"));
    m.setValue(TicketModel::Field::Slice, 3);
    m.setValue(TicketModel::Field::HourExpire, 15);

    const TicketForm f = m.toForm();
    EXPECT_EQ(f.ticket, QStringLiteral("COPEC"));
    EXPECT_EQ(f.sideOrder, QStringLiteral("Venta"));
    EXPECT_EQ(f.quantity, QStringLiteral("1000"));
    EXPECT_EQ(f.priceOrder, QStringLiteral("1234.5"));
    EXPECT_EQ(m.price(), QStringLiteral("1.234,5000"));
    EXPECT_EQ(f.secExchOrder, messages::XSGO);
    EXPECT_EQ(f.acAccount, QStringLiteral("CTA2"));
    EXPECT_EQ(f.cOperador, QStringLiteral("031"));
    EXPECT_EQ(f.strategOrder, messages::HOLGURA);
    EXPECT_EQ(f.typeOrder, messages::LIMIT);
    EXPECT_EQ(f.tifOrder, messages::DAY);
    EXPECT_EQ(f.settltypeOrder, messages::T2);
    EXPECT_EQ(f.currency, messages::CLP);
    EXPECT_EQ(f.brokerOrder, messages::NQ);
    EXPECT_EQ(f.handInstOrder, messages::PRIVATE_ORDER);
    EXPECT_EQ(f.securityType, messages::CS);
    EXPECT_EQ(f.spread, QStringLiteral("1.5"));
    EXPECT_EQ(f.limit, QStringLiteral("1300"));
    EXPECT_EQ(f.iceberg, QStringLiteral("10"));
    EXPECT_EQ(f.slice, 3);
    EXPECT_EQ(f.hourSpinnerExpire, 15);
    EXPECT_FALSE(f.minuteSpinnerExpire);
    using F = TicketModel::Field;
    // The destination's market gives the price its decimals: the price is told again.
    EXPECT_EQ(told, (std::vector{F::Symbol,       F::Side,      F::Quantity,     F::Price,    F::SecurityExchange,
                                 F::Price,        F::Account,   F::OperatorCode, F::Strategy, F::OrderType,
                                 F::Tif,          F::SettlType, F::Currency,     F::Broker,   F::Handling,
                                 F::SecurityType, F::Spread,    F::Limit,        F::Iceberg,  F::Slice,
                                 F::HourExpire}));
}

}  // namespace
