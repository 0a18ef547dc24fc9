#include "blotter/model/market/CompactTrade.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// Symbols and broker codes: a few thousand names serve every trade of the day. Entries are
// never removed, so a number handed out stays valid and its text stays in place.
class NameTable {
public:
    static NameTable& instance() {
        // Never destroyed: lists may be let go while static objects go away at exit.
        static auto* table = new NameTable();
        return *table;
    }

    // The name's number, or none when the table is full or the name is long.
    std::optional<std::uint32_t> find(std::string_view text) {
        if (text.size() > kLongest)
            return std::nullopt;
        // Each thread remembers the numbers it was given: the pipeline's workers name three
        // things per trade, and one shared lock for them all cost more than the rest of a trade.
        // Bounded as the table is; its keys are the table's own texts, which stay in place.
        thread_local std::unordered_map<std::string_view, std::uint32_t> known;
        if (const auto it = known.find(text); it != known.end())
            return it->second;
        const auto number = findShared(text);
        if (number)
            known.emplace(name(*number), *number);
        return number;
    }

    std::string_view name(std::uint32_t number) {
        std::lock_guard lock(mutex_);
        return number < names_.size() ? std::string_view(names_[number]) : std::string_view();
    }

private:
    std::optional<std::uint32_t> findShared(std::string_view text) {
        std::lock_guard lock(mutex_);
        if (const auto it = numbers_.find(text); it != numbers_.end())
            return it->second;
        if (names_.size() >= CompactTrade::kMaxNames)
            return std::nullopt;
        const auto number = static_cast<std::uint32_t>(names_.size());
        const std::string& kept = names_.emplace_back(text);
        numbers_.emplace(std::string_view(kept), number);
        return number;
    }

    // A symbol or a code, not a free text.
    static constexpr std::size_t kLongest = 32;

    std::mutex mutex_;
    std::deque<std::string> names_;  // a deque keeps its strings in place as it grows
    std::unordered_map<std::string_view, std::uint32_t> numbers_;
};

std::uint32_t clampedSize(std::size_t size) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max() / 8));
}

}  // namespace

CompactTrade::CompactTrade(const messages::Trade& trade) { fill(trade); }
CompactTrade::CompactTrade(const messages::TradeGeneral& trade) { fill(trade); }

template <typename M>
void CompactTrade::fill(const M& m) {
    hasTime_ = m.has_t();
    seconds_ = m.t().seconds();
    nanos_ = m.t().nanos();
    settlType_ = static_cast<std::int32_t>(m.settltype());
    exchange_ = static_cast<std::int32_t>(m.securityexchange());
    securityType_ = static_cast<std::int32_t>(m.securitytype());
    price_ = m.price();
    qty_ = m.qty();
    amount_ = m.amount();
    std::array<std::string_view, PartCount> parts{m.id(), m.idgenerico(), {}, {}, {}};
    const std::pair<Name, const std::string*> named[] = {
        {Symbol, &m.symbol()}, {Buyer, &m.buyer()}, {Seller, &m.seller()}};
    for (const auto& [n, text] : named) {
        if (const auto number = NameTable::instance().find(*text))
            names_[n] = *number;
        else
            parts[static_cast<std::size_t>(SymbolPart) + static_cast<std::size_t>(n)] = *text;
    }
    assign(parts);
}

void CompactTrade::assign(const std::array<std::string_view, PartCount>& parts) {
    std::uint32_t end = 0;
    for (int p = 0; p < PartCount; ++p) {
        end += clampedSize(parts[static_cast<std::size_t>(p)].size());
        ends_[static_cast<std::size_t>(p)] = end;
    }
    char* to = inline_.data();
    if (end > kInline) {
        heap_ = new char[end];
        to = heap_;
    }
    std::uint32_t at = 0;
    for (int p = 0; p < PartCount; ++p) {
        const auto size = ends_[static_cast<std::size_t>(p)] - at;
        if (size > 0)
            std::memcpy(to + at, parts[static_cast<std::size_t>(p)].data(), size);
        at += size;
    }
}

void CompactTrade::release() {
    if (onHeap())
        delete[] heap_;
    ends_ = {};
    inline_ = {};
}

CompactTrade::CompactTrade(const CompactTrade& other)
    : seconds_(other.seconds_),
      nanos_(other.nanos_),
      settlType_(other.settlType_),
      exchange_(other.exchange_),
      securityType_(other.securityType_),
      hasTime_(other.hasTime_),
      price_(other.price_),
      qty_(other.qty_),
      amount_(other.amount_),
      names_(other.names_),
      ends_(other.ends_) {
    if (other.onHeap()) {
        heap_ = new char[ends_[PartCount - 1]];
        std::memcpy(heap_, other.heap_, ends_[PartCount - 1]);
    } else {
        inline_ = other.inline_;
    }
}

CompactTrade::CompactTrade(CompactTrade&& other) noexcept
    : seconds_(other.seconds_),
      nanos_(other.nanos_),
      settlType_(other.settlType_),
      exchange_(other.exchange_),
      securityType_(other.securityType_),
      hasTime_(other.hasTime_),
      price_(other.price_),
      qty_(other.qty_),
      amount_(other.amount_),
      names_(other.names_),
      ends_(other.ends_) {
    if (other.onHeap()) {
        heap_ = other.heap_;
        // The other one is left empty, not freeing the block it gave away.
        other.ends_ = {};
        other.inline_ = {};
    } else {
        inline_ = other.inline_;
    }
}

CompactTrade& CompactTrade::operator=(const CompactTrade& other) {
    if (this != &other) {
        CompactTrade copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CompactTrade& CompactTrade::operator=(CompactTrade&& other) noexcept {
    if (this == &other)
        return *this;
    release();
    seconds_ = other.seconds_;
    nanos_ = other.nanos_;
    settlType_ = other.settlType_;
    exchange_ = other.exchange_;
    securityType_ = other.securityType_;
    hasTime_ = other.hasTime_;
    price_ = other.price_;
    qty_ = other.qty_;
    amount_ = other.amount_;
    names_ = other.names_;
    ends_ = other.ends_;
    if (other.onHeap()) {
        heap_ = other.heap_;
        other.ends_ = {};
        other.inline_ = {};
    } else {
        inline_ = other.inline_;
    }
    return *this;
}

CompactTrade::~CompactTrade() {
    if (onHeap())
        delete[] heap_;
}

std::string_view CompactTrade::part(int p) const {
    const auto at = p == 0 ? 0u : ends_[static_cast<std::size_t>(p - 1)];
    return {chars() + at, ends_[static_cast<std::size_t>(p)] - at};
}

std::string_view CompactTrade::name(Name n) const {
    const auto number = names_[static_cast<std::size_t>(n)];
    return number == kInPlace ? part(SymbolPart + static_cast<int>(n)) : NameTable::instance().name(number);
}

google::protobuf::Timestamp CompactTrade::t() const {
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(seconds_);
    stamp.set_nanos(nanos_);
    return stamp;
}

template <typename M>
M CompactTrade::toMessage() const {
    M m;
    if (hasTime_)
        *m.mutable_t() = t();
    m.set_price(price_);
    m.set_qty(qty_);
    m.set_amount(amount_);
    m.set_buyer(buyer());
    m.set_seller(seller());
    m.set_id(std::string(id()));
    m.set_symbol(symbol());
    m.set_settltype(settltype());
    m.set_securityexchange(securityexchange());
    m.set_securitytype(securitytype());
    m.set_idgenerico(std::string(idgenerico()));
    return m;
}

messages::Trade CompactTrade::toTrade() const { return toMessage<messages::Trade>(); }
messages::TradeGeneral CompactTrade::toTradeGeneral() const { return toMessage<messages::TradeGeneral>(); }
