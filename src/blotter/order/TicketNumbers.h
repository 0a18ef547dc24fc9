#pragma once

#include <QtCore/QString>

#include <optional>

// The number texts of the order ticket. Quantity and price fields are written with ","
// between thousands and "." before the decimals; the amount ("Monto") with the house
// symbols, "." between thousands and "," before the decimals.
class TicketNumbers {
public:
    // The display text of a typed number: every "," taken as a decimal point, the leading
    // number read and written back with "," grouping (up to 16 decimals when the text has
    // a "."). "1234" -> "1,234", "1234,5" -> "1,234.5", "12.5.7" -> "12.5",
    // "1.0E7" -> "10,000,000", "" -> "0". A text with no leading number comes back (with
    // its commas made points) and the failure is logged: "abc" -> "abc".
    static QString formatearNumero(const QString& text);

    // The display text of a quantity the user is typing: the "," marks left out and the whole
    // part regrouped, while what follows a "." stays as typed, so that no key changes the
    // number typed so far ("0." stays "0.", "1.50" stays "1.50", "1500" -> "1,500").
    // What follows the number is dropped ("12a" -> "12"), an exponent is read as
    // formatearNumero reads it, "" -> "0", and a text with no digit yet ("-", ".") stays.
    static QString typedNumber(const QString& text);

    // A book level's price text as plain number text: "," removed, "" -> "0".
    static QString formatearNumeroBestHit(const QString& text);

    // "$" + quantity * price with "#,##0.0000" ("1,000" and "2.5" -> "$2.500,0000"); both
    // texts are read with "," removed. None when either is empty or not a number (the
    // failure is logged): the amount then keeps its previous text.
    static std::optional<QString> amountText(const QString& quantity, const QString& price);
    // quantity * price as amountText reads them; none when either is empty or no number.
    static std::optional<double> amountValue(const QString& quantity, const QString& price);

    // The shortest text that reads back as the same double, always with a decimal point
    // ("1500.0", "1234.55"); 1e7 and more, and below 0.001, in exponent form ("1.0E7",
    // "1.23E-4"). The text best and hit write into a price field.
    static QString shortestText(double value);
};
