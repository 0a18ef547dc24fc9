#pragma once

#include "routing.pb.h"

#include <google/protobuf/repeated_field.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The values one default-routing entry gives the ticket's selectors, one step each: a
// position that names no value of its type is none here (and its warning is in warnings),
// and the steps after it still apply. Account and operator code are the entry's texts; the
// ticket selects them only when its list holds them. The enumeration values are selected
// whether or not the selector offers them.
struct RoutingDefaults {
    std::optional<messages::SecurityExchangeRouting> secExchOrder;  // position 0
    std::optional<QString> acAccount;                               // 1
    std::optional<messages::Currency> currency;                     // 2
    std::optional<QString> cOperador;                               // 3
    std::optional<messages::Tif> tifOrder;                          // 4
    std::optional<messages::OrdType> typeOrder;                     // 5
    std::optional<messages::SettlType> settltypeOrder;              // 6
    std::optional<messages::ExecBroker> brokerOrder;                // 7
    std::optional<messages::HandlInst> handInstOrder;               // 8
    // Logged already: the warnings of the positions, or the error that skipped the entry.
    std::vector<std::string> warnings;
};

// What applyDefaultRoutingFromMapOrFirst does: apply the entry under key (none: nothing),
// after selecting its destination when selectDestination is set (the map's first entry).
struct RoutingChoice {
    std::optional<QString> key;
    bool selectDestination = false;
    std::optional<messages::SecurityExchangeRouting> destination;
    std::vector<std::string> warnings;
};

// The ticket's default-routing map (`deaultoForm`): the user's entries
// "DEST-ACCOUNT-CURRENCY-OPCODE-TIF-ORDTYPE-SETTL-BROKER-HANDLINST" keyed by their destination
// name. Its "first key" follows the iteration order the server-side tables were written
// for: keys by ascending hash bucket (16 buckets, doubling past three quarters full, never
// shrinking), keys of one bucket in the order they were first put. So entries for XSGO and
// IB_SMART give IB_SMART first. UI thread only.
class DefaultRouting {
public:
    static constexpr int kPositions = 9;

    // An entry cut at every "-"; empty segments at the end dropped, other empty segments kept.
    static QStringList split(const QString& entry);

    // Empties the map and fills it: each distinct text once, in list order; an entry of
    // fewer than nine positions is skipped with the warning
    // "DefaultRouting inválido (se esperan 9 campos): {}"; a later entry for the same
    // destination replaces the earlier one. Returns the warnings (also logged).
    std::vector<std::string> fill(const google::protobuf::RepeatedPtrField<std::string>& entries);
    void clear();

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    bool contains(const QString& key) const;
    // All positions of the entry under key, position 0 included.
    std::optional<QStringList> entry(const QString& key) const;
    // The keys in the map's iteration order; firstKey is the first of them.
    QStringList keys() const;
    std::optional<QString> firstKey() const;
    int bucketCount() const { return buckets_; }

    // applyDefaultRoutingFromMapOrFirst: the selected destination's entry when the map has
    // one; otherwise the first key's entry, whose destination is then selected first; an
    // empty map gives nothing; a first key that names no destination gives nothing and the
    // warning "SecurityExchangeRouting inválido en default: {}".
    RoutingChoice choose(std::optional<messages::SecurityExchangeRouting> selected) const;

    // applyDefaultRoutingForKey: the values of the entry under key, positions 0 to 8. A key
    // not in the map, or a position 0 that names no destination, gives nothing and the error
    // "Error aplicando DefaultRouting para {}".
    RoutingDefaults applyDefaultRoutingForKey(const QString& key) const;

    // The values of an entry's positions 1 to 8 (the destination reaction), with the
    // warnings "Currency inválida en default: {}", "TIF inválido en default: {}",
    // "OrdType inválido en default: {}", "SettlType inválido en default: {}",
    // "Broker inválido en default: {}", "HandlInst inválido en default: {}".
    static RoutingDefaults read(const QStringList& entry);

    // The 32-bit text hash the bucket order is built on (h = 31 * h + UTF-16 unit).
    static std::uint32_t textHash(const QString& text);
    static int bucketOf(const QString& key, int buckets);

private:
    struct Entry {
        QString key;
        QStringList positions;
    };
    std::vector<Entry> entries_;  // in the order of first put
    int buckets_ = 16;
};
