#include "module/protocolbuff/generator/NumberGenerator.h"

#include "module/protocolbuff/utils/BurstLog.h"

#include <charconv>
#include <cmath>

DecimalFormatSymbols NumberGenerator::formatoMilesDecimal() {
    DecimalFormatSymbols symbols;  // es-ES
    symbols.decimalSeparator = ".";
    symbols.groupingSeparator = ",";
    return symbols;
}

DecimalFormat NumberGenerator::getFormatNumberMil() { return DecimalFormat(kPatternMil, formatoMilesDecimal()); }

DecimalFormat NumberGenerator::getFormatNumberMilDec() {
    return DecimalFormat(kPatternFiveDecimals, formatoMilesDecimal());
}

const char* NumberGenerator::patternBySource(messages::SecurityExchangeMarketData source) {
    switch (static_cast<int>(source)) {
    case messages::BCS:
    case messages::BVC:
    case messages::BVL:
    case messages::FH_IBKR:
        return kPatternInteger;
    case messages::BINANCE_MKD:
    case messages::CRYPTO_MARKET_MKD:
    case messages::MEXC_MKD:
        return kPatternSevenDecimals;
    default:
        return kPatternFiveDecimals;
    }
}

DecimalFormat NumberGenerator::getFormatNumberMilDec(messages::SecurityExchangeMarketData source) {
    return DecimalFormat(patternBySource(source), formatoMilesDecimal());
}

const char* NumberGenerator::patternByTick(const Decimal& tick) {
    // Exact double comparisons on purpose: only these tick values pick another pattern.
    const double value = tick.toDouble();
    if (value > 0) {
        if (value == 1.0)
            return kPatternInteger;
        if (value == 0.001)
            return kPatternFourDecimals;
        if (value == 0.01)
            return kPatternTwoDecimals;
        if (value == 10.0)
            return kPatternInteger;
    }
    return kPatternFourDecimals;
}

DecimalFormat NumberGenerator::formetByticks(const Decimal& tick) {
    return DecimalFormat(patternByTick(tick), formatoMilesDecimal());
}

DecimalFormat NumberGenerator::shownByTicks(const Decimal& tick) {
    DecimalFormatSymbols chilean;
    chilean.decimalSeparator = ",";
    chilean.groupingSeparator = ".";
    return DecimalFormat(patternByTick(tick), chilean);
}

bool NumberGenerator::isFigure(double value) { return std::isfinite(value) && std::fabs(value) <= kLargestShown; }

std::string NumberGenerator::shown(const DecimalFormat& format, double value) {
    if (isFigure(value))
        return format.format(value);
    static BurstLog notShown("cl.nq.blotter.NumberGenerator", spdlog::level::warn,
                             std::string("Cifras no válidas mostradas como ") + kNotAFigure);
    notShown.note([&] { return shortestText(value); });
    return kNotAFigure;
}

std::string NumberGenerator::shortestText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and decimal exponent, e.g. "9.5025e+02". A single digit is
    // widened to the closest two-digit decimal (4.9E-324, not 5.0E-324).
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    if (buf[1] == 'e')
        res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 1);
    std::string text(buf, res.ptr);
    if (text.size() > 3 && text[1] == '.' && text[2] == '0' && text[3] == 'e')
        text.erase(1, 2);  // "5.0e-01" -> "5e-01"
    const auto e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-3 && magnitude < 1e7) {
        const int intDigits = exponent + 1;
        if (intDigits <= 0) {
            out += "0." + std::string(static_cast<std::size_t>(-intDigits), '0') + digits;
        } else if (static_cast<std::size_t>(intDigits) >= digits.size()) {
            out += digits + std::string(intDigits - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
    } else {
        out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : std::string("0")) + "E" +
               std::to_string(exponent);
    }
    return out;
}
