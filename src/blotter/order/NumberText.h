#pragma once

#include "module/protocolbuff/utils/Decimal.h"

#include <QtCore/QString>

#include <optional>

// The one reading of a number a person typed or pasted. Two conventions meet in the terminal:
// the house one ("." between thousands, "," before the decimals: "1.500", "6,9") and the one of
// pasted program text ("," between thousands, "." before the decimals: "1,500", "6.9"). A text
// is read in both; it is taken when only one reading exists or both agree ("1.234,5",
// "1,234.5", "12,5", "0,004", "1500"; "1.5" is 1,5 in every field, typed or pasted: a "."
// before other than three digits groups nothing). When they differ (one mark followed by exactly three
// digits: "6,900", "1.500", a thousand times apart between the two) a field the trader types
// into reads it in the house convention, the form the terminal itself writes there; a pasted
// text is refused, naming both readings, as no guess is safe for a price or a quantity from
// another program. Groups of thousands must be well formed (a leading group of one to three
// digits not starting with 0, then groups of three); there is at most one decimal mark, with
// digits after it (a typed field also takes the "," just typed: "12," is 12); no exponent,
// blank inside, currency sign or letter. Pure and stateless: any thread.
class NumberText {
public:
    NumberText() = delete;

    // The field's own convention. House: a field typed into (the tickets, Ruteo's bar, "Visible
    // %"). Paste: pasted lines and basket cells.
    enum class Convention { House, Paste };

    // The value with the decimals written ("6,90" has scale 2), or none and why, in Spanish,
    // naming the field.
    struct Reading {
        std::optional<Decimal> value;
        QString error;
    };

    // Reads `text` once trimmed; a minus sign only with allowNegative.
    static Reading read(const QString& text, const QString& field, Convention convention, bool allowNegative = false);
    // The value of a text as a typed field reads it, a sign allowed; none when it does not read.
    static std::optional<Decimal> typed(const QString& text);
};
