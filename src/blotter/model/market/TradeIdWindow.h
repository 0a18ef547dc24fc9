#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The trade ids a book took last, each with the arrival number of its earliest copy, in the
// order taken: once it holds `slack` more than `capacity`, the oldest go down to `capacity`.
// Kept in one block per book (ids inside their entries when short, a small open-addressed
// index over them), not a map node and a string per trade: every instrument of the day keeps
// its window, and the ids are most of what a trade weighs. Not thread-safe (the book locks).
class TradeIdWindow {
public:
    TradeIdWindow(std::size_t capacity, std::size_t slack);

    // The arrival number kept for the id, to read or lower; none when not in the window.
    std::uint64_t* find(std::string_view id);
    bool contains(std::string_view id) const;
    // An id not in the window (find gave none) joins it as the newest.
    void add(std::string_view id, std::uint64_t seq);
    std::size_t size() const { return entries_.size(); }

    // Bytes of an id kept inside its entry.
    static constexpr std::size_t kInline = 30;

private:
    class Id {
    public:
        explicit Id(std::string_view text);
        Id(Id&& other) noexcept;
        Id& operator=(Id&& other) noexcept;
        Id(const Id&) = delete;
        Id& operator=(const Id&) = delete;
        ~Id();
        std::string_view view() const { return {size_ <= kInline ? inline_.data() : heap_, size_}; }

    private:
        std::uint32_t size_ = 0;
        union {
            std::array<char, kInline> inline_;
            char* heap_;
        };
    };
    struct Entry {
        Id id;
        std::uint32_t hash;
        std::uint64_t seq;
    };
    static std::uint32_t hashOf(std::string_view id);
    std::int64_t indexOf(std::string_view id, std::uint32_t hash) const;
    // Indexes every entry again into a table twice the entries' room.
    void reindex();

    // A slot's entry number + 1 in its low bits, the rest the top of its id's hash: a probe
    // past another id reads no entry (most ids are new, and an entry is most often a cache miss).
    std::uint32_t slotOf(std::size_t entry, std::uint32_t hash) const {
        return (hash & tagMask_) | static_cast<std::uint32_t>(entry + 1);
    }

    std::size_t capacity_;
    std::size_t slack_;
    std::uint32_t tagMask_ = 0;   // the hash bits a slot keeps beside its entry number
    std::vector<Entry> entries_;  // oldest first
    // Per slot 0 (free) or slotOf, probed linearly from the hash; a power of two long.
    std::vector<std::uint32_t> slots_;
};
