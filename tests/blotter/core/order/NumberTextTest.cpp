/*
 * Checks how a number typed or pasted by a user becomes a decimal value or a message that names
 * the field. The tables run texts through NumberText::read in two conventions, House for typed
 * fields and Paste for pasted cells. Most texts read alike in both; they part on a text whose
 * single separator may mark thousands or decimals, which House settles and Paste refuses, and on a
 * comma just typed. A sign is taken only if the caller's fourth argument allows it. Results are
 * compared as plain text, so the number of decimals counts as well as the value.
 */
#include "blotter/order/NumberText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using C = NumberText::Convention;

}  // namespace

TEST(NumberText, ReadsATextWithOneReadingInEitherConvention) {
    struct Case {
        const char* text;
        const char* plain;  // the value read, with the decimals written
    };
    // With both separators present, the last one marks the decimals: 1.234,56 and 1,234.56 are the
    // same number. A repeated separator can only group thousands. A single one is clear unless it
    // could close a group of three digits, which 1234,567 and 0,004 cannot, and 1,0050 has four
    // digits after it. Written decimals are kept, so 6,90 reads as 6.90.
    const std::vector<Case> cases = {
        {"1500", "1500"},
        {"  1500\t\r", "1500"},
        {"1.234,56", "1234.56"},
        {"1,234.56", "1234.56"},
        {"1.234.567", "1234567"},
        {"1,234,567", "1234567"},
        {"1.234.567,5", "1234567.5"},
        {"6,9", "6.9"},
        {"6.9", "6.9"},
        {"6,90", "6.90"},
        {"1234,567", "1234.567"},  // no group of thousands has four digits
        {"0,004", "0.004"},        // nor a leading zero
        {"0.125", "0.125"},
        {",5", "0.5"},
        {"007", "7"},
        {"1,0050", "1.0050"},
    };
    for (const auto& c : cases)
        for (const C convention : {C::House, C::Paste}) {
            // Names the text and the convention in a failure, since the same assertions run for
            // each pair of them.
            SCOPED_TRACE(std::string(c.text) + (convention == C::House ? " house" : " paste"));
            const auto r = NumberText::read(QString::fromUtf8(c.text), QStringLiteral("Cantidad"), convention);
            // The value is dereferenced next, so a refusal must stop the test here, showing the
            // message that came with it.
            ASSERT_TRUE(r.value) << r.error.toStdString();
            EXPECT_EQ(r.value->toPlainString(), c.plain);
            EXPECT_TRUE(r.error.isEmpty());
        }
}

TEST(NumberText, RefusesWhatIsNoNumberNamingTheField) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The sign is looked at before the rest of the text, so "--5" is refused as negative and not
    // as unreadable. Groups must be complete: 1,234,56 and 12,34.567 fail. The number of 39 digits
    // is well formed but out of range. The last text is quoted up to its fortieth character and
    // then cut with an ellipsis.
    const std::vector<Case> cases = {
        {"12a5", "El campo Cantidad no es un número: «12a5»."},
        {"1E+03", "El campo Cantidad no es un número: «1E+03»."},
        {"1e3", "El campo Cantidad no es un número: «1e3»."},
        {"1,2,3", "El campo Cantidad no es un número: «1,2,3»."},
        {"1.2.3", "El campo Cantidad no es un número: «1.2.3»."},
        {"1,234,56", "El campo Cantidad no es un número: «1,234,56»."},
        {"12,34.567", "El campo Cantidad no es un número: «12,34.567»."},
        {"1.234,5.6", "El campo Cantidad no es un número: «1.234,5.6»."},
        {"0,004.5", "El campo Cantidad no es un número: «0,004.5»."},
        {"$ 1500", "El campo Cantidad no es un número: «$ 1500»."},
        {"1 500", "El campo Cantidad no es un número: «1 500»."},
        {"10%", "El campo Cantidad no es un número: «10%»."},
        {"5,", "El campo Cantidad no es un número: «5,»."},
        {".", "El campo Cantidad no es un número: «.»."},
        {"+5", "El campo Cantidad no es un número: «+5»."},
        {"--5", "El campo Cantidad no admite números negativos: «--5»."},
        {"-5", "El campo Cantidad no admite números negativos: «-5»."},
        {"", "El campo Cantidad está vacío."},
        {" \t", "El campo Cantidad está vacío."},
        {"123456789012345678901234567890123456789", "El campo Cantidad está fuera de rango: "
                                                    "«123456789012345678901234567890123456789»."},
        {"mil doscientos cincuenta y tres acciones de IAM",
         "El campo Cantidad no es un número: «mil doscientos cincuenta y tres acciones…»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The sign argument is left out, and its default refuses negatives.
        const auto r = NumberText::read(QString::fromUtf8(c.text), QStringLiteral("Cantidad"), C::Paste);
        EXPECT_FALSE(r.value);
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
}

TEST(NumberText, ASignOnlyWhereTheFieldTakesIt) {
    // With the sign allowed, the rest is read as usual: -1.234,5 gives -1234.5. A sign without
    // digits is still no number, and a call without the last argument refuses the same kind of
    // text.
    const auto minus = NumberText::read(QStringLiteral("-1.234,5"), QStringLiteral("Spread"), C::House, true);
    ASSERT_TRUE(minus.value);
    EXPECT_EQ(minus.value->toPlainString(), "-1234.5");
    EXPECT_FALSE(NumberText::read(QStringLiteral("-"), QStringLiteral("Spread"), C::House, true).value);
    EXPECT_FALSE(NumberText::read(QStringLiteral("-1,5"), QStringLiteral("Precio"), C::House).value);
}

TEST(NumberText, APastedTextThatReadsTwoWaysIsRefusedShowingBoth) {
    struct Case {
        const char* text;
        C convention;
        const char* field;
        const char* error;
    };
    // One separator with exactly three digits after it has two readings. The message gives first
    // the one where "," groups and "." marks decimals, so 6,900 starts with 6900 and 1.005 with
    // 1,0050. The decimal form it offers avoids three decimals, which would be ambiguous again:
    // 6,900 is cut to 6,90 and 1,005 is filled to 1,0050. Outer spaces are left out of the quoted
    // text.
    const std::vector<Case> cases = {
        {"6,900", C::Paste, "Precio",
         "«6,900» en Precio puede leerse como 6900 o como 6,90: escríbalo sin separador de miles (6900) o con "
         "decimales (6,90)."},
        {"1,000", C::Paste, "Cantidad",
         "«1,000» en Cantidad puede leerse como 1000 o como 1,00: escríbalo sin separador de miles (1000) o con "
         "decimales (1,00)."},
        {"1.005", C::Paste, "Cantidad",
         "«1.005» en Cantidad puede leerse como 1,0050 o como 1005: escríbalo sin separador de miles (1005) o con "
         "decimales (1,0050)."},
        {" 1,005 ", C::Paste, "Cantidad",
         "«1,005» en Cantidad puede leerse como 1005 o como 1,0050: escríbalo sin separador de miles (1005) o con "
         "decimales (1,0050)."},
        {"-6.400", C::Paste, "Spread",
         "«-6.400» en Spread puede leerse como -6,40 o como -6400: escríbalo sin separador de miles (-6400) o con "
         "decimales (-6,40)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = NumberText::read(QString::fromUtf8(c.text), QString::fromUtf8(c.field), c.convention, true);
        // The streamed text is evaluated only when the check fails, and then the value exists, so
        // the dereference is sound.
        EXPECT_FALSE(r.value) << r.value->toPlainString();
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
    // What the messages offer reads as one number in either convention.
    for (const char* offered : {"6900", "6,90", "1000", "1,00", "1005", "1,0050"})
        for (const C convention : {C::House, C::Paste})
            EXPECT_TRUE(NumberText::read(QString::fromUtf8(offered), QStringLiteral("X"), convention).value) << offered;
}

// A field the trader types into (the tickets, Ruteo's bar, "Visible %") reads a text of two
// readings in the house convention, the form the terminal writes there ("1.500" is fifteen
// hundred shares), and the "," just typed; a pasted line refuses both. Every other text reads
// the same in either.
TEST(NumberText, ATypedFieldReadsItsOwnFormWhereAPasteIsRefused) {
    // Two expectations for each text, with null for a refusal, so a row shows at once where the
    // two conventions part.
    struct Case {
        const char* text;
        const char* typed;   // the value a typed field reads, nullptr: refused
        const char* pasted;  // the same for a pasted cell
    };
    // House takes "." as thousands and "," as decimals: 1.500 is 1500 and 6,900 is 6.900. It also
    // drops one final comma, so that a field stays readable while its decimals are being typed;
    // 12,5, already has its decimal comma and is refused, and a final "." is not accepted at all.
    const std::vector<Case> cases = {
        {"1.500", "1500", nullptr},
        {"3.400", "3400", nullptr},
        {"6,900", "6.900", nullptr},
        {"1,000", "1.000", nullptr},
        {"1.005", "1005", nullptr},
        {"-1.500", "-1500", nullptr},
        {"1.500,", "1500", nullptr},
        {"12,", "12", nullptr},
        {"-12,", "-12", nullptr},
        {"1.745,5", "1745.5", "1745.5"},
        {"1745,5", "1745.5", "1745.5"},
        {"1.234.567", "1234567", "1234567"},
        {"0,25", "0.25", "0.25"},
        {",5", "0.5", "0.5"},
        {"1.5", "1.5", "1.5"},  // "." with one digit after it groups nothing
        {"112.4", "112.4", "112.4"},
        {"1,745.5", "1745.5", "1745.5"},
        {"0.004", "0.004", "0.004"},  // no group of thousands starts with 0
        {"1234,567", "1234.567", "1234.567"},
        {",", nullptr, nullptr},
        {"-,", nullptr, nullptr},
        {"12,5,", nullptr, nullptr},
        {"12.", nullptr, nullptr},
        {"1,2,3", nullptr, nullptr},
        {"12.34.5", nullptr, nullptr},
        {"abc", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases)
        for (const C convention : {C::House, C::Paste}) {
            // House rows are checked against the typed column, Paste rows against the pasted one.
            const char* expected = convention == C::House ? c.typed : c.pasted;
            SCOPED_TRACE(std::string(c.text) + (convention == C::House ? " typed" : " pasted"));
            const auto r = NumberText::read(QString::fromUtf8(c.text), QStringLiteral("Cantidad"), convention, true);
            if (!expected) {
                EXPECT_FALSE(r.value) << r.value->toPlainString();
                EXPECT_FALSE(r.error.isEmpty());
                // Leaves before the checks on the value, which would fail for a text that is meant
                // to be refused.
                continue;
            }
            ASSERT_TRUE(r.value) << r.error.toStdString();
            EXPECT_EQ(r.value->toPlainString(), expected);
            EXPECT_TRUE(r.error.isEmpty());
            // NumberText::typed must agree with the House reading, signs included. Only accepted
            // texts are compared, so its answer for a refused text is not covered here.
            if (convention == C::House) {
                const auto typed = NumberText::typed(QString::fromUtf8(c.text));
                ASSERT_TRUE(typed);
                EXPECT_EQ(typed->toPlainString(), expected);
            }
        }
    // A typed field still takes a sign only where it is allowed.
    EXPECT_EQ(NumberText::read(QStringLiteral("-1.500"), QStringLiteral("Cantidad"), C::House).error,
              QString::fromUtf8("El campo Cantidad no admite números negativos: «-1.500»."));
}
