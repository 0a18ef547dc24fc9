// Arbitrary bytes through every reader of number text: decimals, the house number formats,
// pasted quantities and prices, and the ticket's fields. Readers refuse with their declared
// errors only; what a writer writes, its reader reads back as the same value.
#include "FuzzSupport.h"

#include "blotter/order/NumberText.h"
#include "blotter/order/TicketNumbers.h"
#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/utils/Decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Chilean symbols: "." between thousands, "," before the decimals.
const DecimalFormat& houseFormat() {
    static const DecimalFormat format("#,##0.####################",
                                      DecimalFormatSymbols{",", ".", "-", "\xE2\x88\x9E", "NaN"});
    return format;
}

void decimals(std::string_view text) {
    const auto d = Decimal::parse(text);
    if (const auto read = houseFormat().parse(text))
        (void)read->toPlainString();
    if (!d)
        return;
    const auto plain = Decimal::parse(d->toPlainString());
    fuzz::check(plain && plain->sameRepresentation(*d), "plain text does not read back");
    if (d->scale() <= DecimalFormat::kMaxFractionDigits) {
        const auto formatted = houseFormat().parse(houseFormat().format(*d));
        fuzz::check(formatted && *formatted == *d, "house format does not read back");
    }
}

void doubles(const uint8_t* data, size_t size) {
    if (size < sizeof(double))
        return;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    // Decimals hold 38 digits after the point and 128 bits in all: every price-sized double fits.
    const auto d = Decimal::fromDouble(value);
    if (value == 0 || (std::fabs(value) >= 1e-20 && std::fabs(value) <= 1e20))
        fuzz::check(d.has_value(), "a price-sized double without decimal");
    if (!std::isfinite(value))
        fuzz::check(!d, "a decimal for an infinite double");
    if (d)
        fuzz::check(d->toDouble() == value, "a double does not survive its decimal");
    if (!std::isfinite(value))
        return;
    const std::string text = TicketNumbers::shortestText(value).toStdString();
    double back = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    fuzz::check(ec == std::errc() && end == text.data() + text.size() && back == value,
                "the ticket's price text does not read back");
}

void pasted(const QString& text) {
    // One reading or a reason, never both. A text has one reading or two that agree, or a typed
    // field reads it the house way where a paste refuses it: what a paste reads, a typed field
    // reads the same.
    NumberText::Reading reading[2];
    for (const auto convention : {NumberText::Convention::House, NumberText::Convention::Paste}) {
        const auto r = NumberText::read(text, QStringLiteral("Cantidad"), convention, true);
        fuzz::check(r.value.has_value() != !r.error.isEmpty(), "a number reading with both or neither");
        reading[convention == NumberText::Convention::Paste] = r;
    }
    if (reading[1].value)
        fuzz::check(reading[0].value && reading[0].value->sameRepresentation(*reading[1].value),
                    "a pasted number that a typed field reads otherwise");
}

void ticket(const QString& text) {
    (void)TicketNumbers::formatearNumero(text);
    (void)TicketNumbers::formatearNumeroBestHit(text);
    (void)TicketNumbers::readProgram(text);
    (void)TicketNumbers::typedShown(text);
    // What the ticket shows it reads back: as the same number while it has few decimals (the
    // shown form keeps at most the decimals a format holds).
    if (const auto shown = NumberText::typed(text)) {
        const QString plain = TicketNumbers::plainText(*shown);
        const qsizetype point = plain.indexOf(QLatin1Char('.'));
        const auto back = NumberText::typed(TicketNumbers::shownQuantity(*shown));
        fuzz::check(back.has_value(), "a shown quantity does not read as a number");
        if (point < 0 || plain.size() - point - 1 <= 8)
            fuzz::check(back && *back == *shown, "a shown quantity does not read back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

// The first byte picks the reader; the rest is its text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        decimals(text);
        break;
    case 1:
        doubles(data + 1, size - 1);
        break;
    case 2:
        pasted(fuzz::utf8(text));
        break;
    default:
        ticket(fuzz::utf8(text));
        break;
    }
    return 0;
}
