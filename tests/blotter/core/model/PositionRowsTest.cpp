// The positions and balance rules without widgets: the filters, the totals, the destination's
// name and order, the number texts, and the patrimony kept per account and currency.
#include "ModelTestSupport.h"

#include "blotter/Repository.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/account/CustodyRows.h"
#include "blotter/model/account/PositionRows.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "support/LogSinks.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The destination is an int so that a test can pass a number the enum does not declare, such as
// 14. The amounts default to zero because the filter cases do not need them.
messages::Position position(const std::string& account, const std::string& symbol, int destination, double bought = 0,
                            double sold = 0, double net = 0) {
    messages::Position p;
    p.set_account(account);
    p.set_symbol(symbol);
    p.set_securityexchange(static_cast<messages::SecurityExchangeRouting>(destination));
    p.set_cashboughtbuy(bought);
    p.set_cashsell(sold);
    p.set_amountnet(net);
    return p;
}

TEST(PositionRows, FiltersCombineDestinationAccountAndSymbol) {
    // Each account is different, so the account alone identifies a row in the expected lists. "12"
    // also occurs inside "123" and "4512", which tells a substring match from a prefix or an exact
    // one.
    const std::vector<messages::Position> rows{
        position("12", "LTM", messages::XSGO),       position("123", "SQM-B", messages::XSGO),
        position("4512", "ltm", messages::XBCL),     position("xab1", "COPEC", messages::XSGO),
        position("A B", "AAPL", messages::IB_SMART), position("99", "LTM", 14),  // an undeclared number
    };
    // An absent destination and an empty text each mean that this filter lets everything through.
    struct Case {
        const char* what;
        std::optional<int> destination;
        std::string account, symbol;
        std::vector<std::string> shown;  // accounts, in row order
    };
    // ALL_SECURITY_EXCHANGE gives the same rows as no destination, the undeclared 14 included.
    // With XSGO and "LTM" the symbol alone would accept accounts 12, 4512 and 99, and the
    // destination then leaves 12. "AB" finds "xab1" but not "A B", because the blank counts as a
    // character.
    const std::vector<Case> cases{
        {"nothing set", std::nullopt, "", "", {"12", "123", "4512", "xab1", "A B", "99"}},
        {"substring, not prefix", std::nullopt, "12", "", {"12", "123", "4512"}},
        {"account case ignored", std::nullopt, "AB", "", {"xab1"}},
        {"a blank is a text", std::nullopt, " ", "", {"A B"}},
        {"symbol case ignored", std::nullopt, "", "ltm", {"12", "4512", "99"}},
        {"every destination", messages::ALL_SECURITY_EXCHANGE, "", "", {"12", "123", "4512", "xab1", "A B", "99"}},
        {"one destination hides the undeclared one", messages::XSGO, "", "LTM", {"12"}},
        {"all three", messages::XSGO, "12", "", {"12", "123"}},
        {"nothing matches", messages::XBOG, "", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        for (const auto& p : rows)
            if (PositionRows::accepts(p, c.destination, c.account, c.symbol))
                shown.push_back(p.account());
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST(PositionRows, TotalsAddTheRowsInOrderAndLeaveANonFiniteSumEmpty) {
    const auto t = PositionRows::calculateTotal({position("1", "A", 0, 0.1, 5, -1), position("2", "B", 0, 0.2, 7, 4)});
    // The check is fatal because the lines below dereference the optionals, which is undefined
    // when one is empty.
    ASSERT_TRUE(t.allFinite());
    // The comparison is exact: 0.1 + 0.2 is not the double 0.3, so a sum rounded on the way would
    // fail.
    EXPECT_EQ(*t.buy, 0.1 + 0.2);  // a double sum, not rounded
    EXPECT_EQ(*t.sell, 12.0);
    EXPECT_EQ(*t.net, 3.0);
    EXPECT_EQ(PositionRows::totalsRow(t).total(), "Totales");

    // No rows give sums that are present and zero. An empty optional is kept for a sum that is not
    // finite.
    const auto empty = PositionRows::calculateTotal({});
    EXPECT_TRUE(empty.allFinite());
    EXPECT_EQ(*empty.buy, 0.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN stands in the net of one row, so just the net total is lost; buy is still 10 + 1 =
    // 11.
    const auto bad = PositionRows::calculateTotal({position("1", "A", 0, 10, 5, nan), position("2", "B", 0, 1, 1, 1)});
    EXPECT_FALSE(bad.allFinite());
    EXPECT_FALSE(bad.net.has_value());
    EXPECT_EQ(*bad.buy, 11.0);  // the finite sums still show
    const double huge = std::numeric_limits<double>::max();
    // Both amounts are finite and only their sum overflows to infinity, so checking the inputs
    // alone would miss this case.
    EXPECT_FALSE(PositionRows::calculateTotal({position("1", "A", 0, huge), position("2", "B", 0, huge)}).buy);
}

TEST(PositionRows, DestinationsReadByNameAndSortInDeclarationOrder) {
    EXPECT_EQ(PositionRows::destinationName(messages::NUAM), "NUAM");
    // Numbers the enum does not declare share one text, whatever their value.
    for (int undeclared : {6, 8, 14, 999})
        EXPECT_EQ(PositionRows::destinationName(undeclared), "UNRECOGNIZED") << undeclared;
    // The list follows the declaration order, which is not alphabetical, and the undeclared 14
    // sorts after the declared ones.
    const std::vector<int> sorted{messages::XSGO,
                                  messages::XBOG,
                                  messages::XLIM,
                                  messages::BINANCE,
                                  messages::ALL_SECURITY_EXCHANGE,
                                  messages::RT_XP,
                                  messages::NUAM,
                                  14};
    // Comparing each neighbour with a strict less-than is enough to prove the whole order and that
    // no two places are equal. The loop starts at 1 because it looks back one entry.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(PositionRows::destinationOrder(sorted[i - 1]), PositionRows::destinationOrder(sorted[i]))
            << PositionRows::destinationName(sorted[i]);
}

TEST(PositionRows, NumberTexts) {
    struct Case {
        double value;
        const char* position;    // five decimals, half-even
        const char* amount;      // whole, halves away from zero
        const char* percentage;  // two decimals; a value that rounds to zero has no sign
    };
    // The three texts round the same value on their own terms: -0.004 keeps its sign at five
    // decimals and loses it at two. The amount takes 2.5 to "3" and -2.5 to "-3". The percentage
    // only appends the sign and does not multiply by 100, so 2.5 reads "2,50%".
    const std::vector<Case> cases{
        {1234567.5, "1.234.567,50000", "1.234.568", "1.234.567,50%"},
        {0, "0,00000", "0", "0,00%"},
        {-12.3, "-12,30000", "-12", "-12,30%"},
        {0.123456, "0,12346", "0", "0,12%"},
        {2.5, "2,50000", "3", "2,50%"},
        {-2.5, "-2,50000", "-3", "-2,50%"},
        {-0.4, "-0,40000", "0", "-0,40%"},
        {-0.000001, "0,00000", "0", "0,00%"},
        {-0.0000004, "0,00000", "0", "0,00%"},
        {-0.004, "-0,00400", "0", "0,00%"},
        {12.345, "12,34500", "12", "12,35%"},  // the shortest decimal of the double decides
        {-1500, "-1.500,00000", "-1.500", "-1.500,00%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PositionRows::positionNumber(c.value), c.position) << c.value;
        EXPECT_EQ(PositionRows::formatAmount(c.value), c.amount) << c.value;
        EXPECT_EQ(PositionRows::formatPercentage(c.value), c.percentage) << c.value;
    }
    // Amounts and percentages turn NaN and infinity into an empty text. positionNumber is left out
    // of this loop because it shows a mark instead, which a later test covers.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(PositionRows::formatAmount(bad), "");
        EXPECT_EQ(PositionRows::formatPercentage(bad), "");
    }
}

// What a logger wrote, read under the sink's own lock: the burst log writes from a thread of its
// own.
struct TextSink : spdlog::sinks::base_sink<std::mutex> {
    // The text is returned as a copy made under the lock, so the reader never looks at a string
    // that the logging thread is still appending to.
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    // base_sink calls this with mutex_ already held, so taking the lock here again would deadlock.
    // The payload is a view without a promised terminator, hence the explicit size.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        text_.append(msg.payload.data(), msg.payload.size());
        text_ += '\n';
    }
    // Lines go straight into the string, so there is nothing to flush.
    void flush_() override {}

private:
    std::string text_;
};

// "Posiciones" and "Históricas" show a figure that is not one as a mark that says so, never
// "NaN", "∞" or hundreds of digits, and the log tells of it.
TEST(PositionRows, AFigureThatIsNotOneShowsAsAMarkAndIsLogged) {
    const auto logger = LogConfig::get("cl.nq.blotter.NumberGenerator");
    const auto sink = std::make_shared<TextSink>();
    // The sink goes in before the first bad number is formatted, so the burst's line cannot be
    // written ahead of it.
    logsinks::add(logger, sink);
    const double inf = std::numeric_limits<double>::infinity();
    const std::string mark = NumberGenerator::kNotAFigure;
    struct Case {
        double value;
        std::string position, custody;
    };
    // The limit is on size and not just on being finite: 1e308 is a finite double and still gets
    // the mark. 1e15 is shown and 1e16 is not, with either sign treated alike at 1e15. Position
    // figures carry five decimals and custody figures one.
    const std::vector<Case> cases{
        {std::numeric_limits<double>::quiet_NaN(), mark, mark},
        {inf, mark, mark},
        {-inf, mark, mark},
        {1e308, mark, mark},
        {-1e308, mark, mark},
        {1e16, mark, mark},
        {std::numeric_limits<double>::max(), mark, mark},
        // The largest a report carries is still a figure.
        {1e15, "1.000.000.000.000.000,00000", "1.000.000.000.000.000,0"},
        {-1e15, "-1.000.000.000.000.000,00000", "-1.000.000.000.000.000,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PositionRows::positionNumber(c.value), c.position);
        EXPECT_EQ(CustodyRows::custodyNumber(c.value), c.custody);
    }
    // One line for the burst, quoting the first; the bound is there so a fault fails, not hangs.
    const auto logged = [&] {
        return sink->text().find("Cifras no válidas mostradas como (no válido)") != std::string::npos;
    };
    // The line is written by another thread, so the test polls for it. The steady clock keeps the
    // bound right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!logged() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(logged()) << sink->text();
    // The line quotes the first bad value of the burst, and the first case above is NaN.
    // Reordering the cases would change what is found here.
    EXPECT_NE(sink->text().find("NaN"), std::string::npos) << sink->text();
    // The logger is fetched by name and outlives this test, so the sink is taken off again. The
    // checks above do not abort the test, so a failed one still reaches this line.
    logsinks::remove(logger, sink);
}

TEST(PositionRows, TheUsersAccountsLoseOnlyTheirFirstTodas) {
    messages::User u;
    // The second "Todas" stays where it was: just the first one is dropped, even though the texts
    // are equal.
    for (const char* a : {"Todas", "A1", "Todas", "A2"})
        u.add_account(a);
    EXPECT_EQ(PositionRows::accountsOf(u), (std::vector<std::string>{"A1", "Todas", "A2"}));
    EXPECT_TRUE(PositionRows::accountsOf(messages::User{}).empty());
}

class AccountStore : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    // Pending work is drained before the reset, so that it does not land in the state the next
    // test starts from.
    void TearDown() override {
        modeltest::drain();
        Repository::resetForTests();
    }
};

// The cash value serves as a marker that tells which record was kept.
messages::Patrimonio patrimonio(const std::string& cuenta, messages::Currency currency, double caja) {
    messages::Patrimonio p;
    p.set_cuenta(cuenta);
    p.set_currency(currency);
    p.mutable_caja()->set_values(caja);
    return p;
}

// Another account's record handled out of order displaces nothing; within one account and
// currency the newest by arrival number stays.
TEST_F(AccountStore, PatrimonyIsKeptPerAccountAndCurrency) {
    auto& model = AccountModel::instance();
    // The last argument is the arrival number. B's 5 is handled before A's 3 and 4, so one newest
    // number shared by all accounts would wrongly discard both of A's records.
    model.applyPatrimonio(patrimonio("B", messages::CLP, 2), 5);
    model.applyPatrimonio(patrimonio("A", messages::CLP, 1), 3);
    model.applyPatrimonio(patrimonio("A", messages::USD, 7), 4);
    // For B in CLP the record with number 5 is already kept, so number 2 loses although it is
    // applied later, and 99 never shows.
    model.applyPatrimonio(patrimonio("B", messages::CLP, 99), 2);  // older than the one kept
    // A dropped link does not clear what is kept: the values are all read after this call.
    model.applyLinkDropped();
    modeltest::drain();
    // Fatal checks, because the results are dereferenced just below.
    ASSERT_TRUE(model.patrimonio("A", messages::CLP));
    ASSERT_TRUE(model.patrimonio("B", messages::CLP));
    EXPECT_EQ(model.patrimonio("A", messages::CLP)->caja().values(), 1);
    EXPECT_EQ(model.patrimonio("A", messages::USD)->caja().values(), 7);
    EXPECT_EQ(model.patrimonio("B", messages::CLP)->caja().values(), 2);
    EXPECT_FALSE(model.patrimonio("A", messages::EUR));
    // Four records went in for three pairs of account and currency: A in CLP, A in USD and B in
    // CLP.
    EXPECT_EQ(model.allPatrimonios().size(), 3u);
}

}  // namespace
