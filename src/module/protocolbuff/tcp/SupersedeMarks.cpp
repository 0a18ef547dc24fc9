#include "module/protocolbuff/tcp/SupersedeMarks.h"

#include "module/protocolbuff/tcp/TopicIdentifierHV.h"
#include "module/protocolbuff/tcp/WireFields.h"

#include "marketdata.pb.h"

#include <algorithm>

namespace {

using messages::IncrementalBook;
using messages::Ohlcv;
using messages::Statistic;
using WireFields::kBytes;
using WireFields::kVarint;

// The keys read as the decoder reads the same bytes: a field of the wrong wire type is not the
// field (the decoder keeps it aside), and of a field given twice the last counts; a payload that
// does not read to its end gets no key, so it never overtakes anything.
bool readRefill(std::string_view payload, SupersedeKey& key) {
    std::size_t at = 0;
    WireFields::Field field;
    bool found = false;
    while (at < payload.size()) {
        if (!WireFields::next(payload, at, field))
            return false;
        if (field.number == IncrementalBook::kIdFieldNumber && field.type == kBytes) {
            key.instrument[0] = field.value;
            found = true;
        }
    }
    return found;
}

bool readStatistic(std::string_view payload, SupersedeKey& key) {
    constexpr std::uint64_t kFields[] = {Statistic::kSecurityExchangeFieldNumber, Statistic::kSymbolFieldNumber,
                                         Statistic::kSettlTypeFieldNumber, Statistic::kSecurityTypeFieldNumber};
    constexpr std::uint64_t kTypes[] = {kVarint, kBytes, kVarint, kVarint};
    std::size_t at = 0;
    WireFields::Field field;
    int candles = 0;
    while (at < payload.size()) {
        if (!WireFields::next(payload, at, field))
            return false;
        for (std::size_t i = 0; i < 4; ++i)
            if (field.number == kFields[i] && field.type == kTypes[i])
                key.instrument[i] = field.value;
        if (field.number == Statistic::kOhlcvFieldNumber && field.type == kBytes) {
            std::size_t in = 0;
            WireFields::Field inner;
            while (in < field.value.size()) {
                const std::size_t start = in;
                if (!WireFields::next(field.value, in, inner))
                    return false;
                // With its tag: a candle at time zero (no bytes of its own) is still a candle.
                if (inner.number == Ohlcv::kTFieldNumber && inner.type == kBytes) {
                    key.candle = field.value.substr(start, in - start);
                    ++candles;
                }
            }
        }
    }
    // A candle time given in pieces is their merge, which no single piece's bytes name.
    return candles <= 1;
}

}  // namespace

std::optional<SupersedeKey> SupersedeKey::of(std::string_view frame) {
    const auto topic = TopicIdentifierHV::ofFrame(frame);
    if (!topic)
        return std::nullopt;
    SupersedeKey key;
    key.topic = frame[0];
    const std::string_view payload = frame.substr(1);
    switch (topic->value()) {
    case TopicIdentifierHV::IncrementalBook:
        if (readRefill(payload, key))
            return key;
        return std::nullopt;
    case TopicIdentifierHV::Statistic:
        if (readStatistic(payload, key))
            return key;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

SupersedeMarks::~SupersedeMarks() {
    for (auto& chunk : chunks_)
        delete[] chunk.load(std::memory_order_relaxed);
}

SupersedeMarks::Slot* SupersedeMarks::slot(std::uint32_t mark) const {
    const std::size_t at = mark - 1;
    Slot* chunk = chunks_[at / kChunk].load(std::memory_order_acquire);
    return chunk ? &chunk[at % kChunk] : nullptr;
}

std::uint32_t SupersedeMarks::note(std::string_view frame, std::uint64_t seq) {
    const auto key = SupersedeKey::of(frame);
    if (!key)
        return kNone;
    // Each part behind its length (a varint), so that no two different instruments read alike;
    // reused, so a frame allocates nothing once the key's room is there.
    key_.assign(1, key->topic);
    for (const auto& part : key->instrument) {
        for (std::size_t n = part.size();; n >>= 7) {
            key_.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
            if (n < 0x80)
                break;
        }
        key_.append(part);
    }
    std::uint32_t mark = kNone;
    if (const auto it = index_.find(key_); it != index_.end()) {
        mark = it->second;
    } else {
        if (runs_.size() >= kMaxSlots)
            return kNone;
        const std::size_t at = runs_.size();
        if (at % kChunk == 0)
            chunks_[at / kChunk].store(new Slot[kChunk], std::memory_order_release);
        runs_.push_back(Run{std::string(key->candle)});
        mark = static_cast<std::uint32_t>(at + 1);
        index_.emplace(key_, mark);
        Slot* s = slot(mark);
        s->runStart.store(seq, std::memory_order_relaxed);
        s->newest.store(seq, std::memory_order_release);
        return mark;
    }
    Slot* s = slot(mark);
    Run& run = runs_[mark - 1];
    // A new candle starts a run of its own: the last statistic of the old candle stays.
    if (run.candle != key->candle) {
        run.candle.assign(key->candle);
        s->runStart.store(seq, std::memory_order_relaxed);
    }
    // After the run's start: a reader that sees this number sees the start with it (or a later one).
    s->newest.store(seq, std::memory_order_release);
    return mark;
}

bool SupersedeMarks::overtaken(std::uint32_t mark, std::uint64_t seq) const {
    if (mark == kNone || mark > kMaxSlots)
        return false;
    const Slot* s = slot(mark);
    if (s == nullptr)
        return false;
    const std::uint64_t newest = s->newest.load(std::memory_order_acquire);
    // Read after the newest: its run's start or a later run's, which begins after that newest
    // and so overtakes nothing below it.
    const std::uint64_t start = s->runStart.load(std::memory_order_relaxed);
    return start < seq && seq < newest;
}
