/*
 * Turns routing entries, single texts cut at their dashes, into values for an order ticket.
 * Filling keeps one entry per destination name, and the order of the keys is worked out from text
 * hashes when asked for. Choosing takes the selected destination's entry or falls back to the
 * first key; reading an entry then parses its positions one by one, so a bad name costs only its
 * own value. Problems are logged and also handed back with the result.
 */
#include "blotter/order/DefaultRouting.h"

#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <QtCore/QSet>

#include <algorithm>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.LanzadorController");
    return logger;
}

// The log gets the escaped text while the caller's list gets it as it came. Logging comes first
// because the text is then moved away.
void warn(std::vector<std::string>& into, std::string text, const char* reason = nullptr) {
    if (reason)
        BLOG_WARN(log(), "{} ({})", LogText::escaped(text), reason);
    else
        BLOG_WARN(log(), "{}", LogText::escaped(text));
    into.push_back(std::move(text));
}

void error(std::vector<std::string>& into, std::string text, const char* reason) {
    BLOG_ERROR(log(), "{} ({})", LogText::escaped(text), reason);
    into.push_back(std::move(text));
}

// The value of an enumeration named exactly by text; none (and the warning) otherwise.
template <typename E, typename Parse>
std::optional<E> named(const QString& text, Parse parse, const char* warning, std::vector<std::string>& warnings) {
    E value{};
    if (parse(text.toStdString(), &value))
        return value;
    std::string w = warning;
    // The message must hold "{}": without it find gives npos and replace throws.
    w.replace(w.find("{}"), 2, text.toStdString());
    warn(warnings, std::move(w));
    return std::nullopt;
}

}  // namespace

// "A-B--" gives A and B, while "A--B" keeps its empty middle so that later positions do not shift.
// An entry whose ninth position is empty therefore comes out short, and a text made only of dashes
// gives an empty list.
QStringList DefaultRouting::split(const QString& entry) {
    if (entry.isEmpty())
        return {QString()};
    QStringList parts = entry.split(u'-', Qt::KeepEmptyParts);
    while (!parts.isEmpty() && parts.back().isEmpty())
        parts.removeLast();
    return parts;
}

// The sum wraps at 32 bits, and the bucket order depends on that. "AB" gives 31 * 65 + 66 = 2081.
std::uint32_t DefaultRouting::textHash(const QString& text) {
    std::uint32_t h = 0;
    for (const QChar c : text)
        h = 31 * h + c.unicode();
    return h;
}

// The mask needs a power of two, which 16 and its doublings are. XSGO hashes to 2703651, whose
// high half is 41; their low four bits, 3 and 9, XOR to 10, so it falls in bucket 10 of 16.
int DefaultRouting::bucketOf(const QString& key, int buckets) {
    const std::uint32_t h = textHash(key);
    return static_cast<int>((h ^ (h >> 16)) & static_cast<std::uint32_t>(buckets - 1));
}

// The bucket count stays, so a map that once grew keeps its wider key order after a refill.
void DefaultRouting::clear() { entries_.clear(); }

std::vector<std::string> DefaultRouting::fill(const google::protobuf::RepeatedPtrField<std::string>& entries) {
    clear();
    std::vector<std::string> warnings;
    QSet<QString> seen;
    for (const std::string& raw : entries) {
        const QString text = QString::fromStdString(raw);
        if (seen.contains(text))
            continue;
        // Noted before the positions are counted, so a repeated bad text warns once.
        seen.insert(text);
        const QStringList positions = split(text);
        if (positions.size() < kPositions) {
            warn(warnings, "DefaultRouting inválido (se esperan 9 campos): " + raw);
            continue;
        }
        const QString& key = positions.front();
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        if (it != entries_.end()) {
            // The entry keeps its place in the list, and so its rank among keys of the same
            // bucket.
            it->positions = positions;
            continue;
        }
        // Twelve keys still fit 16 buckets (48 is not above 48); the thirteenth makes them 32.
        entries_.push_back(Entry{key, positions});
        // More keys than three quarters of the buckets doubles them; emptying never halves.
        if (entries_.size() * 4 > static_cast<std::size_t>(buckets_) * 3)
            buckets_ *= 2;
    }
    return warnings;
}

bool DefaultRouting::contains(const QString& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

std::optional<QStringList> DefaultRouting::entry(const QString& key) const {
    for (const Entry& e : entries_)
        if (e.key == key)
            return e.positions;
    return std::nullopt;
}

QStringList DefaultRouting::keys() const {
    std::vector<const Entry*> order;
    for (const Entry& e : entries_)
        order.push_back(&e);
    // The sort must be stable to keep the put order within a bucket. Buckets follow the present
    // count, so growth can reorder keys put earlier.
    std::stable_sort(order.begin(), order.end(), [this](const Entry* a, const Entry* b) {
        return bucketOf(a->key, buckets_) < bucketOf(b->key, buckets_);
    });
    QStringList keys;
    for (const Entry* e : order)
        keys.push_back(e->key);
    return keys;
}

std::optional<QString> DefaultRouting::firstKey() const {
    const QStringList all = keys();
    if (all.isEmpty())
        return std::nullopt;
    return all.front();
}

RoutingChoice DefaultRouting::choose(std::optional<messages::SecurityExchangeRouting> selected) const {
    RoutingChoice choice;
    if (selected) {
        const QString name = QString::fromStdString(messages::SecurityExchangeRouting_Name(*selected));
        // A number outside the enumeration has an empty name, which must not match an entry stored
        // under an empty key.
        if (!name.isEmpty() && contains(name)) {
            choice.key = name;
            choice.destination = selected;
            return choice;
        }
    }
    const auto first = firstKey();
    if (!first)
        return choice;
    messages::SecurityExchangeRouting destination{};
    // Only the first key is tried: when it names no destination, key stays none and the other
    // entries are not looked at.
    if (!messages::SecurityExchangeRouting_Parse(first->toStdString(), &destination)) {
        warn(choice.warnings, "SecurityExchangeRouting inválido en default: " + first->toStdString(),
             "no es un destino");
        return choice;
    }
    choice.key = first;
    choice.selectDestination = true;
    choice.destination = destination;
    return choice;
}

RoutingDefaults DefaultRouting::read(const QStringList& entry) {
    RoutingDefaults d;
    if (entry.size() < kPositions) {
        error(d.warnings,
              "Error aplicando DefaultRouting para " + (entry.isEmpty() ? std::string() : entry.front().toStdString()),
              "se esperan 9 campos");
        return d;
    }
    // Position 0 is left to the caller. Account and operator code are taken even when empty,
    // without a warning.
    d.acAccount = entry[1];
    d.currency =
        named<messages::Currency>(entry[2], messages::Currency_Parse, "Currency inválida en default: {}", d.warnings);
    d.cOperador = entry[3];
    d.tifOrder = named<messages::Tif>(entry[4], messages::Tif_Parse, "TIF inválido en default: {}", d.warnings);
    d.typeOrder =
        named<messages::OrdType>(entry[5], messages::OrdType_Parse, "OrdType inválido en default: {}", d.warnings);
    d.settltypeOrder = named<messages::SettlType>(entry[6], messages::SettlType_Parse,
                                                  "SettlType inválido en default: {}", d.warnings);
    d.brokerOrder =
        named<messages::ExecBroker>(entry[7], messages::ExecBroker_Parse, "Broker inválido en default: {}", d.warnings);
    d.handInstOrder = named<messages::HandlInst>(entry[8], messages::HandlInst_Parse,
                                                 "HandlInst inválido en default: {}", d.warnings);
    return d;
}

RoutingDefaults DefaultRouting::applyDefaultRoutingForKey(const QString& key) const {
    const auto positions = entry(key);
    messages::SecurityExchangeRouting destination{};
    if (!positions || !messages::SecurityExchangeRouting_Parse(positions->front().toStdString(), &destination)) {
        RoutingDefaults none;
        error(none.warnings, "Error aplicando DefaultRouting para " + key.toStdString(),
              positions ? "destino desconocido" : "sin entrada");
        return none;
    }
    RoutingDefaults d = read(*positions);
    d.secExchOrder = destination;
    return d;
}
