/*
 * Turns one order book level into the texts a book row shows. The constructor does the formatting
 * once, choosing the price's decimals from the tick for its exchange, and keeps the numeric price
 * beside the text. getTicketPrice() formats that number again with US separators, and
 * sameDisplay() compares the finished texts.
 */
#include "blotter/model/OrderBookEntry.h"

#include "module/protocolbuff/generator/IDGenerator.h"

#include <stdexcept>

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/LogConfig.h"

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.OrderBookEntry");
    return logger;
}

// format() is const and stateless, so one shared object serves every thread.
const DecimalFormat& sizeFormat() {
    static const DecimalFormat format(OrderBookEntry::kPatternSize, OrderBookEntry::clSymbols());
    return format;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

DecimalFormatSymbols OrderBookEntry::usSymbols() {
    DecimalFormatSymbols symbols;
    symbols.decimalSeparator = ".";
    symbols.groupingSeparator = ",";
    return symbols;
}

DecimalFormatSymbols OrderBookEntry::clSymbols() {
    DecimalFormatSymbols symbols;
    symbols.decimalSeparator = ",";
    symbols.groupingSeparator = ".";
    return symbols;
}

std::optional<messages::SecurityExchangeRouting> OrderBookEntry::routingOf(
    messages::SecurityExchangeMarketData source) {
    // The inverse of the destination-to-market table, so every market an order can be routed to
    // gives its destination back (the first destination in declaration order: BCS gives XSGO).
    const auto* values = messages::SecurityExchangeRouting_descriptor();
    for (int i = 0; i < values->value_count(); ++i) {
        // value(i) goes by position in the declaration, which need not equal the enum's number, so
        // the number is read from the descriptor before the cast.
        const auto routing = static_cast<messages::SecurityExchangeRouting>(values->value(i)->number());
        if (IDGenerator::conversorExdestination(routing) == source)
            return routing;
    }
    return std::nullopt;
}

OrderBookEntry::OrderBookEntry(std::string id, std::optional<DecimalFormat> format, const std::string& symbol,
                               const std::string& account, const std::string& operatorCode,
                               messages::SecurityExchangeMarketData securityExchange, double price, double size)
    : decimalFormat_(std::move(format)),
      decimalFormatBkp_(kPatternBkp, clSymbols()),
      id_(std::move(id)),
      priceValue_(price),
      sizeValue_(size) {
    // A std::exception is logged and does not leave the constructor. The plain texts come first so
    // that they survive a failed price; price_ and size_ then stay unassigned.
    try {
        symbol_ = text(symbol);
        operator_ = text(operatorCode);
        account_ = text(account);
        exchange_ = securityExchange;
        routing_ = routingOf(securityExchange);
        // Zero, negative and NaN prices all fail this test and take the fallback pattern, with no
        // tick lookup.
        if (price > 0) {
            const auto decimal = Decimal::fromDouble(price);
            if (!decimal)
                throw std::invalid_argument("el precio no tiene forma decimal");
            DecimalFormat priceFormat =
                NumberGenerator::formetByticks(Ticks::conversorExdestination(securityExchange, *decimal));
            // The symbols change only the separators: with grouping and two decimals, 1234.5 reads
            // "1.234,50".
            priceFormat.setDecimalFormatSymbols(clSymbols());
            price_ = text(priceFormat.format(price));
            // Replaces the format passed in by the caller, and only once the price has been
            // formatted; after an exception the caller's format is still there.
            decimalFormat_ = std::move(priceFormat);
        } else {
            price_ = text(decimalFormatBkp_.format(price));
        }
        size_ = text(sizeFormat().format(size));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "price is {} ", price);
        BLOG_ERROR(log(), "{}", e.what());
    }
}

OrderBookEntry OrderBookEntry::fromLevel(const std::string& id, const std::optional<DecimalFormat>& format,
                                         const messages::DataBook& level) {
    return OrderBookEntry(id, format, level.symbol(), level.account(), level.operator_(), level.securityexchange(),
                          level.price(), level.size());
}

std::optional<QString> OrderBookEntry::getTicketPrice() const {
    // No price text means the constructor failed before or while formatting the price, so there is
    // nothing to offer.
    if (!price_)
        return std::nullopt;
    // Works on a copy, so the entry's own format keeps its Chilean separators. The choice mirrors
    // the constructor's, which gives the same decimals as the row: "1.234,50" there becomes
    // "1,234.50" here.
    DecimalFormat format = priceValue_ > 0 && decimalFormat_ ? *decimalFormat_ : decimalFormatBkp_;
    format.setDecimalFormatSymbols(usSymbols());
    return text(format.format(priceValue_));
}

bool OrderBookEntry::sameDisplay(const OrderBookEntry& other) const {
    // Compares texts, not numbers: with two decimals, 10.001 and 10.002 both read "10,00" and
    // count as equal. The id and the exchange take no part.
    return price_ == other.price_ && size_ == other.size_ && operator_ == other.operator_ &&
           account_ == other.account_ && symbol_ == other.symbol_;
}
