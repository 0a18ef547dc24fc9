#pragma once

#include "module/protocolbuff/utils/Decimal.h"

#include <QtCore/QString>

#include <optional>

// The one reading of a number a person typed or pasted. Two conventions meet in the terminal:
// the house one ("." between thousands, "," before the decimals: "1.500", "6,9") and the one of
// pasted program text ("," between thousands, "." before the decimals: "1,500", "6.9"). A text
// is read in both; it is taken when only one reading exists or both agree ("1.234,5",
// "1,234.5", "12,5", "0,004", "1500"), and refused when they differ: one mark followed by
// exactly three digits ("6,900", "1.005") is a thousand times apart between the two, and no
// guess is safe for a price or a quantity. Groups of thousands must be well formed (a leading
// group of one to three digits not starting with 0, then groups of three); there is at most
// one decimal mark, with digits after it; no exponent, blank inside, currency sign or letter.
// Pure and stateless: any thread.
class NumberText {
public:
    NumberText() = delete;

    // The field's own convention: its reading is named first when a text is refused as
    // ambiguous. Every other rule is the same for both.
    enum class Convention { House, Paste };

    // The value with the decimals written ("6,90" has scale 2), or none and why, in Spanish,
    // naming the field.
    struct Reading {
        std::optional<Decimal> value;
        QString error;
    };

    // Reads `text` once trimmed; a minus sign only with allowNegative.
    static Reading read(const QString& text, const QString& field, Convention convention, bool allowNegative = false);
};
