// The custody positions, simultaneous operations and stock loans without widgets: the number
// texts, the merge of snapshots, the filters, the administrator test, the corrections typed
// into the editor and the sort order of the tables.
#include "ModelTestSupport.h"

#include "blotter/model/account/CustodyRows.h"
#include "blotter/model/account/CustodyTableModel.h"
#include "blotter/model/account/PrestamosRows.h"
#include "blotter/model/account/PrestamosTableModel.h"
#include "blotter/model/RowFilterProxy.h"
#include "blotter/model/account/SimultaneasRows.h"
#include "blotter/model/account/SimultaneasTableModel.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fields other than these three stay at their protobuf defaults, such as simultaneous at false, so
// a test sets further fields on the returned message itself. Without a quantity the row holds 0.
messages::PositionHistory custody(const std::string& account, const std::string& instrument, double available = 0) {
    messages::PositionHistory p;
    p.set_account(account);
    p.set_instrument(instrument);
    p.set_availablequantity(available);
    return p;
}

// Copies the records in the order given, duplicates included. The merge cases rely on that order:
// of two records for B/LTM the one listed later has to win.
messages::SnapshotPositionHistory snapshot(const std::vector<messages::PositionHistory>& records) {
    messages::SnapshotPositionHistory s;
    s.set_id("s");
    for (const auto& r : records)
        *s.add_positionshistory() = r;
    return s;
}

// Turns each row into text such as "A/LTM=10", so one comparison checks key, quantity and position
// together. The cast cuts decimals off, which would make 1.5 and 1 look alike, so the rows
// compared this way hold whole quantities.
std::vector<std::string> keysOf(const std::vector<messages::PositionHistory>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.account() + "/" + r.instrument() + "=" +
                      std::to_string(static_cast<int>(r.availablequantity())));
    return out;
}

// Texts a column shows, top to bottom, after sorting it ascending.
QStringList sortedColumn(QAbstractItemModel* source, int sortRole, int column) {
    // The proxy orders by the values under sortRole, while the loop below reads the default
    // display role. A test can thus hold numeric order against the texts a user sees. The source
    // is only borrowed; the proxy does not own it.
    RowFilterProxy proxy(sortRole);
    proxy.setSourceModel(source);
    // A Qt sort proxy keeps the source order until sort is called with a column, so without this
    // call the helper would return the rows as they were inserted.
    proxy.sort(column, Qt::AscendingOrder);
    QStringList out;
    for (int r = 0; r < proxy.rowCount(); ++r)
        out << proxy.index(r, column).data().toString();
    return out;
}

TEST(CustodyRows, NumbersShowWithOneDecimalHalfEvenOnTheHeldValue) {
    // 0.25 and 0.75 are exact in binary, so they are true ties and go to the even digit: 0,2 and
    // 0,8. 0.15 is stored slightly below its written value, so it is no tie and rounds down to 0,1
    // rather than to the even 0,2.
    const std::vector<std::pair<double, std::string>> cases{{0, "0,0"},
                                                            {1500, "1.500,0"},
                                                            {1234567.89, "1.234.567,9"},
                                                            {-1234.56, "-1.234,6"},
                                                            {0.25, "0,2"},
                                                            {0.75, "0,8"},
                                                            {0.15, "0,1"},
                                                            {1.5, "1,5"},
                                                            {98765432.1, "98.765.432,1"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CustodyRows::custodyNumber(value), text) << value;
}

TEST(CustodyRows, ASnapshotReplacesTheRowsOfTheAccountsItNamesAndLeavesTheOthers) {
    // Positions matter here: A/LTM is row 0, A/SQM-B row 1 and B/LTM row 2. The vector is const
    // and every case merges into it afresh, so no case builds on the result of another.
    const std::vector<messages::PositionHistory> start{custody("A", "LTM", 1), custody("A", "SQM-B", 2),
                                                       custody("B", "LTM", 3)};
    struct Case {
        const char* what;
        std::vector<messages::PositionHistory> records;
        std::vector<std::string> rows;
        // Row positions, not keys. The one case that removes something expects 0, the place of
        // A/LTM in the starting rows.
        std::vector<std::size_t> removed;
        std::size_t dropped;
    };
    // In the renaming case account A is named without LTM, so row 0 goes, A/SQM-B moves up in its
    // place, B/LTM is untouched and A/LTM-B joins at the end. Rows that survive keep their
    // relative order even when the snapshot lists them the other way round, as the first case
    // does. An overridden duplicate does not count as dropped; a record without instrument does,
    // and its account is not treated as named, so A keeps both rows.
    const std::vector<Case> cases{
        {"same keys replace in place",
         {custody("A", "SQM-B", 20), custody("A", "LTM", 10)},
         {"A/LTM=10", "A/SQM-B=20", "B/LTM=3"},
         {},
         0},
        {"a renamed instrument takes its row's account without the old name",
         {custody("A", "LTM-B", 1), custody("A", "SQM-B", 2)},
         {"A/SQM-B=2", "B/LTM=3", "A/LTM-B=1"},
         {0},
         0},
        {"another account is appended and leaves these",
         {custody("C", "LTM", 4)},
         {"A/LTM=1", "A/SQM-B=2", "B/LTM=3", "C/LTM=4"},
         {},
         0},
        {"letter case makes another account",
         {custody("a", "LTM", 6)},
         {"A/LTM=1", "A/SQM-B=2", "B/LTM=3", "a/LTM=6"},
         {},
         0},
        {"the later of two equal keys stays",
         {custody("B", "LTM", 7), custody("B", "LTM", 8)},
         {"A/LTM=1", "A/SQM-B=2", "B/LTM=8"},
         {},
         0},
        {"a record without instrument is dropped and clears nothing",
         {custody("A", "", 9)},
         {"A/LTM=1", "A/SQM-B=2", "B/LTM=3"},
         {},
         1},
    };
    for (const auto& c : cases) {
        const auto merged = CustodyRows::merge(start, snapshot(c.records));
        EXPECT_EQ(keysOf(merged.rows), c.rows) << c.what;
        EXPECT_EQ(merged.removed, c.removed) << c.what;
        EXPECT_EQ(merged.dropped.size(), c.dropped) << c.what;
    }
}

TEST(CustodyRows, FiltersIgnoreCaseAndKeepBlanks) {
    // Mixed case in the account and a capital Ñ in the instrument: the filter "ñuble" matches only
    // if case folding reaches beyond ASCII letters.
    const auto row = custody("aBc-12", "Ñuble B");
    struct Case {
        std::string account, symbol;
        bool passes;
    };
    // Blanks count as typed: " abc" fails because the account has no blank before it, and "ñubleb"
    // fails because the instrument has one inside. An empty filter lets the row through.
    for (const auto& c : std::vector<Case>{{"", "", true},
                                           {"ABC", "", true},
                                           {"abc", "ñuble", true},
                                           {" abc", "", false},
                                           {"", "ñuble b", true},
                                           {"", "ñubleb", false},
                                           {"12", "X", false}}) {
        // Both filters have to accept the row. "X" occurs nowhere in the instrument, so the last
        // case fails whatever the account filter answers.
        const bool passes =
            CustodyRows::findByFilterAccount(row, c.account) && CustodyRows::findByFilterSymbol(row, c.symbol);
        EXPECT_EQ(passes, c.passes) << "'" << c.account << "' '" << c.symbol << "'";
    }
}

TEST(CustodyRows, OnlyTheExactAccessAdminMakesAnAdministrator) {
    struct Case {
        std::vector<std::string> access;
        // Goes into the user's isadmin field, which must not decide anything: two cases set it and
        // still expect no administrator, and the two administrators have it unset.
        bool flag;
        bool admin;
    };
    // An entry has to equal "admin" as a whole, with the same letter case and no trailing blank,
    // but it may stand anywhere in the list, as after "operador".
    for (const auto& c : std::vector<Case>{{{"admin"}, false, true},
                                           {{"operador", "admin"}, false, true},
                                           {{"Admin"}, true, false},
                                           {{"admin "}, false, false},
                                           {{"administrador"}, false, false},
                                           {{}, true, false}}) {
        messages::User user;
        user.set_isadmin(c.flag);
        // With an empty list the loop does not run and mutable_roles is not called, so that user
        // carries the flag but has no roles message at all.
        for (const auto& a : c.access)
            user.mutable_roles()->add_access(a);
        EXPECT_EQ(CustodyRows::hasAdminAccess(user), c.admin) << (c.access.empty() ? "" : c.access.front());
    }
    EXPECT_FALSE(CustodyRows::hasAdminAccess(messages::User{}));  // sent without roles
}

TEST(CustodyRows, TypedNumbersReadTheConventionTheTableShowsOrAreRefused) {
    struct Case {
        const char* typed;
        // An empty optional means the text is refused. That keeps a refusal apart from a typed
        // zero, which is a valid quantity.
        std::optional<double> value;
    };
    // A "." is accepted only between proper groups of three: "1.500" is 1500, while "1.5",
    // "1.5000" and "1500.000" have a group of the wrong length. "0.500" is refused although its
    // last group has three digits, since it could be meant as one half. Blanks around the number
    // are trimmed, but one inside refuses it. Exponents, hexadecimal forms, type suffixes, NaN and
    // Infinity are refused too, although common number parsers take several of them.
    const std::vector<Case> cases{
        // "." groups thousands, "," marks the decimals, as the cells show them.
        {"1.500", 1500.0},
        {"1,5", 1.5},
        {"1.234,5", 1234.5},
        {"2.000,0", 2000.0},
        {"12.345.678,9", 12345678.9},
        {"1500", 1500.0},
        {",5", 0.5},
        {" 42 ", 42.0},
        {"\t9\n", 9.0},
        {"-1.234,5", -1234.5},
        {"+7", 7.0},
        {"13,93", 13.93},
        // Text that does not read one way only.
        {"1.5", std::nullopt},
        {"1000.0", std::nullopt},
        {"0.500", std::nullopt},
        {"1.50", std::nullopt},
        {"1.5000", std::nullopt},
        {"1500.000", std::nullopt},
        {"1,500.5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.234,5,6", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1.8p1", std::nullopt},
        {"2.5d", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"abc", std::nullopt},
        {"1 500", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = CustodyRows::readNumber(c.typed);
        EXPECT_EQ(read.has_value(), c.value.has_value()) << "'" << c.typed << "'";
        // Reading an empty optional is undefined behaviour, so the values are compared only when
        // both exist. A mismatch in presence has already been reported by the line above.
        if (read && c.value) {
            // Exact equality, not a tolerance: 13,93 must become the very double the literal 13.93
            // gives, or a value would drift each time it is edited.
            EXPECT_EQ(*read, *c.value) << "'" << c.typed << "'";
        }
    }
    // Kept out of the table because 0.0 and -0.0 compare equal, so an equality check cannot see
    // the sign. signbit can.
    const auto negativeZero = CustodyRows::readNumber("-0");
    ASSERT_TRUE(negativeZero);
    EXPECT_EQ(*negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(*negativeZero));
}

TEST(CustodyRows, AnEditorOpensWithTheTableConventionAndEveryDigitSoEnterChangesNothing) {
    // The cell format would show 13.93 as 13,9, and confirming that text would alter the holding,
    // so the editor text carries every digit and at least one decimal. 1e21 must be written out in
    // full: it does not fit a 64-bit integer, and the exponent form is one readNumber refuses.
    const std::vector<std::pair<double, std::string>> cases{{1500, "1.500,0"},
                                                            {13.93, "13,93"},
                                                            {12345678.9, "12.345.678,9"},
                                                            {0.0001, "0,0001"},
                                                            {-1234.5, "-1.234,5"},
                                                            {0, "0,0"},
                                                            {999, "999,0"},
                                                            {1e21, "1.000.000.000.000.000.000.000,0"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(CustodyRows::editText(value), text) << value;
        // The way back: the text is read as if the user had pressed Enter without typing, and must
        // yield the identical double.
        const auto back = CustodyRows::readNumber(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, value) << text;
    }
}

TEST(CustodyRows, InstrumentsAreTrimmedAndNeverEmpty) {
    // Only the outer blanks go; the letter case stays as typed.
    EXPECT_EQ(CustodyRows::readInstrument(" abc "), "abc");
    EXPECT_EQ(CustodyRows::readInstrument("SQM-B"), "SQM-B");
    // Nothing but blanks counts as no instrument. The instrument is part of a row's key, and a
    // merge drops records that lack it, so an empty name must not come out of the editor.
    EXPECT_EQ(CustodyRows::readInstrument("   "), std::nullopt);
    EXPECT_EQ(CustodyRows::readInstrument(""), std::nullopt);
}

TEST(CustodyRows, ALogLineNamesTheKeyNotTheHoldings) {
    // The quantity and the market value are digit runs that do not occur in "CTA101" or in each
    // other, so finding one in the line can only mean that a holding was written out.
    auto p = custody("CTA101", "LTM", 1234567);
    p.set_marketvalue(98765);
    // Two texts are held to the same rule: the key made for custody rows and the general redacted
    // text of a message. Each must still identify the account, the instrument and the message
    // type.
    for (const auto& line : {CustodyRows::logKey(p), MessageUtils::redactedText(p)}) {
        EXPECT_NE(line.find("CTA101"), std::string::npos) << line;
        EXPECT_NE(line.find("LTM"), std::string::npos) << line;
        EXPECT_NE(line.find("PositionHistory"), std::string::npos) << line;
        EXPECT_EQ(line.find("1234567"), std::string::npos) << line;
        EXPECT_EQ(line.find("98765"), std::string::npos) << line;
    }
}

// ---- the custody table ----

TEST(CustodyTable, AMergeIsOneBatchWithOneTotalsPass) {
    CustodyTableModel model;
    // Fills the model before the listeners are attached, so the counts below cover only the later
    // merges.
    model.merge(snapshot({custody("A", "LTM", 1), custody("A", "SQM-B", 2)}));
    modeltest::ModelSignals heard(&model);
    int totals = 0;
    QObject::connect(&model, &CustodyTableModel::totalsChanged, [&] { ++totals; });
    // Two of the five records match existing rows and three are new. The three must arrive as one
    // insertion and the two as one data change, with the totals announced once instead of once per
    // row.
    model.merge(snapshot({custody("A", "LTM", 10), custody("A", "SQM-B", 20), custody("B", "LTM", 30),
                          custody("B", "COPEC", 40), custody("C", "CHILE", 50)}));
    EXPECT_EQ(heard.inserted, 1);
    EXPECT_EQ(heard.dataChanged, 1);
    EXPECT_EQ(heard.reset + heard.removed + heard.layout, 0);
    EXPECT_EQ(totals, 1);
    EXPECT_EQ(model.rowCount(), 5);
    // 10 + 20 + 30 + 40 + 50. The old quantities 1 and 2 must be gone from the sum, not added to
    // it.
    EXPECT_EQ(model.totals().available, 150);
    // An account's next snapshot without one of its instruments takes that row away.
    model.merge(snapshot({custody("B", "COPEC", 41)}));
    // The counters run on since they were attached, so 1 here is the first removal. B was named
    // with COPEC only, so B/LTM and its 30 leave, while A and C, which the snapshot does not name,
    // keep their rows.
    EXPECT_EQ(heard.removed, 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.totals().available, 10 + 20 + 41 + 50);
    EXPECT_EQ(totals, 2);
    const auto shownNow = heard.total();
    // A snapshot without records changes nothing at all.
    model.merge(snapshot({}));
    // An empty snapshot names no account, so it must not be taken as an order to clear the table,
    // nor may it make views or totals refresh.
    EXPECT_EQ(heard.total(), shownNow);
    EXPECT_EQ(totals, 2);
}

TEST(CustodyTable, ACorrectionReplacesOnlyTheRowAsItWasEdited) {
    CustodyTableModel model;
    // Stands for the row as the editor opened it, with quantity 1. It is kept as a copy, apart
    // from the model.
    const auto edited = custody("A", "LTM", 1);
    // The snapshot after this one repeats A/SQM-B because it names account A; left out, that row
    // would be removed and the check on both rows below would fail.
    model.merge(snapshot({edited, custody("A", "SQM-B", 2)}));
    // A snapshot replaced the row while it was being edited: nothing else takes the correction.
    model.merge(snapshot({custody("A", "LTM", 5), custody("A", "SQM-B", 2)}));
    // The key A/LTM is still in the table, but its quantity is now 5 and not the 1 that was
    // edited. Matching the key alone is therefore not enough, and replace reports false without
    // touching a row.
    EXPECT_FALSE(model.replace(edited, CustodyRows::corrected(edited, CustodyRows::Field::AvailableQuantity, 99)));
    EXPECT_EQ(keysOf(model.rows()), (std::vector<std::string>{"A/LTM=5", "A/SQM-B=2"}));
    // A copy, since auto drops the reference. It still holds the quantity 5 when replace looks for
    // the row to change.
    const auto shown = model.rows()[0];
    EXPECT_TRUE(model.replace(shown, CustodyRows::corrected(shown, CustodyRows::Field::AvailableQuantity, 99)));
    EXPECT_EQ(keysOf(model.rows()), (std::vector<std::string>{"A/LTM=99", "A/SQM-B=2"}));
}

TEST(CustodyTable, CellsShowTheCustodyFormatAndEveryNumberSortsByValue) {
    CustodyTableModel model;
    // 10 and 9 are chosen because text order would put "10,0" before "9,0". Only a sort by value
    // gives the order expected below, and the same pair goes into both guarantee fields so that
    // each column is tested.
    auto ten = custody("A", "LTM", 10);
    ten.set_garantia(10);
    ten.set_guarantee(10);
    ten.set_simultaneous(true);
    auto nine = custody("A", "SQM-B", 9);
    nine.set_garantia(9);
    nine.set_guarantee(9);
    model.merge(snapshot({ten, nine}));
    using C = CustodyTableModel;
    EXPECT_EQ(model.index(0, C::Simultaneous).data().toString(), QStringLiteral("Sí"));
    EXPECT_EQ(model.index(1, C::Simultaneous).data().toString(), QStringLiteral("No"));
    EXPECT_EQ(model.index(0, C::AvailableQuantity).data().toString(), QStringLiteral("10,0"));
    // The edit role yields the formatted text rather than a bare number, so an editor opens in the
    // same convention as the cell.
    EXPECT_EQ(model.index(0, C::AvailableQuantity).data(Qt::EditRole).toString(), QStringLiteral("10,0"));
    for (int column : {C::AvailableQuantity, C::QtyGarantia, C::Guarantee})
        EXPECT_EQ(sortedColumn(&model, C::SortRole, column), (QStringList{"9,0", "10,0"})) << column;
    // Editable only while an administrator is logged in, and never the account or guarantees.
    EXPECT_FALSE(model.flags(model.index(0, C::AvailableQuantity)) & Qt::ItemIsEditable);
    model.setEditable(true);
    // Runs over every column up to ColumnCount, so a column added to the model is expected to be
    // editable unless it is also listed as an exception here.
    for (int column = 0; column < C::ColumnCount; ++column) {
        const bool editable =
            column != C::Account && column != C::QtyGarantia && column != C::Simultaneous && column != C::Guarantee;
        EXPECT_EQ(bool(model.flags(model.index(0, column)) & Qt::ItemIsEditable), editable) << column;
    }
}

// ---- simultaneous operations and stock loans ----

TEST(SimultaneasRows, NumberTextsShowAsWholeNumbersOrAsReceived) {
    // These numbers arrive as text with "." as the decimal mark. Ties go to the even number: 2.5
    // gives 2, 3.5 gives 4 and 1234567.5 gives 1.234.568. "1e3" is read here, unlike in the
    // custody editor. Text that is no plain number, "1.234,5" included, is shown as received,
    // except that blanks alone become empty.
    const std::vector<std::pair<std::string, std::string>> cases{{"1234567", "1.234.567"},
                                                                 {"1234567.5", "1.234.568"},
                                                                 {"2.5", "2"},
                                                                 {"3.5", "4"},
                                                                 {"-1234.4", "-1.234"},
                                                                 {"1e3", "1.000"},
                                                                 {" 42 ", "42"},
                                                                 {"1.234,5", "1.234,5"},
                                                                 {"12 345", "12 345"},
                                                                 {"n/a", "n/a"},
                                                                 {"", ""},
                                                                 {"   ", ""},
                                                                 {"NaN", "NaN"}};
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(SimultaneasRows::wholeNumber(text), shown) << "'" << text << "'";
}

// The rate and the prices beside the whole amounts: every decimal they carry, the house way,
// never a "." before the decimals next to "61.875.750".
TEST(SimultaneasRows, RatesAndPricesShowTheirDecimalsInTheHouseConvention) {
    // No decimals are added or cut: "100" stays 100 and "1234567.125" keeps its three. Text
    // already in the house form does not parse as a number and passes through unchanged.
    const std::vector<std::pair<std::string, QString>> cases{{"41250.5", "41.250,5"},
                                                             {"0.52", "0,52"},
                                                             {"1234567.125", "1.234.567,125"},
                                                             {"100", "100"},
                                                             {"-0.004", "-0,004"},
                                                             {"1.234,5", "1.234,5"},
                                                             {"n/a", "n/a"},
                                                             {"", ""}};
    SimultaneasTableModel model;
    std::vector<messages::Simultaneas> rows(cases.size());
    for (std::size_t r = 0; r < cases.size(); ++r) {
        // The same text goes into the rate and the market price, so one expected value serves both
        // columns.
        rows[r].set_tasa(cases[r].first);
        rows[r].set_precio_mercado(cases[r].first);
        rows[r].set_monto_contado("61875750");
    }
    model.setRows(rows);
    for (std::size_t r = 0; r < cases.size(); ++r) {
        const int row = static_cast<int>(r);
        for (int column : {SimultaneasTableModel::Tasa, SimultaneasTableModel::PxMercado})
            EXPECT_EQ(model.index(row, column).data().toString(), cases[r].second) << cases[r].first << " " << column;
        EXPECT_EQ(model.index(row, SimultaneasTableModel::MontoContado).data().toString(), "61.875.750");
    }
    // "9.5" before "10.25", as values.
    rows.assign(2, {});
    // The larger rate comes first and would also sort first as text, so the expected order appears
    // only if the values are compared.
    rows[0].set_tasa("10.25");
    rows[1].set_tasa("9.5");
    model.setRows(rows);
    EXPECT_EQ(sortedColumn(&model, SimultaneasTableModel::SortRole, SimultaneasTableModel::Tasa),
              (QStringList{"9,5", "10,25"}));
}

TEST(SimultaneasRows, NumberColumnsSortByValueAndTheFilterFindsTheAccount) {
    SimultaneasTableModel model;
    std::vector<messages::Simultaneas> rows(3);
    rows[0].set_cantidad("10");
    rows[0].set_num_cuenta("AB-1");
    rows[1].set_cantidad("9");
    // The trailing blank is deliberate: it lets the filter "12 " find this account, while "x12  "
    // with two blanks does not. Neither side is trimmed.
    rows[1].set_num_cuenta("X12 ");
    // This row has no number and no account. It sorts after the numbers in ascending order, and
    // only the empty filter lets it through.
    rows[2].set_cantidad("n/a");
    model.setRows(rows);
    EXPECT_EQ(sortedColumn(&model, SimultaneasTableModel::SortRole, SimultaneasTableModel::Cantidad),
              (QStringList{"9", "10", "n/a"}));
    EXPECT_EQ(model.index(0, SimultaneasTableModel::Cantidad).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    struct Case {
        const char* filter;
        std::vector<bool> passes;
    };
    for (const auto& c : std::vector<Case>{{"", {true, true, true}},
                                           {"ab", {true, false, false}},
                                           {"12", {false, true, false}},
                                           {"12 ", {false, true, false}},
                                           {"x12  ", {false, false, false}}})
        for (std::size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(SimultaneasRows::predicateByAccount(rows[r], c.filter), c.passes[r]) << c.filter << " " << r;
}

TEST(PrestamosRows, LoansShowTheGridFormatsAndFollowTheAccountFilter) {
    // The account belongs to the snapshot and not to the single loan, so the filter accepts or
    // rejects the loans of a snapshot together. The third snapshot has no account.
    messages::SnapshotPrestamos a, b, empty;
    a.set_account("1234");
    auto& loan = *a.add_prestamos();
    loan.set_nemotecnico("LTM");
    // The three values set here are exact binary ties that show the rounding to even: 1234567.5
    // becomes 1.234.568, 0.03125 becomes 0,0312 at four decimals and 2.5 becomes 2.
    loan.set_cantidad_vigente(1234567.5);
    loan.set_precio_ayer(0.03125);
    loan.set_monto(2.5);
    a.add_prestamos()->set_nemotecnico("COPEC");
    b.set_account("A12345");
    b.add_prestamos()->set_nemotecnico("SQM-B");
    empty.add_prestamos()->set_nemotecnico("CHILE");
    // The list copies the snapshots, so loans added to a, b or empty after this line would not
    // reach the checks.
    const std::vector<messages::SnapshotPrestamos> kept{a, b, empty};

    auto names = [&](const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& p : PrestamosRows::rowsFor(kept, filter))
            out.push_back(p.nemotecnico());
        return out;
    };
    EXPECT_EQ(names(""), (std::vector<std::string>{"LTM", "COPEC", "SQM-B", "CHILE"}));
    // "1234" also finds A12345, as the filter may match inside the account. The loan without an
    // account shows up only when the filter is empty.
    EXPECT_EQ(names("1234"), (std::vector<std::string>{"LTM", "COPEC", "SQM-B"}));
    EXPECT_EQ(names("a1"), (std::vector<std::string>{"SQM-B"}));
    // The trailing blank is part of the filter, and no account contains it, so nothing is left.
    EXPECT_EQ(names("1234 "), std::vector<std::string>{});

    PrestamosTableModel model;
    model.setRows(PrestamosRows::rowsFor(kept, "1234"));
    using C = PrestamosTableModel;
    EXPECT_EQ(model.index(0, C::CantidadVigente).data().toString(), QStringLiteral("1.234.568"));
    EXPECT_EQ(model.index(0, C::PrecioAyer).data().toString(), QStringLiteral("0,0312"));
    EXPECT_EQ(model.index(0, C::Monto).data().toString(), QStringLiteral("2"));
    // Row 1 is COPEC, whose price was not set: an unset number shows as a formatted zero, not as
    // an empty cell.
    EXPECT_EQ(model.index(1, C::PrecioAyer).data().toString(), QStringLiteral("0,0000"));
    // The two zeros are COPEC and SQM-B, which carry no quantity. They sort as the value 0, ahead
    // of LTM.
    EXPECT_EQ(sortedColumn(&model, C::SortRole, C::CantidadVigente), (QStringList{"0", "0", "1.234.568"}));
}

}  // namespace
