/*
 * Turns raw book levels into rows of display text and maps market-data sources to routing
 * destinations. Construction does the formatting: it picks a price format from the tick of the
 * price, takes the shared size or fallback format otherwise, and stores the finished strings.
 * Formats and the routing table live in function-local statics that all rows share, and the one
 * that grows after its creation is guarded by a mutex. sameLevel() later compares a stored row
 * with a raw level, so a caller can tell an unchanged level without formatting it again.
 */
#include "blotter/model/market/OrderBookEntry.h"

#include "module/protocolbuff/generator/IDGenerator.h"

#include <bit>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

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

const DecimalFormat& bkpFormat() {
    static const DecimalFormat format(OrderBookEntry::kPatternBkp, OrderBookEntry::clSymbols());
    return format;
}

// The price format of a tick, made once per pattern: building one parses its pattern, and a
// book's rows would otherwise build one per level on every refill.
std::shared_ptr<const DecimalFormat> priceFormatOf(const Decimal& tick) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const DecimalFormat>> byPattern;
    // The pattern is worked out before the lock is taken, so the mutex covers only the map and the
    // rare build of a new format.
    const std::string pattern = NumberGenerator::patternByTick(tick);
    std::lock_guard lock(mutex);
    // The lookup inserts an empty pointer for a new pattern. If building the format throws, that
    // empty slot stays and the next call with the pattern tries again.
    auto& format = byPattern[pattern];
    if (!format) {
        DecimalFormat made = NumberGenerator::formetByticks(tick);
        // The symbols are set while the format is still a local object; once it is in the map it
        // is shared as const and other threads may be reading it.
        made.setDecimalFormatSymbols(OrderBookEntry::clSymbols());
        format = std::make_shared<const DecimalFormat>(std::move(made));
    }
    return format;
}

std::optional<messages::SecurityExchangeRouting> cachedRoutingOf(messages::SecurityExchangeMarketData source) {
    // The enumeration is small and fixed: one slot per value, filled on first use.
    static const auto table = [] {
        // The whole table is built during the static's initialization, which C++ runs once even
        // with several threads arriving. After that it is only read, so lookups need no lock.
        std::unordered_map<int, std::optional<messages::SecurityExchangeRouting>> out;
        const auto* values = messages::SecurityExchangeMarketData_descriptor();
        for (int i = 0; i < values->value_count(); ++i) {
            const auto v = static_cast<messages::SecurityExchangeMarketData>(values->value(i)->number());
            out[values->value(i)->number()] = OrderBookEntry::routingOf(v);
        }
        return out;
    }();
    const auto it = table.find(static_cast<int>(source));
    // A number outside the enumeration has no slot and takes the slow scan. A known market without
    // a destination does have a slot, holding an empty optional, so it is not scanned again.
    return it != table.end() ? it->second : OrderBookEntry::routingOf(source);
}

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
        const auto routing = static_cast<messages::SecurityExchangeRouting>(values->value(i)->number());
        if (IDGenerator::conversorExdestination(routing) == source)
            return routing;
    }
    return std::nullopt;
}

const DecimalFormat& OrderBookEntry::getDecimalFormatBkp() const { return bkpFormat(); }

// Wraps the caller's format in a shared pointer and delegates; an absent format becomes a null
// pointer, which the other constructor accepts.
OrderBookEntry::OrderBookEntry(std::string id, std::optional<DecimalFormat> format, const std::string& symbol,
                               const std::string& account, const std::string& operatorCode,
                               messages::SecurityExchangeMarketData securityExchange, double price, double size)
    : OrderBookEntry(std::move(id), format ? std::make_shared<const DecimalFormat>(std::move(*format)) : nullptr,
                     symbol, account, operatorCode, securityExchange, price, size) {}

// Members initialize in declaration order, and decimalFormat_ is declared before givenFormat_, so
// the address is read from a pointer already set. Moving givenFormat_ above it in the class would
// break this.
OrderBookEntry::OrderBookEntry(std::string id, std::shared_ptr<const DecimalFormat> format, const std::string& symbol,
                               const std::string& account, const std::string& operatorCode,
                               messages::SecurityExchangeMarketData securityExchange, double price, double size)
    : decimalFormat_(std::move(format)),
      id_(std::move(id)),
      priceValue_(price),
      sizeValue_(size),
      givenFormat_(decimalFormat_.get()) {
    // The order of the steps decides what survives a failure: symbol, operator, account and
    // exchange come first, then price, then size. A price that fails therefore leaves the size
    // without text too, while the raw numbers stay readable.
    try {
        symbol_ = text(symbol);
        operator_ = text(operatorCode);
        account_ = text(account);
        exchange_ = securityExchange;
        routing_ = cachedRoutingOf(securityExchange);
        // NaN fails this comparison and so takes the fallback branch with zero and negatives. A
        // price of 0 becomes "0,0000" there, and decimalFormat_ keeps the book's format.
        if (price > 0) {
            const auto decimal = Decimal::fromDouble(price);
            // The handler at the end of this constructor catches this, so it ends in the log and
            // not at the caller.
            if (!decimal)
                throw std::invalid_argument("el precio no tiene forma decimal");
            auto priceFormat = priceFormatOf(Ticks::conversorExdestination(securityExchange, *decimal));
            price_ = text(priceFormat->format(price));
            decimalFormat_ = std::move(priceFormat);
        } else {
            price_ = text(bkpFormat().format(price));
        }
        // A size of 1500 becomes "1.500".
        size_ = text(sizeFormat().format(size));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "price is {} ", price);
        BLOG_ERROR(log(), "{}", e.what());
    }
}

OrderBookEntry OrderBookEntry::fromLevel(const std::string& id, const std::shared_ptr<const DecimalFormat>& format,
                                         const messages::DataBook& level) {
    return OrderBookEntry(id, format, level.symbol(), level.account(), level.operator_(), level.securityexchange(),
                          level.price(), level.size());
}

std::optional<QString> OrderBookEntry::getTicketPrice() const {
    if (!price_)
        return std::nullopt;
    // Works on a copy, because the stored format is shared with other rows and must keep its
    // Chilean symbols. A price of -1234.5 reads "-1.234,5000" in the table and "-1,234.5000" here.
    DecimalFormat format = priceValue_ > 0 && decimalFormat_ ? *decimalFormat_ : bkpFormat();
    format.setDecimalFormatSymbols(usSymbols());
    return text(format.format(priceValue_));
}

bool OrderBookEntry::sameLevel(const messages::DataBook& level, const DecimalFormat* format) const {
    // Bit for bit: a NaN or a signed zero is the same level only as itself.
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // Compares the UTF-16 text with the message's UTF-8 bytes directly, without building a QString
    // for each field of each level.
    const auto sameText = [](const QString& text, const std::string& raw) {
        return QAnyStringView::equal(text, QUtf8StringView(raw));
    };
    // A positive price is shown in its own tick's format; any other in the book's.
    return same(priceValue_, level.price()) && same(sizeValue_, level.size()) &&
           (priceValue_ > 0 || givenFormat_ == format) && exchange_ == level.securityexchange() &&
           sameText(symbol_, level.symbol()) && sameText(account_, level.account()) &&
           sameText(operator_, level.operator_());
}
