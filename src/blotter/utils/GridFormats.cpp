#include "blotter/utils/GridFormats.h"

#include "module/protocolbuff/generator/NumberGenerator.h"

DecimalFormat GridFormats::make(const char* pattern, const QLocale& locale) {
    DecimalFormatSymbols symbols;
    symbols.decimalSeparator = locale.decimalPoint().toStdString();
    symbols.groupingSeparator = locale.groupSeparator().toStdString();
    symbols.minusSign = locale.negativeSign().toStdString();
    DecimalFormat format(pattern, symbols);
    format.setRoundingMode(RoundingMode::HALF_EVEN);
    return format;
}

const DecimalFormat& GridFormats::formatter0dec() {
    static const DecimalFormat f = make("#,##0", QLocale());
    return f;
}

const DecimalFormat& GridFormats::formatter2dec() {
    static const DecimalFormat f = make("#,##0.00", QLocale());
    return f;
}

const DecimalFormat& GridFormats::formatter4dec() {
    static const DecimalFormat f = make("#,##0.0000", QLocale());
    return f;
}

std::string GridFormats::everyDecimal(const DecimalFormat& format, double value) {
    if (!NumberGenerator::isFigure(value))
        return NumberGenerator::shown(format, value);
    // The double's exact binary expansion would show digits nobody typed (0,004000000000000000083).
    if (const auto shortest = Decimal::fromDouble(value))
        return format.format(*shortest);
    return format.format(value);
}
