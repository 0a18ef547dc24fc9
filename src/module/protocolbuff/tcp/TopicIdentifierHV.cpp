/*
 * Maps the one-byte topic ids of the server link to names and back. Ids, enum values and name
 * positions are the same number, so an id look-up is a range check and a name look-up a scan. The
 * optional-returning finders do the work; fromId and valueOf wrap them and turn a miss into an
 * exception.
 */
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"

#include <stdexcept>
#include <string>

namespace {

// Position is the only tie between a name and its enum value, so both lists must change together
// and in the same order.
constexpr std::array<std::string_view, TopicIdentifierHV::kCount> kNames = {
    "Trade",
    "TradeGeneral",
    "SnapshotTradeGeneral",
    "Order",
    "News",
    "Subscribe",
    "Unsubscribe",
    "OrderReplaceRequest",
    "OrderCancelRequest",
    "Ping",
    "SnapshotNews",
    "SecurityList",
    "SnapshotPositions",
    "PortfolioResponse",
    "Statistic",
    "Snapshot",
    "Notification",
    "Rejected",
    "PreselectRequest",
    "PreselectResponse",
    "Disconnect",
    "Connect",
    "PreConnect",
    "SnapshotPositionHistory",
    "Patrimonio",
    "Balance",
    "OrderCancelReject",
    "Pong",
    "UserList",
    "User",
    "NewOrderRequest",
    "PortfolioRequest",
    "IncrementalBook",
    "Multibook",
    "Simultaneas",
    "SnapshotSimultaneas",
    "SnapshotBasket",
    "Basket",
    "PositionHistory",
    "SnapshotPrestamos",
    "BolsaStats",
};

// Holds the last enum value to kCount - 1, here 40; it does not compare the order of the names.
static_assert(TopicIdentifierHV::BolsaStats + 1 == TopicIdentifierHV::kCount);

}  // namespace

int TopicIdentifierHV::position() const { return static_cast<int>(value_); }

std::string_view TopicIdentifierHV::name() const { return kNames[static_cast<std::size_t>(value_)]; }

std::optional<TopicIdentifierHV> TopicIdentifierHV::findById(std::int8_t id) noexcept {
    // Ids equal positions, so the look-up is an index; negative bytes and 41..127 find nothing.
    if (id < 0 || static_cast<std::size_t>(id) >= kCount)
        return std::nullopt;
    return TopicIdentifierHV(static_cast<Value>(id));
}

std::optional<TopicIdentifierHV> TopicIdentifierHV::ofFrame(std::string_view frame) noexcept {
    if (frame.empty())
        return std::nullopt;
    // The first byte is reread as signed: 0x20 gives 32, IncrementalBook, while 0xFF gives -1,
    // which findById turns away.
    return findById(static_cast<std::int8_t>(static_cast<unsigned char>(frame[0])));
}

std::optional<TopicIdentifierHV> TopicIdentifierHV::findByName(std::string_view name) noexcept {
    // Linear, at most 41 comparisons; the index of the match is itself the id.
    for (std::size_t i = 0; i < kCount; ++i)
        if (kNames[i] == name)
            return TopicIdentifierHV(static_cast<Value>(i));
    return std::nullopt;
}

TopicIdentifierHV TopicIdentifierHV::fromId(std::int8_t id) {
    if (auto topic = findById(id))
        return *topic;
    throw std::invalid_argument("Unknown topic id: " + std::to_string(static_cast<int>(id)));
}

TopicIdentifierHV TopicIdentifierHV::valueOf(std::string_view name) {
    if (auto topic = findByName(name))
        return *topic;
    throw std::invalid_argument("No topic named " + std::string(name));
}

std::vector<TopicIdentifierHV> TopicIdentifierHV::values() {
    std::vector<TopicIdentifierHV> out;
    out.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        out.emplace_back(static_cast<Value>(i));
    return out;
}
