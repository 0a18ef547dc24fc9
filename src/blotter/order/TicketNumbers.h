#pragma once

#include "marketdata.pb.h"
#include "routing.pb.h"
#include "module/protocolbuff/utils/Decimal.h"

#include <QtCore/QString>

#include <optional>

// The number texts of the order ticket. The ticket shows its quantity, price and amount as
// every price and amount column of the terminal does, the Chilean way: "." between thousands,
// "," before the decimals ("shown" below). The program's own number texts (a book level's
// ticket price, the shortest text of a double) have "," between thousands and "." before the
// decimals ("program" below), as the order is built from. What a person types is read by
// NumberText alone.
class TicketNumbers {
public:
    // A program number text: "," removed, then plain or exponent ("1,745.5", "1.0E7").
    static std::optional<Decimal> readProgram(const QString& text);
    // A quantity shown: grouped, every decimal it has ("3.400", "0,5").
    static QString shownQuantity(const Decimal& value);
    // A price shown as the book of `market` shows it: its tick's decimals ("1.745,5000",
    // "112,49"), never fewer than the price has; without a market, the decimals it has.
    static QString shownPrice(const Decimal& value, std::optional<messages::SecurityExchangeMarketData> market);
    // The plain text the order is built from ("1745.5", "3400").
    static QString plainText(const Decimal& value);
    // A shown quantity as the user types it: the "." marks left out and the whole part
    // regrouped, what follows the "," kept as typed ("1500" -> "1.500", "0," stays "0,").
    static QString typedShown(const QString& text);
    // A price or an amount in its currency, as read in Chile: "$1.745,2" in pesos, "US$195,27"
    // in dollars (cents always shown), any other currency by its code.
    static QString money(double value, messages::Currency currency);

    // The display text of a typed number: every "," taken as a decimal point, the leading
    // number read and written back with "," grouping (up to 16 decimals when the text has
    // a "."). "1234" -> "1,234", "1234,5" -> "1,234.5", "12.5.7" -> "12.5",
    // "1.0E7" -> "10,000,000", "" -> "0". A text with no leading number comes back (with
    // its commas made points) and the failure is logged: "abc" -> "abc".
    static QString formatearNumero(const QString& text);

    // A book level's price text as plain number text: "," removed, "" -> "0".
    static QString formatearNumeroBestHit(const QString& text);

    // The shortest text that reads back as the same double, always with a decimal point
    // ("1500.0", "1234.55"); 1e7 and more, and below 0.001, in exponent form ("1.0E7",
    // "1.23E-4"). The text best and hit write into a price field.
    static QString shortestText(double value);
};
