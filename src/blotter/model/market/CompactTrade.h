#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "marketdata.pb.h"

// A kept trade as one small value: the numbers as they came, the time as two integers, the
// symbol and broker codes as numbers of a process-wide name table, and both ids in one block
// that sits inside the value when short. The lists keep hundreds of thousands of trades over
// a day, and a protobuf message per trade (a heap string per field, the time a message of
// its own) weighed several times what the trade says. Its accessors have the messages' names,
// so the texts come out as they would from the message.
class CompactTrade {
public:
    CompactTrade() = default;
    explicit CompactTrade(const messages::Trade& trade);
    explicit CompactTrade(const messages::TradeGeneral& trade);
    CompactTrade(const CompactTrade& other);
    CompactTrade(CompactTrade&& other) noexcept;
    CompactTrade& operator=(const CompactTrade& other);
    CompactTrade& operator=(CompactTrade&& other) noexcept;
    ~CompactTrade();

    google::protobuf::Timestamp t() const;
    std::int64_t seconds() const { return seconds_; }
    std::int32_t nanos() const { return nanos_; }
    double price() const { return price_; }
    double qty() const { return qty_; }
    double amount() const { return amount_; }
    std::string buyer() const { return std::string(name(Buyer)); }
    std::string seller() const { return std::string(name(Seller)); }
    std::string symbol() const { return std::string(name(Symbol)); }
    std::string_view id() const { return part(IdPart); }
    std::string_view idgenerico() const { return part(IdGenericoPart); }
    messages::SettlType settltype() const { return static_cast<messages::SettlType>(settlType_); }
    messages::SecurityExchangeMarketData securityexchange() const {
        return static_cast<messages::SecurityExchangeMarketData>(exchange_);
    }
    messages::SecurityType securitytype() const { return static_cast<messages::SecurityType>(securityType_); }

    // The message again, field for field.
    messages::Trade toTrade() const;
    messages::TradeGeneral toTradeGeneral() const;

    // Names the table holds at most: codes past it (only a broken feed sends that many) stay
    // in the trade's own block.
    static constexpr std::uint32_t kMaxNames = 1u << 16;
    // Bytes of the ids (and any name not in the table) held inside the value.
    static constexpr std::size_t kInline = 40;

private:
    enum Part { IdPart, IdGenericoPart, SymbolPart, BuyerPart, SellerPart, PartCount };
    enum Name { Symbol, Buyer, Seller, NameCount };
    // A name's number in the table; kInPlace: the name is in the block.
    static constexpr std::uint32_t kInPlace = 0xffffffffu;

    template <typename M>
    void fill(const M& m);
    template <typename M>
    M toMessage() const;
    std::string_view name(Name n) const;
    std::string_view part(int p) const;
    const char* chars() const { return onHeap() ? heap_ : inline_.data(); }
    bool onHeap() const { return ends_[PartCount - 1] > kInline; }
    void assign(const std::array<std::string_view, PartCount>& parts);
    void release();

    std::int64_t seconds_ = 0;
    std::int32_t nanos_ = 0;
    std::int32_t settlType_ = 0;
    std::int32_t exchange_ = 0;
    std::int32_t securityType_ = 0;
    bool hasTime_ = false;
    double price_ = 0;
    double qty_ = 0;
    double amount_ = 0;
    std::array<std::uint32_t, NameCount> names_{kInPlace, kInPlace, kInPlace};
    // Where each part of the block ends; the block is inline while the last end fits.
    std::array<std::uint32_t, PartCount> ends_{};
    union {
        std::array<char, kInline> inline_{};
        char* heap_;
    };
};
