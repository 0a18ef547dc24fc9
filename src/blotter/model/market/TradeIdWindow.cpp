/*
 * Remembers the latest ids in a vector, oldest first, and finds them through slots_, a linearly
 * probed table of entry numbers. find() and contains() hash the text and share indexOf(); add()
 * appends an entry, then writes one slot or has reindex() rebuild the table. Slots refer to
 * entries by position, so whatever shifts entries_ has to rebuild slots_ before the next lookup.
 * add() makes no duplicate test itself.
 */
#include "blotter/model/market/TradeIdWindow.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

TradeIdWindow::Id::Id(std::string_view text)
    : size_(static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::uint32_t>::max()))) {
    // size_ alone tells which union member is live: inline_ up to 30 bytes, an owned heap_ block
    // from 31 on.
    if (size_ <= kInline) {
        inline_ = {};
        std::memcpy(inline_.data(), text.data(), size_);
    } else {
        heap_ = new char[size_];
        std::memcpy(heap_, text.data(), size_);
    }
}

TradeIdWindow::Id::Id(Id&& other) noexcept : size_(other.size_) {
    if (size_ <= kInline) {
        inline_ = other.inline_;
    } else {
        heap_ = other.heap_;
        // Size 0 makes the source an empty inline id, so its destructor leaves alone the block now
        // owned here.
        other.size_ = 0;
        other.inline_ = {};
    }
}

TradeIdWindow::Id& TradeIdWindow::Id::operator=(Id&& other) noexcept {
    if (this == &other)
        return *this;
    // Has to run before size_ changes: the old size tells whether there is a block to free.
    if (size_ > kInline)
        delete[] heap_;
    size_ = other.size_;
    if (size_ <= kInline) {
        inline_ = other.inline_;
    } else {
        heap_ = other.heap_;
        other.size_ = 0;
        other.inline_ = {};
    }
    return *this;
}

TradeIdWindow::Id::~Id() {
    if (size_ > kInline)
        delete[] heap_;
}

TradeIdWindow::TradeIdWindow(std::size_t capacity, std::size_t slack) : capacity_(capacity), slack_(slack) {
    // Room for the largest entry number + 1 the window holds; the bits above it carry the tag.
    const std::uint64_t most = static_cast<std::uint64_t>(capacity) + slack + 2;
    int bits = 1;
    while (bits < 32 && (std::uint64_t{1} << bits) < most)
        ++bits;
    // With capacity 500 and slack 50, most is 552, so bits ends at 10 and tagMask_ is 0xFFFFFC00.
    tagMask_ = bits >= 32 ? 0u : ~((std::uint32_t{1} << bits) - 1);
}

std::uint32_t TradeIdWindow::hashOf(std::string_view id) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id));
}

std::int64_t TradeIdWindow::indexOf(std::string_view id, std::uint32_t hash) const {
    if (slots_.empty())
        return -1;
    const std::size_t mask = slots_.size() - 1;
    // The loop ends because the table has at least twice as many slots as entries, so a probe
    // meets a 0.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0)
            return -1;
        if (((slot ^ hash) & tagMask_) != 0)
            continue;
        const std::size_t entry = (slot & ~tagMask_) - 1;
        const Entry& e = entries_[entry];
        if (e.hash == hash && e.id.view() == id)
            return static_cast<std::int64_t>(entry);
    }
}

std::uint64_t* TradeIdWindow::find(std::string_view id) {
    const auto at = indexOf(id, hashOf(id));
    // Points into entries_, so it must not be kept across an add(), which can move or drop
    // entries.
    return at < 0 ? nullptr : &entries_[static_cast<std::size_t>(at)].seq;
}

bool TradeIdWindow::contains(std::string_view id) const { return indexOf(id, hashOf(id)) >= 0; }

void TradeIdWindow::reindex() {
    std::size_t length = 16;
    while (length < 2 * std::max(entries_.capacity(), entries_.size()))
        length *= 2;
    slots_.assign(length, 0);
    const std::size_t mask = length - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = entries_[i].hash & mask;
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = slotOf(i, entries_[i].hash);
    }
}

void TradeIdWindow::add(std::string_view id, std::uint64_t seq) {
    if (entries_.size() == entries_.capacity()) {
        // By doubling, but never past the window: every book keeps one.
        const std::size_t most = capacity_ + slack_ + 1;
        entries_.reserve(
            std::max(entries_.size() + 1, std::min(std::max<std::size_t>(8, entries_.capacity() * 2), most)));
    }
    const std::uint32_t hash = hashOf(id);
    entries_.push_back(Entry{Id(id), hash, seq});
    if (entries_.size() > capacity_ + slack_) {
        // With 500 and 50, the 551st entry sends the oldest 51 away at once. The others move down,
        // which makes their slot numbers stale, hence the full rebuild.
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - capacity_));
        reindex();
        return;
    }
    // True on the first add and after the room grew; reindex() also covers the entry just pushed,
    // so no slot is written here.
    if (slots_.size() < 2 * entries_.capacity()) {
        reindex();
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0)
        at = (at + 1) & mask;
    slots_[at] = slotOf(entries_.size() - 1, hash);
}
