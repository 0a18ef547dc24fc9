#include "module/protocolbuff/generator/NumberGenerator.h"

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
