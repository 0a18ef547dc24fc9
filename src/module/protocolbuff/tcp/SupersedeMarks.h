#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a frame replaces, read from its encoding without decoding it: a book refill replaces the
// refill of its instrument (IncrementalBook.id), a statistic the statistic of its instrument
// (exchange, symbol, settlement, security type) with the same candle time. The views point into
// the frame. Nothing else is replaced by a later frame: trades, reports and every other kind add
// to what the terminal shows.
struct SupersedeKey {
    char topic = 0;
    std::array<std::string_view, 4> instrument;
    // The statistic's candle time as encoded, its tag included; empty for a refill or a
    // statistic without a candle.
    std::string_view candle;

    // None for a kind nothing replaces, or a payload that does not read as its fields.
    static std::optional<SupersedeKey> of(std::string_view frame);
};

// Which refills and statistics read from the link a newer frame of the same key has overtaken,
// so that the parse actors skip them before decoding and the client actors before applying: the
// newer one replaces them before any display frame could show them. The link's reader notes
// every bulk frame (one writer, under the inbound queue's lock) and gives it a mark; the actors
// ask with the mark and the frame's arrival number from any thread.
//
// Per instrument and kind one slot holds the newest number read and where its run of the same
// candle began. A frame is overtaken when a newer one of its run was read; the first frame of a
// run never is (the first statistic of an instrument sets its price format, and a statistic at a
// candle's turn keeps that candle's last values), nor is a frame of a run that has ended. The
// slots are bounded; past kMaxSlots, frames of new instruments get no mark and are never skipped.
class SupersedeMarks {
public:
    static constexpr std::uint32_t kNone = 0;
    static constexpr std::size_t kChunk = 1024;
    static constexpr std::size_t kMaxChunks = 32;
    static constexpr std::size_t kMaxSlots = kChunk * kMaxChunks;

    SupersedeMarks() = default;
    ~SupersedeMarks();
    SupersedeMarks(const SupersedeMarks&) = delete;
    SupersedeMarks& operator=(const SupersedeMarks&) = delete;

    // The reader's thread only. Notes the frame as the newest of its key; its mark (kNone for a
    // kind nothing replaces or a payload without its key).
    std::uint32_t note(std::string_view frame, std::uint64_t seq);

    // Any thread: whether a newer frame of the same run was noted after this one.
    bool overtaken(std::uint32_t mark, std::uint64_t seq) const;

    // Any thread: frames the parse actors skipped undecoded and messages the client actors left
    // unapplied for a newer one. One add per batch.
    void countSkippedUndecoded(std::uint64_t n) { skippedUndecoded_.value.fetch_add(n, std::memory_order_relaxed); }
    void countSkippedUnapplied(std::uint64_t n) { skippedUnapplied_.value.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t skippedUndecoded() const { return skippedUndecoded_.value.load(std::memory_order_relaxed); }
    std::uint64_t skippedUnapplied() const { return skippedUnapplied_.value.load(std::memory_order_relaxed); }

private:
    struct Slot {
        std::atomic<std::uint64_t> newest{0};
        std::atomic<std::uint64_t> runStart{0};
    };
    // The reader's own view of a slot: the candle of its run.
    struct Run {
        std::string candle;
    };
    template <typename T>
    struct alignas(64) Line {
        T value{};
    };

    Slot* slot(std::uint32_t mark) const;

    std::array<std::atomic<Slot*>, kMaxChunks> chunks_{};
    // The reader's thread only.
    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<Run> runs_;
    std::string key_;
    Line<std::atomic<std::uint64_t>> skippedUndecoded_;
    Line<std::atomic<std::uint64_t>> skippedUnapplied_;
};
