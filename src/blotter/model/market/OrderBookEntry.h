#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>

#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/DecimalFormatSymbols.h"
#include "marketdata.pb.h"
#include "routing.pb.h"

// One price level of one side of a book, turned into display text once, when it is built.
// Immutable after construction, so a row may be built on any thread and shared with the
// views that show it. Rows have no equality of their own: a new book message brings new rows.
class OrderBookEntry {
public:
    // Fallback price pattern for a price that is zero, negative or not a number.
    static constexpr const char* kPatternBkp = "#,##0.0000";
    // Whole-number pattern of the size.
    static constexpr const char* kPatternSize = "#,##0";

    // id: the book's market-data topic; format: the book's current price format (may be
    // absent). Never throws: a level that cannot be formatted is logged and keeps the texts
    // set before the failure.
    OrderBookEntry(std::string id, std::optional<DecimalFormat> format, const std::string& symbol,
                   const std::string& account, const std::string& operatorCode,
                   messages::SecurityExchangeMarketData securityExchange, double price, double size);
    // Same with the book's format shared instead of copied into every row.
    OrderBookEntry(std::string id, std::shared_ptr<const DecimalFormat> format, const std::string& symbol,
                   const std::string& account, const std::string& operatorCode,
                   messages::SecurityExchangeMarketData securityExchange, double price, double size);
    // The row of a level of the book with this id and current price format.
    static OrderBookEntry fromLevel(const std::string& id, const std::shared_ptr<const DecimalFormat>& format,
                                    const messages::DataBook& level);

    // US English symbols: "," groups thousands, "." separates decimals (what the ticket's fields
    // read and write).
    static DecimalFormatSymbols usSymbols();
    // Chilean symbols: "." groups thousands, "," separates decimals (every text the tables show).
    static DecimalFormatSymbols clSymbols();
    // The routing destination of a market-data source, the inverse of
    // IDGenerator::conversorExdestination: BCS -> XSGO, BVC -> XBOG, BVL -> XLIM, ALPACA_MKD ->
    // ALPACA, FH_IBKR -> IB_SMART, MEXC_MKD -> MEXC, BINANCE_MKD -> BINANCE, CRYPTO_MARKET_MKD ->
    // CRYPTO_MARKET; none for a market no order is routed to (NYSE, ...).
    static std::optional<messages::SecurityExchangeRouting> routingOf(messages::SecurityExchangeMarketData source);

    // Display texts; no value when the level could not be formatted.
    const std::optional<QString>& getPrice() const { return price_; }
    const std::optional<QString>& getSize() const { return size_; }
    // The price as the ticket's price field writes it (its tick's decimals, US symbols); no
    // value when the level has no price text.
    std::optional<QString> getTicketPrice() const;
    const QString& getOperator() const { return operator_; }
    const QString& getAccount() const { return account_; }
    const QString& getSymbol() const { return symbol_; }
    // Raw values, for sorting and for readers that need the number.
    double getPriceValue() const { return priceValue_; }
    double getSizeValue() const { return sizeValue_; }
    // The price format of the row: the one of the price's tick when the price is positive,
    // else the one the book passed in (possibly absent).
    // Null when absent. Formats are shared: one object per pattern serves every row.
    const DecimalFormat* getDecimalFormat() const { return decimalFormat_.get(); }
    const DecimalFormat& getDecimalFormatBkp() const;
    std::optional<messages::SecurityExchangeMarketData> getSecurityExchangeMarketData() const { return exchange_; }
    std::optional<messages::SecurityExchangeRouting> getSecurityExchangeRouting() const { return routing_; }
    const std::string& getId() const { return id_; }

    // Whether fromLevel(getId(), format, level) would make this same row.
    bool sameLevel(const messages::DataBook& level, const DecimalFormat* format) const;

private:
    std::optional<QString> price_;
    std::optional<QString> size_;
    std::shared_ptr<const DecimalFormat> decimalFormat_;
    QString operator_;
    QString account_;
    QString symbol_;
    std::optional<messages::SecurityExchangeMarketData> exchange_;
    std::optional<messages::SecurityExchangeRouting> routing_;
    std::string id_;
    double priceValue_ = 0;
    double sizeValue_ = 0;
    const DecimalFormat* givenFormat_ = nullptr;  // the book's, as passed in
};
