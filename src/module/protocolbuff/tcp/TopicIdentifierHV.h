#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The fixed table of the server link's topics. A topic bears the schema name of one message type
// (simple name, no package) and the signed one-byte id written as the first byte of every frame.
// The ids are 0 to 40 in table order. Immutable; safe to read from any thread.
class TopicIdentifierHV {
public:
    enum Value : std::int8_t {
        Trade = 0,
        TradeGeneral,
        SnapshotTradeGeneral,
        Order,
        News,
        Subscribe,
        Unsubscribe,
        OrderReplaceRequest,
        OrderCancelRequest,
        Ping,
        SnapshotNews,
        SecurityList,
        SnapshotPositions,
        PortfolioResponse,
        Statistic,
        Snapshot,
        Notification,
        Rejected,
        PreselectRequest,
        PreselectResponse,
        Disconnect,
        Connect,
        PreConnect,
        SnapshotPositionHistory,
        Patrimonio,
        Balance,
        OrderCancelReject,
        Pong,
        UserList,
        User,
        NewOrderRequest,
        PortfolioRequest,
        IncrementalBook,
        Multibook,
        Simultaneas,
        SnapshotSimultaneas,
        SnapshotBasket,
        Basket,
        PositionHistory,
        SnapshotPrestamos,
        BolsaStats,
    };
    static constexpr std::size_t kCount = 41;

    constexpr TopicIdentifierHV(Value value) : value_(value) {}

    // The id written on the wire.
    constexpr std::int8_t id() const { return static_cast<std::int8_t>(value_); }
    // 0-based place in the table.
    int position() const;
    // The topic's name, equal to the schema name of its message type.
    std::string_view name() const;
    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    // The topic whose id equals `id`. Throws std::invalid_argument "Unknown topic id: <id>"
    // (signed decimal) for an id outside the table.
    static TopicIdentifierHV fromId(std::int8_t id);
    // The topic with exactly this name (case-sensitive). Throws std::invalid_argument otherwise.
    static TopicIdentifierHV valueOf(std::string_view name);
    // A fresh copy of the table in table order.
    static std::vector<TopicIdentifierHV> values();

    // Non-throwing look-ups for hot paths.
    static std::optional<TopicIdentifierHV> findById(std::int8_t id) noexcept;
    static std::optional<TopicIdentifierHV> findByName(std::string_view name) noexcept;
    // The topic a frame of the server link names in its first byte; none for an empty frame or
    // an unknown id.
    static std::optional<TopicIdentifierHV> ofFrame(std::string_view frame) noexcept;

private:
    Value value_;
};
